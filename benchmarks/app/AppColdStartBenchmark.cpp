// Cold start of the application over a library of 200,000 local sounds:
// the real executable, started with a throw-away home of a returning user
// who signs in offline, from the moment the process is made to the first
// search results shown (the start-up gate dismisses the loading screen over
// the results of the first search: "All Startup Dependencies Loaded..."),
// with the milestones of the way as the log gives them. Each run starts the
// database server afresh; the runs' median and spread are printed.
//
// The library is made once: a first start creates the application's
// database, then the stand-in server, run on that data folder by this
// program, takes the generated sounds, and is stopped again.
//
// Run under a display (xvfb-run -a -s "-screen 0 1920x1080x24"):
//   orvanta_bench_AppColdStartBenchmark [--runs=N] [--sounds=N] [--app=PATH]

#include "../TemporaryHome.h"
#include "../database/BenchmarkServer.h"
#include "ReturningUserHome.h"
#include "database/server/DatabaseCatalogue.h"

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
struct Milestone
{
    const char* text;
    const char* label;
};

// In the order the start-up passes them.
const std::vector<Milestone> milestones {
    { "VeskApplication::initialise:", "application initialising" },
    { "VeskComponent::restoreMainWindow:", "main component made" },
    { "starting database initialization...", "first start-up tick" },
    { "Beginning MongoD initialization", "database server launched" },
    { "mongo port used:", "launch check passed" },
    { "checkForDatabaseAvailability succeeded.", "database answers" },
    { "Database initialization complete!", "database ready" },
    { "Updating Search sources...", "search set up" },
    { "FIND SOUNDS ASYNC:", "first search sent" },
    { "All Startup Dependencies Loaded...", "first results shown" },
};
const size_t firstResultsShown = milestones.size() - 1;
const size_t serverLaunched = 3;

juce::File findApplication (const juce::String& given)
{
    if (given.isNotEmpty())
        return juce::File (given);
    // This program lives in <build>/tests/bin; the application in
    // <build>/Orvanta_artefacts/<configuration>/.
    const auto build = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory().getParentDirectory();
    for (const auto& folder : build.getChildFile ("Orvanta_artefacts").findChildFiles (juce::File::findDirectories, false))
        if (const auto app = folder.getChildFile ("Orvanta"); app.existsAsFile())
            return app;
    return {};
}

// The server's lock on its data folder is free: no server of an earlier
// run still holds it.
bool waitUntilServerStopped (const juce::File& dataFolder, int timeoutMs)
{
    const auto lockFile = dataFolder.getChildFile ("mongod.lock");
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR);
        if (fd < 0)
            return true;
        const bool free = ::flock (fd, LOCK_EX | LOCK_NB) == 0;
        ::close (fd);
        if (free)
            return true;
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (20);
    }
}

struct Run
{
    std::vector<double> at;
    bool reachedResults = false;
    bool launchedServer = false;
    std::string firstSearch;
    std::vector<std::string> serverPhases; // what the server's log says of its loading
};

// One start of the application, stopped (SIGTERM, the guarded quit) once
// the first results are shown.
Run startOnce (const juce::File& app, int timeoutMs)
{
    const auto log = ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("orvanta.log");
    log.deleteFile();
    std::vector<std::string> texts;
    for (const auto& m : milestones)
        texts.push_back (m.text);
    benchmarks::LogWatch watch (log, texts);

    LaunchedProcess process;
    const auto start = std::chrono::steady_clock::now();
    watch.restart (start);
    Run run;
    const auto printLogTail = [&watch]
    {
        const auto& lines = watch.getLines();
        for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
            std::fprintf (stderr, "  | %s\n", lines[i].c_str());
    };
    if (! process.start ({ app.getFullPathName().toStdString() }))
    {
        std::fprintf (stderr, "the application could not be started: %s\n", process.getLastError().c_str());
        return run;
    }
    watch.pollUntil ([&] { return watch.hasSeen (firstResultsShown) || ! process.isRunning(); }, timeoutMs);
    for (size_t i = 0; i < milestones.size(); ++i)
        run.at.push_back (watch.getSeenAt (i));
    run.reachedResults = watch.hasSeen (firstResultsShown);
    if (! run.reachedResults)
    {
        std::fprintf (stderr, "no first results; the log ends:\n");
        printLogTail();
    }
    run.launchedServer = watch.hasSeen (serverLaunched);
    // The first search's filter, logged on the lines after its heading.
    const auto& lines = watch.getLines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find ("FIND SOUNDS ASYNC:") != std::string::npos)
        {
            for (size_t j = i; j < std::min (lines.size(), i + 60); ++j)
                run.firstSearch += lines[j] + "\n";
            break;
        }

    process.terminate();
    if (! process.waitForExit (30000))
    {
        std::fprintf (stderr, "the application did not end within 30 s of SIGTERM; killed\n");
        process.kill();
        process.waitForExit (5000);
    }
    if (! waitUntilServerStopped (ResourceUtilities::getDatabaseFolder(), 20000))
        std::fprintf (stderr, "the database server of the run is still running\n");

    juce::StringArray serverLog;
    ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("mongo.log").readLines (serverLog);
    for (const auto& line : serverLog)
        if (line.contains ("documents in") || line.contains ("text indexes built"))
            run.serverPhases.push_back (line.fromFirstOccurrenceOf ("STORAGE", false, false).trim().toStdString());
    return run;
}

