// Scanning a generated library into the stand-in database server, end to
// end: 20,000 small files (WAV, AIFF and FLAC) in 200 folders, read from a
// warm cache, one record each through the upsert queue and one flush at the
// end. Reports files per second ("items_per_second") and the growth of the
// resident set over the iterations ("rss_growth_MB"; "rss_growth_after_second_MB"
// leaves out the one-time growth of the allocator's thread arenas).
//
// Also: a CSV import of 100,000 rows against 100,000 stored sounds, matched by
// UUID ("BM_CsvImport", rows per second), with the processor time that the
// import took on our side ("client_cpu_s", every thread of this process) and
// in the server ("server_cpu_s"), per run.
//
// Run: orvanta_bench_ScanBenchmark [benchmark flags]

#include "../database/BenchmarkServer.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/driver/DriverInstance.h"
#include "database/server/DatabaseAccount.h"
#include "database/store/VeskDatabase.h"
#include "scan/VeskCSVScanner.h"
#include "scan/VeskScanner.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace
{
constexpr int folders = 200;
constexpr int filesPerFolder = 100;
constexpr int csvRows = 100000;

benchmarks::BenchmarkServer* server = nullptr;
juce::File home;

long residentKilobytes()
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));
    return 0;
}

double processorSeconds (const std::string& statFile)
{
    // Fields 14 and 15 of the stat line: user and system time in clock ticks.
    std::ifstream stat (statFile);
    std::string line;
    std::getline (stat, line);
    const auto close = line.rfind (')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields (line.substr (close + 2));
    std::string field;
    double ticks = 0.0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::stod (field);
    return ticks / (double) ::sysconf (_SC_CLK_TCK);
}

void writeFile (juce::AudioFormat& format, const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

juce::File makeLibrary()
{
    const auto root = home.getChildFile ("library");
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    for (int f = 0; f < folders; ++f)
    {
        const auto folder = root.getChildFile ("folder" + juce::String (f));
        folder.createDirectory();
        for (int i = 0; i < filesPerFolder; ++i)
        {
            const auto n = "sound" + juce::String (i);
            if (i % 10 == 9)
                writeFile (flac, folder.getChildFile (n + ".flac"));
            else if (i % 10 == 8)
                writeFile (aiff, folder.getChildFile (n + ".aif"));
            else
                writeFile (wav, folder.getChildFile (n + ".wav"));
        }
    }
    return root;
}

bool connect (VeskDatabase& db, const char* name)
{
    db.getServerProcess().setProductProcessWord ({});
    db.getServerProcess().setExecutable (juce::File());
    auto account = std::make_shared<SettableDatabaseAccount>();
    account->set ("benchUser", DatabaseAccount::signedInBit);
    db.setAccount (account);
    db.openPool (server->port);
    db.setCurrentDatabase (name);
    if (! db.isConnected())
        return false;
    auto database = db.getConnection().getMainClient()->database (name);
    database.drop();
    database.createCollection ("sounds");
    db.ensureSoundsCollectionIndexes (database, "sounds");
    return true;
}

class Done : public VeskScanListener
{
public:
    void scanStarted (VeskBroadcaster*) override {}
    void progress (VeskBroadcaster*, const juce::String&, int) override {}
    bool shouldCancel (VeskBroadcaster*) override { return false; }
    void finished (VeskBroadcaster*, const juce::StringArray&, const juce::String&) override { event.signal(); }
    juce::WaitableEvent event;
};

void BM_ScanLibrary (benchmark::State& state)
{
    VeskDatabase db;
    if (! connect (db, "qfnOrvanta_scanbench"))
    {
        state.SkipWithError ("no connection to the server");
        return;
    }
    const auto root = makeLibrary();
    // Warm the cache: every file read once.
    for (const auto& f : root.findChildFiles (juce::File::findFiles, true, "*"))
    {
        juce::MemoryBlock contents;
        f.loadFileAsData (contents);
    }

    Options::setBool (OptionKeys::importFolderStructure, false);
    VeskScanner scanner;
    Done done;
    scanner.addScanListener (&done);
    long firstRss = 0, secondRss = 0;
    for (auto _ : state)
    {
        scanner.startScan (&db, { root.getFullPathName() }, {});
        done.event.wait (-1);
        scanner.waitForThreadToExit (-1);
        if (firstRss == 0)
            firstRss = residentKilobytes();
        else if (secondRss == 0)
            secondRss = residentKilobytes();
    }
    state.counters["rss_growth_MB"] = (double) (residentKilobytes() - firstRss) / 1024.0;
    // The allocator keeps what each new thread's arena once held (the scan
    // thread and the flush's workers get arenas of their own), so the second
    // run still grows; a leak goes on growing after it.
    state.counters["rss_growth_after_second_MB"] = (double) (residentKilobytes() - secondRss) / 1024.0;
    db.updateSoundCount();
    state.counters["documents"] = (double) db.getSoundCount();
    state.SetItemsProcessed (state.iterations() * folders * filesPerFolder);
}
BENCHMARK (BM_ScanLibrary)->Unit (benchmark::kMillisecond)->Iterations (5)->UseRealTime();

void BM_CsvImport (benchmark::State& state)
{
    VeskDatabase db;
    if (! connect (db, "qfnOrvanta_csvbench"))
    {
        state.SkipWithError ("no connection to the server");
        return;
    }
    for (int i = 0; i < csvRows; ++i)
    {
        VeskSound s;
        s.setProperty (SoundFields::veskUUID, "u" + juce::String (i));
        s.setProperty (SoundFields::userId, "benchUser");
        s.setProperty (SoundFields::filePath, "/lib/s" + juce::String (i) + ".wav");
        s.setProperty (SoundFields::filename, "s" + juce::String (i) + ".wav");
        db.queueSoundForFlush (s);
    }
    db.flushQueuedSounds();

    const auto csv = home.getChildFile ("import.csv");
    {
        // A file output stream appends: the file of a run before goes first.
        csv.deleteFile();
        juce::FileOutputStream out (csv);
        out << "UUID,Description,Category,Rating\n";
        for (int i = 0; i < csvRows; ++i)
            out << "u" << i << ",\"Door, slam " << i << "\",DOORS," << (i % 5) << "\n";
    }
    VeskCSVScanner importer;
    Done done;
    importer.addScanListener (&done);
    const auto serverStat = "/proc/" + std::to_string (server->process.getPid()) + "/stat";
    double clientSeconds = 0.0, serverSeconds = 0.0;
    for (auto _ : state)
    {
        const auto client0 = processorSeconds ("/proc/self/stat");
        const auto server0 = processorSeconds (serverStat);
        importer.prepareImport (&db, csv, {});
        importer.startThread();
        done.event.wait (-1);
        importer.waitForThreadToExit (-1);
        clientSeconds += processorSeconds ("/proc/self/stat") - client0;
        serverSeconds += processorSeconds (serverStat) - server0;
    }
    state.counters["client_cpu_s"] = clientSeconds / (double) state.iterations();
    state.counters["server_cpu_s"] = serverSeconds / (double) state.iterations();
    state.SetItemsProcessed (state.iterations() * csvRows);
}
BENCHMARK (BM_CsvImport)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    return benchmarks::runAgainstServer (
        argc, argv, "scan",
        [] (benchmarks::BenchmarkServer& s, const juce::File& benchHome)
        {
        home = benchHome;
        server = &s;
        return true;
        },
        [] { server = nullptr; });
}
