/*
 * Launches the database server as a child process, looks a moment later whether it is still
 * running, and retries or moves to another port when it is not. startDaemon starts the process and
 * queues a check on a timer; checkDaemonLaunched then either reports through the callback or goes
 * back into startDaemon, so a launch is a loop spread over timer callbacks. Killing goes for the
 * child first and then scans for other servers on the same data folder. The server's log is
 * rotated and pruned here as well.
 */
#include "database/server/DatabaseServerProcess.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "database/driver/DocumentBuilder.h"
#include "database/store/VeskDatabase.h"
#include "platform/process/ProcessControl.h"
#include "platform/process/ProcessScanner.h"

namespace
{
const juce::String startPrefix { "VeskDatabase::startDaemon:" };
const juce::String killPrefix { "VeskDatabase::killDaemon:" };

// A scan that keeps finding servers it cannot stop gives up after this many rounds.
constexpr int maximumKillScans = 16;

// The server writes here through --logpath and checkLogSize measures the same file, so both must
// take the path from this function.
juce::File getMongoLogFile() { return ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("mongo.log"); }
} // namespace

DatabaseServerProcess::DatabaseServerProcess (VeskDatabase& owner)
    : database (owner)
    , mongodExecutable (ResourceUtilities::getMongodExecutable())
{
}

DatabaseServerProcess::~DatabaseServerProcess() = default;

void DatabaseServerProcess::setPortRange (int first, int end) noexcept
{
    minimumPort = first;
    maximumPort = end;
}

// Stores its choice as the current port, which callers rely on even when they ignore the result.
// With the default range and 27017 excluded it gives 27018; with 27017, 27018 and 27019 excluded
// it gives 27020, which isInRange rejects, so startDaemon then reports a failure.
int DatabaseServerProcess::getFirstViablePort()
{
    int p = minimumPort;
    while (excludedPorts.contains (p) && p <= maximumPort)
        ++p;

    currentPort = p;
    VeskLogger::getInstance().logDebug ("VeskDatabase::getFirstViablePort:", juce::String (p));
    return p;
}

void DatabaseServerProcess::excludePort (int port) { excludedPorts.addIfNotAlreadyThere (port); }

// The first entry is the program itself, as argv expects. The --dbpath folder is also what
// findProductMongodProcess searches by, so the two must stay in step.
juce::StringArray DatabaseServerProcess::buildDaemonArguments (int port) const
{
    return { mongodExecutable.getFullPathName(),
             "--dbpath",
             ResourceUtilities::getDatabaseFolder().getFullPathName(),
             "--port",
             juce::String (port),
             "--verbose",
             "--bind_ip",
             "127.0.0.1",
             "--logpath",
             getMongoLogFile().getFullPathName() };
}

// The outcome normally arrives later, from a launch check. When the port is out of range, the
// attempts are used up or the executable does not exist, the callback runs with false inside this
// call, so callers must be ready for it before they call.
void DatabaseServerProcess::startDaemon (int port, int attemptsLeft, LaunchCallback callback)
{
    auto& log = VeskLogger::getInstance();

    if (! isInRange (port) || attemptsLeft == 0)
    {
        log.logError (startPrefix, "Failed to launch Mongod! Last port tried was: " + juce::String (port));
        if (attemptsLeft == 0)
            log.logError (startPrefix, "Maximum number of attempts tried with no success.");
        if (callback)
            callback (false, port);
        return;
    }

    // A failed start with the executable in place is still queued: the check finds no running
    // server and goes on to a retry or the next port.
    if (! launchDaemon (port) && ! mongodExecutable.existsAsFile())
    {
        if (callback)
            callback (false, port);
        return;
    }

    pendingChecks.add (launchCheckDelayMs, LaunchCheck { port, attemptsLeft, std::move (callback) });
}

bool DatabaseServerProcess::launchDaemon (int port)
{
    auto& log = VeskLogger::getInstance();

    log.logDebug (startPrefix, "port: " + juce::String (port));

    const auto dataFolder = ResourceUtilities::getDatabaseFolder();
    log.logDebug (startPrefix, "database path: " + dataFolder.getFullPathName() + "\n...mongod path : " + mongodExecutable.getFullPathName()
                                   + "\n...mongod log path: " + getMongoLogFile().getFullPathName());

    // Without a server executable nothing can ever start: report the failure
    // so that start-up ends instead of waiting for a launch that never comes.
    if (mongodExecutable.getFullPathName().isEmpty() || ! mongodExecutable.existsAsFile())
    {
        log.logError (startPrefix, "The database server executable is missing: " + mongodExecutable.getFullPathName());
        return false;
    }

    const auto arguments = buildDaemonArguments (port);
    log.logDebug (startPrefix, "command: " + arguments.joinIntoString (","));

    std::vector<std::string> argv;
    for (auto& a : arguments)
        argv.push_back (a.toStdString());

    const bool started = daemonProcess.start (argv);
    log.logDebug (startPrefix, "success: " + juce::String (started ? 1 : 0));
    if (! started)
        log.logError (startPrefix, juce::String (daemonProcess.getLastError()));
    return started;
}

