// libFuzzer target for the database server stand-in's reading of what a
// client sends: the input is one wire message (its length field is set to
// the input's size; the rest, opcode included, is the input's) and goes
// through the server's message reader, its checks of the BSON documents and
// sections, and the command it holds through the engine, over a store in a
// folder of its own that persists from one input to the next (as a
// connection's commands build on one another). Replies go to a socket whose
// other end is read and dropped. Built by scripts/fuzz (the ".cc" name keeps
// it out of the test executables).

#include "Engine.h"
#include "Logger.h"
#include "ServerOptions.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The message handler is the server's own, reached without a listening port.
#define private public
#include "Server.h"
#undef private

namespace
{
mongod::ServerOptions* options = nullptr;
mongod::Logger* logger = nullptr;
mongod::Engine* engine = nullptr;
mongod::Server* server = nullptr;
int serverEnd = -1;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const char* base = std::getenv ("TMPDIR");
    options = new mongod::ServerOptions();
    options->dbPath = std::string (base != nullptr ? base : "/tmp") + "/fuzz-mongod-" + std::to_string (getpid());
    std::system (("rm -rf '" + options->dbPath + "' && mkdir -p '" + options->dbPath + "'").c_str());
    logger = new mongod::Logger();
    logger->quiet = true;
    engine = new mongod::Engine (*options, *logger);
    engine->onShutdown = [] {};
    std::string error;
    if (! engine->open (error))
        std::abort();
    engine->load();
    server = new mongod::Server (*engine, *logger, *options);

    int fds[2];
    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        std::abort();
    serverEnd = fds[0];
    std::thread (
        [client = fds[1]]
        {
        char buffer[65536];
        while (::recv (client, buffer, sizeof (buffer), 0) > 0)
        {
        }
    }).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 16)
        return 0;

    // A buffer of exactly the message's size, so that a read past its end is seen.
    std::vector<uint8_t> message (data, data + size);
    const auto length = (uint32_t) size;
    std::memcpy (message.data(), &length, 4);
    server->handleMessage (serverEnd, 1, message.data(), message.size());
    return 0;
}
