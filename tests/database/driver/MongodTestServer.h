#pragma once

#include "platform/process/LaunchedProcess.h"

#include <juce_core/juce_core.h>

#include <string>

namespace orvanta::test
{
// A database server for tests: the stand-in mongod of the resources folder
// (or the executable named by ORVANTA_TEST_MONGOD) started on a free port of
// 127.0.0.1 with a temporary data folder, and stopped again when the object
// goes. When there is no usable executable, start() fails and
// getSkipReason() says why, so that the test can skip:
//
//   MongodTestServer server;
//   if (! server.start())
//       GTEST_SKIP() << server.getSkipReason();
//
// The driver must be initialised (driverForTests()) before start().
class MongodTestServer
{
public:
    MongodTestServer();
    ~MongodTestServer();

    // Starts the server and waits (up to 10 s) until it answers.
    bool start (const juce::StringArray& extraArguments = {});
    // Later starts serve this folder on this port (a server started again on
    // the same data) instead of a new folder on a free port.
    void useDataFolder (const juce::File& folder, int fixedPort);
    void stop();

    bool isRunning();
    int getPort() const noexcept { return port; }
    // "mongodb://127.0.0.1:<port>/?serverSelectionTimeoutMS=5000&connectTimeoutMS=5000"
    std::string getUri() const;
    juce::File getDataFolder() const { return dataFolder; }
    juce::File getLogFile() const { return dataFolder.getChildFile ("mongo.log"); }
    const juce::String& getSkipReason() const noexcept { return skipReason; }
    LaunchedProcess& getProcess() noexcept { return process; }

    static juce::File findExecutable();
    // A TCP port of 127.0.0.1 that nothing listens on right now.
    static int findFreePort();

private:
    enum class Answer
    {
        none,
        ours,
        someoneElse
    };
    Answer answers();

    LaunchedProcess process;
    juce::File dataFolder, fixedFolder;
    int port = 0, fixedPort = 0;
    juce::String skipReason;
};

// Initialises the database driver once for the whole test process.
void driverForTests();
} // namespace orvanta::test
