// The folder watcher over the stand-in database server, on trees built at
// run time under the benchmark's home:
//
// - BM_NewFilesIntoTheStore: 10,000 WAV files written at once into a watched
//   tree (10 new folders of 1,000), timed from the first file written until
//   all 10,000 sounds are in the store ("files_in_store"; "write_s" of it
//   the writing of the files); target < 10 s.
// - BM_IdleWatchedTree: a watched tree of 100,000 files in 5,000 folders,
//   once its first scan has settled ("first_scan_s"), left idle for 30 s:
//   the process CPU time spent meanwhile ("cpu_ms"), the inotify watches it
//   holds ("watches", "max_user_watches") and whether the watch limit was
//   reported ("limit_reported"). It runs last: it stops the message loop.
//
// Run: orvanta_bench_WatchedFolderBenchmark [benchmark flags]

#include "../database/BenchmarkServer.h"

#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/Database.h"
#include "database/driver/DocumentBuilder.h"
#include "database/server/DatabaseAccount.h"
#include "database/store/VeskDatabase.h"
#include "scan/FolderWatcher.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <sys/resource.h>

namespace
{
constexpr int newFolders = 10;
constexpr int filesPerNewFolder = 1000;
constexpr int idleGroups = 50;
constexpr int foldersPerGroup = 99; // 50 + 50 x 99 = 5,000 folders
constexpr int filesPerIdleFolder = 20; // 100,000 files
constexpr int idleSeconds = 30;

benchmarks::BenchmarkServer* server = nullptr;
juce::File home;

double processCpuMs()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double readWatchLimit()
{
    double limit = 0;
    std::ifstream ("/proc/sys/fs/inotify/max_user_watches") >> limit;
    return limit;
}

// The bytes of one small WAV file (10 ms of silence), written as many times as needed.
juce::MemoryBlock smallWav()
{
    juce::MemoryBlock block;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (block, false), 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, 480);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, 480);
    }
    return block;
}

// A store on the benchmark's server with the collections the watcher uses.
struct Store
{
    explicit Store (const char* name)
    {
        db.getServerProcess().setProductProcessWord ({});
        db.getServerProcess().setExecutable (juce::File());
        auto account = std::make_shared<SettableDatabaseAccount>();
        account->set ("benchUser", DatabaseAccount::signedInBit);
        db.setAccount (account);
        db.openPool (server->port);
        db.setCurrentDatabase (name);
        db.getStartup().setState (InitState::initStateCompleted);
        if (! db.isConnected())
            return;

        auto database = db.getConnection().getMainClient()->database (name);
        database.drop();
        for (auto* c : { "sounds", "system", "dbOpsQueue", "misc" })
            database.createCollection (c);
        database.createCollection (db.userCollectionsMongoName ({}));
        db.ensureSoundsCollectionIndexes (database, "sounds");
        db.ensureUserCollectionIndexes (database, "system"); // as the start-up makes them
        db.ensureUserCollectionIndexes (database, juce::String (db.userCollectionsMongoName ({})));
        db.createRootCollections();
        database.collection ("system").insertOne (driver::DocumentBuilder()
                                                      .append ("userLibId", "syc")
                                                      .append ("id", "syc")
                                                      .append ("name", "System Collections")
                                                      .append ("userId", "system")
                                                      .append ("uniqueId", "0")
                                                      .build());
        db.resumeSavedJobs();
        ready = true;
    }

    int64_t soundCount() { return db.getConnection().getMainClient()->database (db.getDatabaseName().toStdString()).collection ("sounds").countDocuments(); }

    VeskDatabase db;
    bool ready = false;
};

// Runs the message loop until cond() holds (checked every `stepMs`) or the time is up.
bool pumpUntil (const std::function<bool()>& cond, int timeoutMs, int stepMs = 20)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! cond())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (stepMs);
    }
    return true;
}

bool settled (FolderWatcher& w, Store& store, int timeoutMs)
{
    return pumpUntil ([&] { return w.isIdle() && w.getScheduledScans().isEmpty() && store.db.getOperationsPool().getNumJobs() == 0; }, timeoutMs, 50);
}

