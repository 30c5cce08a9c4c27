// libFuzzer target for the cloud service stand-in's request handling: the
// input is what a client sends on one plain-HTTP connection (request line,
// headers and body, possibly several requests or a broken one), written to
// a running service (its certificate from the machine's local authority,
// made by scripts/setup) over its state and demo catalogue in a folder of
// its own; the connection is then closed for writing and read until the service
// closes it. Built by scripts/fuzz (the ".cc" name keeps it out of the test
// executables).

#include "CertificateIssuer.h"
#include "ServiceOptions.h"
#include "ServiceServer.h"

#include "FuzzSockets.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <netinet/in.h>
#include <thread>
#include <unistd.h>

namespace
{
service::ServiceOptions* options = nullptr;
service::ServiceServer* server = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::signal (SIGPIPE, SIG_IGN);
    const char* base = std::getenv ("TMPDIR");
    const auto folder = std::string (base != nullptr ? base : "/tmp") + "/fuzz-service-" + std::to_string (getpid());
    std::system (("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str());

    options = new service::ServiceOptions();
    options->dataFolder = folder + "/data";
    options->authorityFolder = service::CertificateIssuer::defaultAuthorityFolder();
    options->httpPort = 0;
    options->seed = true;
    options->requestTimeoutMs = 5000;
    server = new service::ServiceServer (*options);
    server->start();
    std::thread ([] { server->serve(); }).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons ((uint16_t) server->httpPort());
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    fuzzsupport::sendAndReadToEnd (AF_INET, reinterpret_cast<sockaddr*> (&address), sizeof (address), data, size);
    return 0;
}
