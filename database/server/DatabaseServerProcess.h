#pragma once

#include "platform/process/LaunchedProcess.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class VeskDatabase;

// The database server this application runs as its child process: the
// port range and the ports excluded from it, the launch and its check a
// moment later, stopping every server of this application, and the server's
// log file.
//
// Threads: the message thread only, except getCurrentPort (any thread).
class DatabaseServerProcess
{
public:
    using LaunchCallback = std::function<void (bool ok, int port)>;

    // The state carried from a launch to its check.
    struct LaunchCheck
    {
        int port = 0;
        int attemptsLeft = 0;
        LaunchCallback callback;
    };

    explicit DatabaseServerProcess (VeskDatabase& owner);
    ~DatabaseServerProcess();

    //==============================================================================
    // Ports.
    int getFirstViablePort();
    int getCurrentPort() const noexcept { return currentPort.load(); }
    void setCurrentPort (int port) noexcept { currentPort = port; }
    // Whether port lies in the range the server may use.
    bool isInRange (int port) const noexcept { return minimumPort <= port && port < maximumPort; }
    // The range is [first, end); tests give each database object a range of its own.
    void setPortRange (int first, int end) noexcept;
    void excludePort (int port);
    const juce::Array<int>& getExcludedPorts() const noexcept { return excludedPorts; }

    //==============================================================================
    // Launching and stopping.
    void startDaemon (int port, int attemptsLeft, LaunchCallback callback);
    // Starts the server on port and returns at once, with no launch check
    // and no retry on another port (for callers that wait on the server
    // themselves, such as a restart on the port the clients already use).
    bool launchDaemon (int port);
    void checkDaemonLaunched (LaunchCheck check);
    void killDaemon();
    bool isDaemonRunning();
    // The process id of a running server of this application, if any
    // (processes in skip are passed over).
    std::optional<pid_t> findProductMongodProcess (const std::set<pid_t>& skip = {}) const;
    juce::StringArray buildDaemonArguments (int port) const;
    const LaunchedProcess& getLaunchedProcess() const noexcept { return daemonProcess; }

    // Where the server comes from and which processes count as ours; tests
    // point these at a private copy of the server and switch the word match off.
    void setExecutable (const juce::File& executable) { mongodExecutable = executable; }
    const juce::File& getExecutable() const noexcept { return mongodExecutable; }
    void setProductProcessWord (const juce::String& word) { productProcessWord = word; }
    // Delay between a launch and its check.
    void setLaunchCheckDelay (int milliseconds) noexcept { launchCheckDelayMs = milliseconds; }

    //==============================================================================
    // The server's log.
    void checkLogSize();
    static bool removeOldMongoLogs (int keep);
    static constexpr juce::int64 maximumMongoLogSize = 63753420;

private:
    VeskDatabase& database;
    LaunchedProcess daemonProcess;
    std::atomic<int> currentPort { 0 };
    int minimumPort = 27017;
    int maximumPort = 27020;
    juce::Array<int> excludedPorts; // message thread only (reports from other threads are posted)
    juce::File mongodExecutable;
    juce::String productProcessWord { "Orvanta" };
    int launchCheckDelayMs = 1000;

    // The launch checks waiting for their moment. Owned here, so that none
    // outlives this object or is left pending when the application quits.
    class PendingLaunchChecks : private juce::Timer
    {
    public:
        explicit PendingLaunchChecks (DatabaseServerProcess& o)
            : owner (o)
        {
        }
        ~PendingLaunchChecks() override { stopTimer(); }
        void add (int delayMs, LaunchCheck check);

    private:
        void timerCallback() override;
        DatabaseServerProcess& owner;
        std::vector<std::pair<juce::uint32, LaunchCheck>> waiting; // due time, check
    };
    PendingLaunchChecks pendingChecks { *this };

    JUCE_DECLARE_NON_COPYABLE (DatabaseServerProcess)
};
