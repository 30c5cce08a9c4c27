#pragma once

// The stand-in database server of the resources folder, run by a benchmark
// on a free port of 127.0.0.1 with its data under the benchmark's home.

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "database/driver/DriverInstance.h"
#include "database/driver/Client.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/FindOptions.h"
#include "platform/process/LaunchedProcess.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace benchmarks
{
inline int findFreePort()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t len = sizeof (addr);
    int port = 0;
    if (::bind (fd, (sockaddr*) &addr, sizeof (addr)) == 0 && ::getsockname (fd, (sockaddr*) &addr, &len) == 0)
        port = ntohs (addr.sin_port);
    ::close (fd);
    return port;
}

struct BenchmarkServer
{
    LaunchedProcess process;
    int port = 0;
    juce::File data;

    // Starts the server and waits (up to 10 s) until it answers.
    bool start (const juce::File& home)
    {
        const auto executable = ResourceUtilities::getResourcesFolder().getChildFile ("mongod");
        if (! executable.existsAsFile())
            return false;
        port = findFreePort();
        data = home.getChildFile ("benchdata");
        data.createDirectory();
        if (! process.start ({ executable.getFullPathName().toStdString(), "--dbpath", data.getFullPathName().toStdString(), "--port", std::to_string (port),
                               "--bind_ip", "127.0.0.1", "--logpath", data.getChildFile ("mongo.log").getFullPathName().toStdString() }))
            return false;

        for (int i = 0; i < 200; ++i)
        {
            try
            {
                driver::Client c ("mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=200");
                c.runCommand ("admin", driver::DocumentBuilder().append ("ping", 1).build());
                return true;
            }
            catch (...)
            {
                juce::Thread::sleep (50);
            }
        }
        return false;
    }

    void stop()
    {
        if (process.isRunning())
        {
            process.terminate();
            process.waitForExit (10000);
        }
    }
};

// A find as the search paging job sends it (a limit of 100,000, batches of
// 50, the sort if any) timed to its first block of 50: the server's own part
// of a search's first-block time. Gives the seconds and how many documents
// came (at most 50).
inline double timeFirstBlock (driver::Collection& collection, const driver::Document& filter, const driver::Document* sort, int& found)
{
    const auto start = std::chrono::steady_clock::now();
    driver::FindOptions options;
    options.setLimit (100000).setBatchSize (50);
    if (sort != nullptr)
        options.setSort (*sort);
    auto cursor = collection.find (filter, options);
    found = 0;
    while (found < 50 && cursor.next().has_value())
        ++found;
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// The main of a benchmark against the server: a throw-away home (HOME and
// the XDG folders point at it), JUCE and the driver, the server. `ready`
// runs once the server answers (false ends the run), `finished` after the
// benchmarks, before the server stops.
inline int runAgainstServer (int argc, char** argv, const char* name, const std::function<bool (BenchmarkServer&, const juce::File& home)>& ready,
                             const std::function<void()>& finished = {})
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile (juce::String ("orvanta-") + name + "-bench-" + juce::String (juce::Time::currentTimeMillis()));
    home.createDirectory();
    for (auto var : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        ::setenv (var, home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        driver::DriverInstance driverInstance;
        VeskLogger::getInstance().setLevel (VeskLogger::Level::warning);

        BenchmarkServer server;
        if (server.start (home) && ready (server, home))
        {
            benchmark::Initialize (&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        else
        {
            std::fprintf (stderr, "the database server could not be started or prepared\n");
            result = 1;
        }
        if (finished)
            finished();
        server.stop();
    }
    home.deleteRecursively();
    return result;
}
} // namespace benchmarks
