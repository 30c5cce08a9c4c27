/*
 * Starts a local mongod child process, decides after a delay whether the launch worked, and stops
 * servers left running. startMongoDaemon hands a callback to startDaemon, which launches the
 * process and schedules checkDaemonLaunched. That check either reports success or calls
 * startDaemon again with the same or the next port, so the retry loop runs through timer callbacks
 * and doesn't block. The outcome reaches onDaemonLaunched, which moves initState on for the
 * start-up ticks. killDaemon serves both the retry path and shutdown.
 */
#include "database/store/VeskDatabase.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "platform/process/ProcessControl.h"
#include "platform/process/ProcessScanner.h"

namespace
{
const juce::String startPrefix { "VeskDatabase::startDaemon:" };
const juce::String killPrefix { "VeskDatabase::killDaemon:" };

// A scan that keeps finding servers it cannot stop gives up after this many rounds.
constexpr int maximumKillScans = 16;
} // namespace

int VeskDatabase::getFirstViablePort()
{
    // Besides returning the port, this stores it in currentPort. With minimumPort and the port
    // after it excluded, the result is minimumPort + 2. If the whole range is excluded, the loop
    // stops at maximumPort + 1, which startDaemon rejects.
    int p = minimumPort;
    while (excludedPorts.contains (p) && p <= maximumPort)
        ++p;

    currentPort = p;
    VeskLogger::getInstance().logDebug ("VeskDatabase::getFirstViablePort:", juce::String (p));
    return p;
}

void VeskDatabase::startMongoDaemon()
{
    VeskLogger::getInstance().logDebug ("VeskDatabase::startMongoDaemon:", "Beginning MongoD initialization; Waiting for database startup: portUsedForMongod: "
                                                                               + juce::String (currentPort.load()));
    startDaemon (currentPort, 20, [this] (bool ok, int port) { onDaemonLaunched (ok, port); });
}

juce::StringArray VeskDatabase::buildDaemonArguments (int port) const
{
    const auto logFile = ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("mongo.log");
    return { mongodExecutable.getFullPathName(),
             "--dbpath",
             ResourceUtilities::getDatabaseFolder().getFullPathName(),
             "--port",
             juce::String (port),
             "--verbose",
             "--bind_ip",
             "127.0.0.1",
             "--logpath",
             logFile.getFullPathName() };
}

void VeskDatabase::startDaemon (int port, int attemptsLeft, LaunchCallback callback)
{
    auto& log = VeskLogger::getInstance();

    // This is where the retry chain ends. maximumPort is exclusive here, so the last port tried is
    // maximumPort - 1. The callback gets the port that was refused.
    if (port < minimumPort || port >= maximumPort || attemptsLeft == 0)
    {
        log.logError (startPrefix, "Failed to launch Mongod! Last port tried was: " + juce::String (port));
        if (attemptsLeft == 0)
            log.logError (startPrefix, "Maximum number of attempts tried with no success.");
        if (callback)
            callback (false, port);
        return;
    }

    log.logDebug (startPrefix, "port: " + juce::String (port));
    // timerTick returns early in this state, so no second launch begins while the delayed check is
    // pending.
    initState = initStateWaitingForDaemonLaunch;

    const auto dataFolder = ResourceUtilities::getDatabaseFolder();
    const auto logFile = ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("mongo.log");
    log.logDebug (startPrefix, "database path: " + dataFolder.getFullPathName() + "\n...mongod path : " + mongodExecutable.getFullPathName()
                                   + "\n...mongod log path: " + logFile.getFullPathName());

    // Without a server executable nothing can ever start: report the failure
    // so that start-up ends instead of waiting for a launch that never comes.
    if (mongodExecutable.getFullPathName().isEmpty() || ! mongodExecutable.existsAsFile())
    {
        log.logError (startPrefix, "The database server executable is missing: " + mongodExecutable.getFullPathName());
        if (callback)
            callback (false, port);
        return;
    }

    const auto arguments = buildDaemonArguments (port);
    log.logDebug (startPrefix, "command: " + arguments.joinIntoString (","));

    std::vector<std::string> argv;
    for (auto& a : arguments)
        argv.push_back (a.toStdString());

    // A failed start is only logged here. The delayed check then finds no running process and
    // chooses the retry, so both kinds of failure take one path.
    const bool started = daemonProcess.start (argv);
    log.logDebug (startPrefix, "success: " + juce::String (started ? 1 : 0));
    if (! started)
        log.logError (startPrefix, juce::String (daemonProcess.getLastError()));

    LaunchCheck check { port, attemptsLeft, std::move (callback) };
    // The timer callback can fire after this object is gone. It holds its own reference to the
    // shared flag and must read it before touching any member through this.
    auto stillAlive = alive;
    juce::Timer::callAfterDelay (launchCheckDelayMs,
                                 [this, stillAlive, check]() mutable
                                 {
        if (stillAlive->load())
            checkDaemonLaunched (std::move (check));
    });
}

