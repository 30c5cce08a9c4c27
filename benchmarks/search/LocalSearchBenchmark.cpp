// Local search speed over a library of 200,000 generated sounds in the
// stand-in database server: the time from a query to its first block of 50
// results (plain word, two words, an exclusion, a quoted word answered by
// the text index, a collection filter), and the time to page through 2,000
// results, each through the database object, the local source and the
// search manager, as the results table drives them.
//
// Run: orvanta_bench_LocalSearchBenchmark [--sounds=N] [benchmark flags]

#include "benchmarks/database/BenchmarkServer.h"
#include "core/LowerCaseByCodePoint.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverException.h"
#include "database/driver/DriverInstance.h"
#include "database/driver/FindOptions.h"
#include "database/server/DatabaseAccount.h"
#include "database/store/VeskDatabase.h"
#include "platform/process/LaunchedProcess.h"
#include "search/LocalSource.h"
#include "search/SearchApiClient.h"
#include "search/SearchTextParser.h"
#include "database/store/VeskDatabaseSearchStore.h"
#include "search/VeskSearchManager.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int numberOfSounds = 200000;
const char* const databaseName = "qfnOrvanta_bench";

// The local source needs an API client; the generated sounds are all local,
// so it is never asked anything.
class NoApiClient : public SearchApiClient
{
public:
    // Replies inside the call with empty results and returns no job, so a caller is not left
    // waiting for an answer.
    juce::ThreadPoolJob* search (const juce::String&, const juce::String&, const SearchQuery&, int, SearchReply reply, const juce::String&) override
    {
        reply (7, {}, {});
        return nullptr;
    }
    juce::ThreadPoolJob* updateSounds (const juce::Array<VeskSound>&, UpdateReply) override { return nullptr; }
    void removeJob (juce::ThreadPoolJob*) override {}
};

// Lets the benchmarks see that results have arrived. The call count is never reset, so a waiter
// notes it first and waits for a higher value; lastSize is the length of the list in the latest
// call.
class Counter : public VeskSearchListener
{
public:
    void resultsReceived (juce::Array<VeskSound> results, VeskSearchManager&) override
    {
        lastSize = results.size();
        ++calls;
    }
    int lastSize = 0;
    int calls = 0;
};

// Binding to port 0 makes the kernel choose an unused loopback port, which getsockname then reads
// back. The socket is closed before the return so that the server can bind the same port. A result
// of 0 means that one of the two calls failed.
int findFreePort()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof (addr);
    int port = 0;
    if (::bind (fd, (sockaddr*) &addr, sizeof (addr)) == 0 && ::getsockname (fd, (sockaddr*) &addr, &len) == 0)
        port = ntohs (addr.sin_port);
    ::close (fd);
    return port;
}

// Everything the benchmarks share: the server with its library, the
// database object and the search manager with its local source.
struct Library
{
    juce::File home;
    LaunchedProcess server;
    int port = 0;
    std::unique_ptr<VeskDatabase> database;
    std::unique_ptr<VeskDatabaseSearchStore> store;
    // Declared before the manager, and so destroyed after it, because the manager's local source
    // is given this object's address.
    NoApiClient api;
    VeskSearchManager manager;
    Counter counter;
    // Set only at the very end of start(). The benchmarks test it and skip with an error, so a
    // failed start does not leave them searching a half-built library.
    bool ok = false;