void DatabaseServerProcess::PendingLaunchChecks::add (int delayMs, LaunchCheck check)
{
    waiting.emplace_back (juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, delayMs), std::move (check));
    // A delay of 1000 polls every 50 ms until the check is due; a delay of zero or less polls
    // every millisecond.
    startTimer (juce::jlimit (1, 50, delayMs));
}

void DatabaseServerProcess::PendingLaunchChecks::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    // Due checks are moved out first, because running one inside the loop could add to waiting and
    // invalidate the iterator.
    std::vector<LaunchCheck> due;
    for (auto it = waiting.begin(); it != waiting.end();)
    {
        if (it->first <= now)
        {
            due.push_back (std::move (it->second));
            it = waiting.erase (it);
        }
        else
            ++it;
    }
    // Stopped before the checks run, so that a timer restarted by add during a check keeps going.
    if (waiting.empty())
        stopTimer();
    // A check may launch again and so add to the list.
    for (auto& check : due)
        owner.checkDaemonLaunched (std::move (check));
}

// Exit code 100 stops the servers of this data folder and retries the same port with one attempt
// fewer. Another exit moves to the next port with the attempts unchanged, and there the end of the
// range is the limit: with the default range a failure on 27019 leads to 27020, which startDaemon
// refuses.
void DatabaseServerProcess::checkDaemonLaunched (LaunchCheck check)
{
    auto& log = VeskLogger::getInstance();

    const bool running = daemonProcess.isStarted() && daemonProcess.isRunning();
    const int exitCode = running ? LaunchedProcess::stillRunningExitCode : daemonProcess.getExitCode();
    log.logDebug (startPrefix, "mongod isRunning: " + juce::String (running ? 1 : 0) + " exitCode: " + juce::String (exitCode));

    if (! running && exitCode == 100)
    {
        log.logError (startPrefix, "Exit code: " + juce::String (exitCode) + ", killing mongo daemon...");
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

bool DatabaseServerProcess::isDaemonRunning() { return daemonProcess.isStarted() && daemonProcess.isRunning(); }

std::optional<pid_t> DatabaseServerProcess::findProductMongodProcess (const std::set<pid_t>& skip) const
{
    ProcessScanner::Criteria criteria;
    criteria.executableName = "mongod";
    criteria.productWord = productProcessWord.toStdString();
    // Only a server of our own data folder is ours (the one we launch is
    // started with it; so is one a previous run of this application left).
    criteria.dataFolder = ResourceUtilities::getDatabaseFolder().getFullPathName().toStdString();
    if (mongodExecutable.getFullPathName().isNotEmpty())
        criteria.knownExecutablePaths.push_back (ProcessScanner::resolvePath (mongodExecutable.getFullPathName().toStdString()));

    return ProcessScanner::findFirstMatching (criteria, skip);
}

// Returns as soon as the child itself is terminated. Otherwise it stops matching servers one after
// another, blocking the calling thread while it waits for them.
void DatabaseServerProcess::killDaemon()
{
    auto& log = VeskLogger::getInstance();
    log.logDebug (killPrefix, "Killing mongo daemon...");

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
            // In rounds 0 to 7 a server that timed out may be picked again; from round 8 on it is
            // passed over, so that the remaining rounds can reach others.
            if (scan >= maximumKillScans / 2)
                passOver.insert (*pid);
        }
    }

    // Collect our own child if it has ended meanwhile.
    if (daemonProcess.isStarted())
        daemonProcess.isRunning();
}

//==============================================================================
void DatabaseServerProcess::checkLogSize()
{
    auto* client = database.getConnection().getMainClient();
    if (client == nullptr)
        return;

    const auto logFile = getMongoLogFile();
    const juce::int64 size = logFile.existsAsFile() ? logFile.getSize() : 0;
    if (size <= maximumMongoLogSize)
        return;

    // A failed rotation is only logged: it sets no failure flag, and the next check tries again.
    database.getFailures().attempt ({ "VeskDatabase::checkLogSize:", DriverErrorReaction::logOnly, DriverErrorLine::message,
                                      "Failed to send logrotate commend to mongod" },
                                    [&]
                                    {
        // If this command throws, attempt catches it and the pruning below is skipped, so old logs
        // go only after a rotation was accepted.
        client->runCommand ("admin", driver::DocumentBuilder().append ("logRotate", 1).build());
        removeOldMongoLogs (1);
    });
}

// Deletes from the front of the name order until keep files remain: five files with keep 1 lose
// the first four, while one file with keep 7 gives n = 0 and false. The current mongo.log does not
// match the pattern. True means there were files to delete, even if a deletion failed.
bool DatabaseServerProcess::removeOldMongoLogs (int keep)
{
    auto rotated = ResourceUtilities::getDiagnosticLogsFolder().findChildFiles (juce::File::findFiles, false, "mongo.log.*");

    // mongod appends a timestamp to a rotated log's name, so name order puts the oldest first.
    if (rotated.size() >= 2)
        std::sort (rotated.begin(), rotated.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });

    const int n = juce::jmax (0, rotated.size() - keep);
    for (int i = 0; i < n; ++i)
        rotated.getReference (i).deleteFile();

    return n > 0;
}