void VeskDatabase::checkDaemonLaunched (LaunchCheck check)
{
    auto& log = VeskLogger::getInstance();

    // A process that still runs after the delay counts as launched. Whether the server answers
    // requests is tested later, in the availability state.
    const bool running = daemonProcess.isStarted() && daemonProcess.isRunning();
    const int exitCode = running ? LaunchedProcess::stillRunningExitCode : daemonProcess.getExitCode();
    log.logDebug (startPrefix, "mongod isRunning: " + juce::String (running ? 1 : 0) + " exitCode: " + juce::String (exitCode));

    // Exit code 100 retries the same port and uses up an attempt, while other exits move to the
    // next port and keep the count. Starting with 20 attempts on port p, code 100 leads to p with
    // 19 left, and another code leads to p + 1 with 20 left.
    if (! running && exitCode == 100)
    {
        log.logError (startPrefix, "Exit code: " + juce::String (exitCode) + ", killing mongo daemon...");
        // Our own child has already ended here, so killDaemon goes on to scan for other matching
        // servers, clearing them before the port is tried again.
        killDaemon();
        startDaemon (check.port, check.attemptsLeft - 1, check.callback);
    }
    else if (running)
    {
        if (check.callback)
            check.callback (true, check.port);
    }
    else
    {
        const int nextPort = check.port + 1;
        log.logError (startPrefix, "Launching Mongod failed with exit code: " + juce::String (exitCode));
        log.logError (startPrefix, "Trying next port: " + juce::String (nextPort));
        startDaemon (nextPort, check.attemptsLeft, check.callback);
    }
}

void VeskDatabase::onDaemonLaunched (bool ok, int port)
{
    const juce::String prefix { "VeskDatabase::startMongoDaemon:" };
    if (ok)
    {
        VeskLogger::getInstance().logDebug (prefix, "mongo port used: " + juce::String (port));
        // Retries may have moved past the port first requested, so currentPort is brought in line
        // with the one that worked. The pool is opened before the state changes, so availability
        // checks begin with a pool for this port.
        currentPort = port;
        openPool (port);
        initState = initStateWaitingForDatabaseToBecomeAvailable;
        VeskLogger::getInstance().logDebug (prefix, "entered [initStateWaitingForDatabaseToBecomeAvailable]");
    }
    else
    {
        VeskLogger::getInstance().logError (prefix, "Error: ");
        initState = initStateFailed;
    }
}

bool VeskDatabase::isDaemonRunning() { return daemonProcess.isStarted() && daemonProcess.isRunning(); }

std::optional<pid_t> VeskDatabase::findProductMongodProcess (const std::set<pid_t>& skip) const
{
    ProcessScanner::Criteria criteria;
    criteria.executableName = "mongod";
    criteria.productWord = productProcessWord.toStdString();
    // The configured executable joins the criteria only when a path is set, so an empty path is
    // never resolved. Processes in skip are those killDaemon has given up on.
    if (mongodExecutable.getFullPathName().isNotEmpty())
        criteria.knownExecutablePaths.push_back (ProcessScanner::resolvePath (mongodExecutable.getFullPathName().toStdString()));

    return ProcessScanner::findFirstMatching (criteria, skip);
}

void VeskDatabase::killDaemon()
{
    auto& log = VeskLogger::getInstance();
    log.logDebug (killPrefix, "Killing mongo daemon...");

    // Our own child is tried first, and the scan is skipped if terminating it succeeds. Without a
    // running child, as when an existing server was adopted, the scan does the work.
    if (isDaemonRunning() && daemonProcess.terminate())
        return;

    // Servers that cannot be stopped (or keep running) are passed over, and
    // the number of rounds is capped, so the scan always ends.
    std::set<pid_t> passOver;
    for (int scan = 0; scan < maximumKillScans; ++scan)
    {
        auto pid = findProductMongodProcess (passOver);
        if (! pid.has_value())
            break;

        if (! ProcessControl::terminate (*pid))
        {
            passOver.insert (*pid);
            continue;
        }

        if (ProcessControl::waitForEnd (*pid, 500))
        {
            log.logDebug (killPrefix, "...mongod terminated!");
        }
        else
        {
            log.logDebug (killPrefix, "...timed out!");
            // A server that outlasts the wait may be found and terminated again during rounds 0 to
            // 7. From round 8 on it is passed over, which leaves the remaining rounds for other
            // servers.
            if (scan >= maximumKillScans / 2)
                passOver.insert (*pid);
        }
    }

    // Collect our own child if it has ended meanwhile.
    if (daemonProcess.isStarted())
        daemonProcess.isRunning();
}