    // Launches the server, waits until it answers, connects the database object, fills the
    // collection and only then wires up the search. Each step relies on the one before. On false,
    // stop() must still be called, as main() does.
    bool start()
    {
        const auto executable =
            juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("Contents/Resources/mongod");
        if (! executable.existsAsFile())
        {
            std::fprintf (stderr, "no mongod at %s\n", executable.getFullPathName().toRawUTF8());
            return false;
        }

        const auto dataFolder = home.getChildFile ("db");
        dataFolder.createDirectory();
        port = findFreePort();
        LaunchedProcess::Options options;
        options.endWithParent = true;
        if (! server.start ({ executable.getFullPathName().toStdString(), "--dbpath", dataFolder.getFullPathName().toStdString(), "--port",
                              std::to_string (port), "--bind_ip", "127.0.0.1", "--logpath", home.getChildFile ("mongo.log").getFullPathName().toStdString() },
                            options))
            return false;

        database = std::make_unique<VeskDatabase>();
        // This object never started a server: at its end it must not look
        // for servers of the application to stop (other test processes run
        // theirs from the same folder).
        database->getServerProcess().setExecutable (juce::File ("/nonexistent/orvanta-search-test/mongod"));
        database->getServerProcess().setProductProcessWord ("orvanta-search-test-" + juce::Uuid().toString());
        // Makes up to 200 tries, each after a 50 ms sleep and with 300 ms for finding the server:
        // 10 s of sleeping, and about 70 s in all if every probe times out. Only an answered ping
        // ends the loop early.
        for (int i = 0; i < 200; ++i)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            try
            {
                driver::Client probe ("mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=300");
                probe.runCommand ("admin", driver::DocumentBuilder().append ("ping", 1).build());
                break;
            }
            catch (const driver::DriverException&)
            {
            }
        }

        database->openPool (port);
        if (database->getClientPool() == nullptr)
            return false;
        database->setCurrentDatabase (databaseName);
        // The server was launched here and not by the database object, so the startup state is set
        // by hand.
        database->getStartup().setState (InitState::initStateCompleted);
        auto account = std::make_shared<SettableDatabaseAccount>();
        // The same user id that fill() gives to about nine in ten of the sounds; the others belong
        // to "system".
        account->set ("user1", DatabaseAccount::signedInBit);
        database->setAccount (account);

        fill();

