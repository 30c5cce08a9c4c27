/*
 * Runs a mongod process for tests and tells it apart from any other server answering on the same
 * port. start() settles on a data folder and a port, launches the executable and polls through
 * answers() until the reply carries the pid of its own process. The folder and port are members,
 * so the URI, the log path and the polling follow the latest attempt. stop() runs before every
 * start and in the destructor, so one object holds at most one server at a time.
 */
#include "MongodTestServer.h"

#include "core/ResourceUtilities.h"
#include "database/driver/Client.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverInstance.h"
#include "database/driver/DriverException.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvanta::test
{
// The instance is built on the first call only, so a fixture and start() can both call this.
void driverForTests()
{
    // Lives until the process ends: libmongoc cannot be set up twice.
    static driver::DriverInstance instance;
}

MongodTestServer::MongodTestServer() = default;

MongodTestServer::~MongodTestServer() { stop(); }

juce::File MongodTestServer::findExecutable()
{
    // A variable that is set but empty counts as unset.
    if (const char* override = std::getenv ("ORVANTA_TEST_MONGOD"); override != nullptr && *override != 0)
        return juce::File (override);
    return ResourceUtilities::getMongodExecutable();
}

int MongodTestServer::findFreePort()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname() then reads back.
    address.sin_port = 0;
    int port = 0;
    socklen_t length = sizeof (address);
    // If either call fails, port stays 0, which start() reports as no free port.
    if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 && ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        port = ntohs (address.sin_port);
    ::close (fd);
    return port;
}

std::string MongodTestServer::getUri() const
{
    return "mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=5000&connectTimeoutMS=5000";
}

// Compares the pid in the serverStatus reply with that of the launched process. A reply without a
// pid reads as -1 and so counts as someone else's; a failed connection or command counts as no
// answer yet.
MongodTestServer::Answer MongodTestServer::answers()
{
    try
    {
        // A short time-out so that a server still starting is asked again soon.
        driver::Client client ("mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=300&connectTimeoutMS=300");
        const auto reply = client.runCommand ("admin", driver::DocumentBuilder().append ("serverStatus", 1).build());
        if (reply["ok"].asDoubleOr (0) != 1.0)
            return Answer::none;
        // Another test's server may have bound the port first; its answers
        // are not ours to take.
        return reply["pid"].asInt64Or (-1) == (int64_t) process.getPid() ? Answer::ours : Answer::someoneElse;
    }
    catch (const driver::DriverException&)
    {
        return Answer::none;
    }
}

bool MongodTestServer::start (const juce::StringArray& extraArguments)
{
    driverForTests();
    // Must come before dataFolder and port are overwritten, as they still describe the earlier
    // process.
    stop();

    const auto executable = findExecutable();
    if (! executable.existsAsFile())
    {
        skipReason = "no mongod executable at " + executable.getFullPathName();
        return false;
    }

    // The free port may be taken by someone else before the server binds
    // it; then the server ends at once, and another test's server may be
    // the one answering there. Either way another port is tried.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        dataFolder = fixedFolder != juce::File() ? fixedFolder : makeTempFolder ("mongod");
        // With a fixed folder all three attempts use the same folder and port; otherwise each
        // attempt gets new ones.
        port = fixedFolder != juce::File() ? fixedPort : findFreePort();
        if (port == 0)
        {
            skipReason = "no free port found";
            return false;
        }

        std::vector<std::string> args { executable.getFullPathName().toStdString(),
                                        "--dbpath",
                                        dataFolder.getFullPathName().toStdString(),
                                        "--port",
                                        std::to_string (port),
                                        "--bind_ip",
                                        "127.0.0.1",
                                        "--logpath",
                                        getLogFile().getFullPathName().toStdString() };
        for (const auto& a : extraArguments)
            args.push_back (a.toStdString());

        LaunchedProcess::Options options;
        options.endWithParent = true; // never outlive a crashed test
        if (! process.start (args, options))
        {
            skipReason = "mongod could not be started: " + juce::String (process.getLastError());
            return false;
        }

        // Each attempt has its own 10 s, checked between polls, so a slow last poll can run
        // slightly past it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        bool portTaken = false;
        while (process.isRunning() && std::chrono::steady_clock::now() < deadline)
        {
            const auto answer = answers();
            if (answer == Answer::ours)
                return true;
            if (answer == Answer::someoneElse)
            {
                stop();
                portTaken = true;
                break;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }

        // Still running here means the deadline passed, since the taken-port branch has already
        // stopped the process. This ends start() without another attempt.
        if (process.isRunning())
        {
            skipReason = "mongod did not answer within 10 s";
            stop();
            return false;
        }
        // Overwritten by each attempt, so the reason of the last one remains.
        skipReason = portTaken ? "another server answered on port " + juce::String (port)
                               : "mongod ended at start with exit code " + juce::String (process.getExitCode());
    }
    return false;
}

void MongodTestServer::useDataFolder (const juce::File& folder, int portToUse)
{
    fixedFolder = folder;
    fixedPort = portToUse;
}

bool MongodTestServer::isRunning() { return process.isRunning(); }

void MongodTestServer::stop()
{
    if (! process.isStarted())
        return;
    if (process.isRunning())
    {
        // Termination is requested first, and the kill follows only if the process is still there
        // after 5000 ms.
        process.terminate();
        if (! process.waitForExit (5000))
        {
            process.kill();
            process.waitForExit (-1);
        }
    }
}
} // namespace orvanta::test