// Puts `count` generated sounds into the database the first start made:
// the stand-in server runs on the application's data folder for it.
bool fillLibrary (const juce::File& home, int count)
{
    const auto dataFolder = ResourceUtilities::getDatabaseFolder();
    const auto staged = home.getChildFile ("benchdata");
    if (! dataFolder.moveFileTo (staged))
        return false;

    bool filled = false;
    {
        benchmarks::BenchmarkServer server;
        if (server.start (home))
        {
            try
            {
                driver::Client client ("mongodb://127.0.0.1:" + std::to_string (server.port));
                std::string name;
                for (const auto& n : client.listDatabaseNames())
                    if (juce::String (n).startsWith (DatabaseCatalogue::getDatabaseNamePrefix()))
                        name = n;
                if (! name.empty())
                    filled = benchmarks::insertGeneratedSounds (client.database (name).collection ("sounds"), count, benchmarks::returningUserId);
                else
                    std::fprintf (stderr, "the first start made no database\n");
            }
            catch (const std::exception& e)
            {
                std::fprintf (stderr, "filling the library failed: %s\n", e.what());
            }
        }
        server.stop();
    }
    for (const auto& f : staged.findChildFiles (juce::File::findFiles, false, "mongo.log*"))
        f.deleteFile();
    return staged.moveFileTo (dataFolder) && filled;
}

// Each milestone's median time from the process start, its spread, and
// the median time from the milestone before.
void printTable (const std::vector<Run>& runs)
{
    std::printf ("%-28s %9s %9s %9s %11s   (ms)\n", "milestone", "median", "min", "max", "since last");
    for (size_t i = 0; i < milestones.size(); ++i)
    {
        std::vector<double> values, steps;
        for (const auto& r : runs)
        {
            if (r.at[i] >= 0)
                values.push_back (r.at[i]);
            if (i > 0 && r.at[i] >= 0 && r.at[i - 1] >= 0)
                steps.push_back (r.at[i] - r.at[i - 1]);
        }
        const auto s = benchmarks::Spread::of (values);
        std::printf ("%-28s %9.0f %9.0f %9.0f %11.0f%s\n", milestones[i].label, s.median, s.low, s.high,
                     i == 0 ? s.median : benchmarks::Spread::percentile (steps, 50), values.size() < runs.size() ? "  (not in every run)" : "");
    }
}
} // namespace

int main (int argc, char** argv)
{
    int runs = 5, sounds = 200000;
    juce::String appPath;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const auto value = arg.fromFirstOccurrenceOf ("=", false, false);
        if (arg.startsWith ("--runs="))
            runs = juce::jmax (1, value.getIntValue());
        else if (arg.startsWith ("--sounds="))
            sounds = juce::jmax (0, value.getIntValue());
        else if (arg.startsWith ("--app="))
            appPath = value;
    }

    const benchmarks::TemporaryHome home;
    if (! home.isValid())
        return 1;
    const juce::File homeFolder (home.getPath());
    benchmarks::useRuntimeFolderBelow (home.getPath());

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        driver::DriverInstance driverInstance;

        const auto app = findApplication (appPath);
        if (! app.existsAsFile())
        {
            std::fprintf (stderr, "no application found; give it with --app=PATH\n");
            return 1;
        }
        if (! benchmarks::seedReturningUser ({ { "DefaultLogLevel", "3" } }))
        {
            std::fprintf (stderr, "the home could not be prepared\n");
            return 1;
        }

        // The first start makes the database (an empty library).
        const auto first = startOnce (app, 60000);
        if (! first.reachedResults)
        {
            std::fprintf (stderr, "the first start never showed its results\n");
            return 1;
        }
        if (sounds > 0 && ! fillLibrary (homeFolder, sounds))
        {
            std::fprintf (stderr, "the library could not be filled\n");
            return 1;
        }

        std::printf ("cold start of %s with %d local sounds, %d runs; load average before: %s\n", app.getFullPathName().toRawUTF8(), sounds, runs,
                     benchmarks::loadAverage().c_str());
        std::vector<Run> measured;
        for (int r = 0; r < runs; ++r)
        {
            auto run = startOnce (app, 60000);
            if (! run.reachedResults)
            {
                std::fprintf (stderr, "run %d: no first results within 60 s\n", r + 1);
                result = 1;
                continue;
            }
            if (! run.launchedServer)
                std::fprintf (stderr, "run %d: used a server that was still running (not a cold start)\n", r + 1);
            if (run.firstSearch.find (benchmarks::returningUserId) == std::string::npos)
                std::fprintf (stderr, "run %d: the first search is not the returning user's\n", r + 1);
            std::printf ("run %d: first results shown after %.0f ms; server:", r + 1, run.at[firstResultsShown]);
            for (const auto& phase : run.serverPhases)
                std::printf (" %s;", phase.c_str());
            std::printf ("\n");
            measured.push_back (std::move (run));
        }
        if (! measured.empty())
            printTable (measured);
        std::printf ("load average after: %s\n", benchmarks::loadAverage().c_str());
    }
    return result;
}