        store = std::make_unique<VeskDatabaseSearchStore> (*database);
        // The raw pointer is handed to the manager and not kept. stop() lets go of the source
        // through clearSources() before it resets the store that the source uses.
        auto* local = new LocalSource (&api, store.get());
        local->sourceId = SourceIds::localDatabaseSource;
        local->enabled = true;
        manager.addSource (local);
        manager.addListener (&counter);
        ok = true;
        return true;
    }

    // Writes the generated sounds through the driver directly, in batches, and adds the indexes
    // last. It needs the open connection, so it runs after openPool().
    void fill()
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        auto db = database->getConnection().getMainClient()->database (databaseName);
        auto sounds = db.collection ("sounds");

        // A realistic spread: a few common words, many rarer ones.
        juce::StringArray common { "dog",   "cat",  "door",   "metal",  "glass",    "wind",      "rain",  "car",
                                   "water", "fire", "impact", "whoosh", "ambience", "footsteps", "crowd", "engine" };
        // The fixed seed gives the same library for the same number of sounds. All random values
        // come from this one sequence, so adding, removing or reordering a draw changes every
        // sound after it, and timings can no longer be compared with earlier ones.
        juce::Random random (42);
        std::vector<driver::Document> batch;
        for (int i = 0; i < numberOfSounds; ++i)
        {
            juce::StringArray words;
            // Between 3 and 10 words, 6.5 on average. A third of them come from the 16 common
            // words, so "dog" is one word in 48 and turns up in roughly 25,000 of 200,000 sounds.
            // A given rare word is one in 30,000 and turns up in about 43.
            const int n = 3 + random.nextInt (8);
            for (int w = 0; w < n; ++w)
                words.add (random.nextInt (3) == 0 ? common[random.nextInt (common.size())] : "w" + juce::String (random.nextInt (20000)));
            // The index in hexadecimal, padded to eight digits: sound 255 becomes "000000ff". As
            // it is also part of the file name, names and paths stay unique even when the random
            // number and first word repeat.
            const auto uuid = juce::String::toHexString (i).paddedLeft ('0', 8);
            const auto filename = "Take " + juce::String (random.nextInt (1000000)) + " " + words[0] + " " + uuid + ".wav";

            driver::DocumentBuilder b;
            b.append ("veskUUID", uuid.toStdString())
                .append ("userId", random.nextInt (10) == 0 ? "system" : "user1")
                .append ("filename", filename.toStdString())
                .append ("filename_normalized", lowerCaseByCodePoint (filename).toStdString())
                .append ("filePath", ("/library/" + filename).toStdString())
                .append ("description", words.joinIntoString (" ").toStdString())
                .append ("searchable", (filename + " " + words.joinIntoString (" ") + " ").toStdString());
            // Each of the collections c1 to c5 holds a sound with a chance of one in eight, so c2,
            // which query 4 filters by, has about 25,000 of 200,000 sounds. The array is often
            // empty.
            b.openArray ("userLib");
            for (int c = 1; c <= 5; ++c)
                if (random.nextInt (8) == 0)
                    b.push (("c" + juce::String (c)).toStdString());
            b.close();
            batch.push_back (b.build());

            // Sending 5,000 at a time bounds the memory held here. 200,000 sounds make exactly 40
            // batches; with 12,000 the last 2,000 are left for the insert after the loop.
            if (batch.size() == 5000)
            {
                sounds.insertMany (batch, false);
                batch.clear();
            }
        }
        if (! batch.empty())
            sounds.insertMany (batch, false);

        // Done after the inserts, so that the server does not have to update these indexes for
        // every batch. The time printed below includes this step.
        database->ensureSoundsCollectionIndexes (db, "sounds");
        std::fprintf (stderr, "library of %d sounds ready in %.1f s\n", numberOfSounds, (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
    }

    // Takes things down from user to used: sources, store, database, then the server. It also runs
    // after a failed start, when the database may not have been created yet.
    void stop()
    {
        manager.clearSources();
        store.reset();
        if (database != nullptr)
        {
            database->cancelSearch();
            // Gives messages that are already queued a chance to run while the database object
            // still exists.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            database->shutdown();
        }
        database.reset();
        server.terminate();
        server.waitForExit (5000);
    }

    // Runs the message loop until the listener has had `calls` calls.
    bool waitForCalls (int calls, int timeoutMs = 30000)
    {
        // The loop is run in 1 ms slices because the count can only rise while messages are being
        // dispatched. The slice also limits how finely a reply's arrival can be timed. On a
        // timeout the result is false, unless the last slice brought the call.
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (counter.calls < calls && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        return counter.calls >= calls;
    }
};

// The registered benchmarks are plain functions without an argument for the fixture, so they reach
// it here. main() sets it before they run and clears it before the object goes.
Library* library = nullptr;

// The numbers are the "query" arguments of the registrations below, and both first-block
// benchmarks use them, so a number must mean the same search in each.
SearchQuery queryFor (int which)
{
    switch (which)
    {
        case 0:
            return parseSearchText ({}, "dog");
        case 1:
            return parseSearchText ({}, "dog metal");
        case 2:
            return parseSearchText ({}, "dog -cat");
        case 3:
            // The quotes are part of the search text; without them this would be query 0.
            return parseSearchText ({}, "\"dog\"");
        case 4:
        {
            auto q = parseSearchText ({}, "dog");
            q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", { "c2" }, SourceIds::allSources, "C"));
            return q;
        }
        case 5:
            // The highest number that fill() can draw. With about 43 expected matches in the full
            // library, the reply is likely to be smaller than one block of 50.
            return parseSearchText ({}, "w19999");
        default:
            return {};
    }
}

// Times from just before search() to the moment the listener's call is noticed, pumping messages
// in between. The query is parsed before the loop and so is not measured.
void firstBlock (benchmark::State& state)
{
    if (library == nullptr || ! library->ok)
    {
        state.SkipWithError ("no library");
        return;
    }
    const auto query = queryFor ((int) state.range (0));
    int size = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // The count carries on across iterations and benchmarks, so the wait is for one more than
        // it shows here.
        const int callsBefore = library->counter.calls;
        library->manager.search (query);
        library->manager.getNextBlock();
        if (! library->waitForCalls (callsBefore + 1))
        {
            state.SkipWithError ("no reply");
            return;
        }
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (elapsed);
        size = library->counter.lastSize;
    }
    state.counters["results"] = size;
}