void BM_NewFilesIntoTheStore (benchmark::State& state)
{
    Store store ("qfnOrvanta_watchbench_new");
    if (! store.ready)
    {
        state.SkipWithError ("no store");
        return;
    }
    const auto wav = smallWav();
    int round = 0;
    double writeSeconds = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        const auto root = home.getChildFile ("new-files-" + juce::String (round++));
        root.getChildFile ("existing").createDirectory();
        root.getChildFile ("existing/a.wav").replaceWithData (wav.getData(), wav.getSize());
        FolderWatcher watcher;
        watcher.beginScanning (&store.db);
        watcher.addWatchedFolder (root);
        if (! settled (watcher, store, 60000))
        {
            state.SkipWithError ("the first scan did not settle");
            return;
        }
        const auto before = store.soundCount();
        state.ResumeTiming();

        const auto writeStart = juce::Time::getMillisecondCounterHiRes();
        for (int f = 0; f < newFolders; ++f)
        {
            const auto folder = root.getChildFile ("incoming " + juce::String (f));
            folder.createDirectory();
            for (int i = 0; i < filesPerNewFolder; ++i)
                folder.getChildFile ("take " + juce::String (i) + ".wav").replaceWithData (wav.getData(), wav.getSize());
        }
        writeSeconds += (juce::Time::getMillisecondCounterHiRes() - writeStart) / 1000.0;
        const bool all = pumpUntil ([&] { return store.soundCount() - before >= newFolders * filesPerNewFolder; }, 120000, 100);

        state.PauseTiming();
        state.counters["files_in_store"] = (double) (store.soundCount() - before);
        if (! all)
            state.SkipWithError ("not every file reached the store within 120 s");
        settled (watcher, store, 60000);
        watcher.stopScanning();
        state.ResumeTiming();
    }
    state.counters["write_s"] = writeSeconds / (double) state.iterations(); // writing the files, part of the time
}

void BM_IdleWatchedTree (benchmark::State& state)
{
    Store store ("qfnOrvanta_watchbench_idle");
    if (! store.ready)
    {
        state.SkipWithError ("no store");
        return;
    }
    const auto root = home.getChildFile ("idle-library");
    for (int g = 0; g < idleGroups; ++g)
    {
        const auto group = root.getChildFile ("group " + juce::String (g));
        for (int s = -1; s < foldersPerGroup; ++s)
        {
            const auto folder = s < 0 ? group : group.getChildFile ("folder " + juce::String (s));
            folder.createDirectory();
            for (int f = 0; f < filesPerIdleFolder; ++f)
                folder.getChildFile ("take " + juce::String (f) + ".txt").create();
        }
    }

    for (auto _ : state)
    {
        FolderWatcher watcher;
        const auto scanStart = juce::Time::getMillisecondCounterHiRes();
        watcher.beginScanning (&store.db);
        watcher.addWatchedFolder (root);
        if (! settled (watcher, store, 600000))
        {
            state.SkipWithError ("the first scan did not settle within 10 minutes");
            return;
        }
        state.counters["first_scan_s"] = (juce::Time::getMillisecondCounterHiRes() - scanStart) / 1000.0;
        // Let the timer announce the idle state before measuring.
        pumpUntil ([&] { return ! watcher.isBusy(); }, 5000);

        // The message loop as the application runs it: blocked until a
        // message or a timer arrives (runDispatchLoopUntil would poll every
        // millisecond). Once stopped, the loop cannot run again in this
        // process: this is the last benchmark that needs it.
        const auto before = processCpuMs();
        juce::Timer::callAfterDelay (idleSeconds * 1000, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
        juce::MessageManager::getInstance()->runDispatchLoop();
        state.counters["cpu_ms"] = processCpuMs() - before;
        state.counters["idle_s"] = idleSeconds;

        const auto log = VeskLogger::getInstance().getLogFile().loadFileAsString();
        state.counters["limit_reported"] = log.contains ("inotify watch limit") ? 1 : 0;
        state.counters["max_user_watches"] = readWatchLimit();
        state.counters["watches"] = watcher.getNumWatches();
        watcher.stopScanning();
    }
}
} // namespace

BENCHMARK (BM_NewFilesIntoTheStore)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
BENCHMARK (BM_IdleWatchedTree)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();

int main (int argc, char** argv)
{
    return benchmarks::runAgainstServer (
        argc, argv, "watchedfolders",
        [] (benchmarks::BenchmarkServer& s, const juce::File& benchHome)
        {
        server = &s;
        home = benchHome;
        return true;
        },
        [] { server = nullptr; });
}