// The same filters sent straight to the server through the driver: what of
// the first-block time is the server's own.
void firstBlockServerOnly (benchmark::State& state)
{
    if (library == nullptr || ! library->ok)
    {
        state.SkipWithError ("no library");
        return;
    }
    // Built once, outside the loop, so that turning the query into a filter stays out of the
    // server's time.
    const auto filter = library->database->buildSearchDocument (queryFor ((int) state.range (0)));
    auto sounds = library->database->getConnection().getMainClient()->database (databaseName).collection ("sounds");
    for (auto _ : state)
    {
        int n = 0;
        state.SetIterationTime (benchmarks::timeFirstBlock (sounds, filter, nullptr, n));
        state.counters["results"] = n;
    }
}

// Asks for a block, waits for its call and asks again, as a user scrolling down would. The
// listener gets the list as grown so far, so its size is compared with 2,000 directly: blocks of
// 50 take 40 rounds.
void pageThrough2000 (benchmark::State& state)
{
    if (library == nullptr || ! library->ok)
    {
        state.SkipWithError ("no library");
        return;
    }
    const auto query = queryFor ((int) state.range (0));
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        library->manager.search (query);
        // Read after search(), so that a call made from within it is not taken for the first
        // block.
        int calls = library->counter.calls;
        library->manager.getNextBlock();
        while (true)
        {
            if (! library->waitForCalls (++calls))
            {
                state.SkipWithError ("no reply");
                return;
            }
            // The second test ends the paging for a query with fewer than 2,000 results, which
            // would otherwise wait for a block that never comes.
            if (library->counter.lastSize >= 2000 || library->manager.areAllEnabledSourcesExhausted())
                break;
            library->manager.getNextBlock();
        }
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (elapsed);
        state.counters["results"] = library->counter.lastSize;
    }
}
} // namespace

BENCHMARK (firstBlock)
    ->ArgName ("query")
    ->Arg (0) // plain word
    ->Arg (1) // two words
    ->Arg (2) // exclusion
    ->Arg (3) // quoted word: text index
    ->Arg (4) // collection filter
    ->Arg (5) // a rare word
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->MinTime (2.0);
BENCHMARK (firstBlockServerOnly)->ArgName ("query")->DenseRange (0, 5)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (2.0);
// Only queries 0 and 3, the plain and the quoted "dog", so that the two ways of finding one common
// word can be compared over many blocks.
BENCHMARK (pageThrough2000)->ArgName ("query")->Arg (0)->Arg (3)->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (3.0);

int main (int argc, char** argv)
{
    // Read before start(), which fills the library by this number. The benchmark library leaves
    // flags it does not know in place, and they are not reported as errors here. Text that is not
    // a number counts as 0 and gives an empty library.
    for (int i = 1; i < argc; ++i)
        if (juce::String (argv[i]).startsWith ("--sounds="))
            numberOfSounds = juce::String (argv[i]).fromFirstOccurrenceOf ("=", false, false).getIntValue();

    // Keep the application's data (options, logs, the search log) away from
    // the real home folder.
    const auto home =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvanta-search-bench-" + juce::String (juce::Time::currentTimeMillis()));
    home.createDirectory();
    // Set before JUCE and the database object are created, so that whatever looks up these folders
    // later finds the temporary one. The server's data and log go there too.
    for (auto var : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
        ::setenv (var, home.getFullPathName().toRawUTF8(), 1);

    int result = 0;
    {
        // The inner scope makes the library, the driver and JUCE end, in that order, before the
        // folder they work in is deleted.
        juce::ScopedJuceInitialiser_GUI gui;
        driver::DriverInstance driverInstance;

        Library lib;
        lib.home = home;
        library = &lib;
        // A failure is only printed. The benchmarks still run, and each reports "no library"
        // because ok is false.
        if (! lib.start())
            std::fprintf (stderr, "the library could not be set up\n");

        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        lib.stop();
        library = nullptr;
    }
    // Has to follow lib.stop(), since the server keeps its data files in this folder while it
    // runs.
    home.deleteRecursively();
    return result;
}
