// Flushing scanned sounds through the upsert queue into the stand-in
// database server: 50,000 records per iteration, queued one by one (the
// queue flushes itself every 10,001 records) and flushed at the end, as the
// scanner does. Reports records per second ("items_per_second"). The first
// iteration inserts the documents, later ones update them (a re-scan).
//
// Run: orvanta_bench_UpsertFlushBenchmark [benchmark flags]

#include "BenchmarkServer.h"

#include "core/ResourceUtilities.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverInstance.h"
#include "database/server/DatabaseAccount.h"
#include "database/store/VeskDatabase.h"
#include "platform/process/LaunchedProcess.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
// With a flush every 10,001 records, the queue empties itself four times per iteration, at 40,004
// records for the last time, and leaves 9,996 for the closing flush.
constexpr int recordsPerIteration = 50000;
const char* const databaseName = "qfnOrvanta_flushbench";

VeskSound makeScannedSound (int i)
{
    VeskSound s;
    auto& t = s.tree;
    const auto n = juce::String (i);
    // The id is random but drawn once per record. The same records go through every iteration, so
    // later ones meet the ids that the first one stored.
    t.setProperty (SoundFields::veskUUID, juce::Uuid().toDashedString(), nullptr);
    t.setProperty (SoundFields::userId, "benchUser", nullptr);
    // 500 sounds share a folder, so record 1234 lies in folder2 and the whole set spans 100
    // folders. userLib below uses the same division, which keeps folder and collection in step.
    t.setProperty (SoundFields::filePath, "/library/folder" + juce::String (i / 500) + "/Door Slam " + n + ".wav", nullptr);
    t.setProperty (SoundFields::filename, "Door Slam " + n + ".wav", nullptr);
    t.setProperty (SoundFields::filename_normalized, "door slam " + n + ".wav", nullptr);
    t.setProperty (SoundFields::description, "Heavy wooden door slams shut, take " + n, nullptr);
    t.setProperty (SoundFields::description_normalized, "heavy wooden door slams shut, take " + n, nullptr);
    t.setProperty (SoundFields::category, "DOORS", nullptr);
    t.setProperty (SoundFields::library, "Bench Library", nullptr);
    t.setProperty (SoundFields::sampleRate, 48000, nullptr);
    t.setProperty (SoundFields::bitDepth, 24, nullptr);
    t.setProperty (SoundFields::durationSeconds, 2.5 + (i % 10), nullptr);
    // The value does not fit in 32 bits, so it must reach the property as a 64-bit integer. Adding
    // i makes it differ from record to record.
    t.setProperty (SoundFields::fileModified, (juce::int64) 1700000000000LL + i, nullptr);
    t.setProperty (SoundFields::timeAdded, (juce::int64) 1700000000000LL + i, nullptr);
    t.setProperty (SoundFields::searchable, "door slam heavy wooden door slams shut take " + n, nullptr);
    t.setProperty (SoundFields::searchableForAutocomplete, "Door Slam Heavy wooden door slams shut", nullptr);
    t.setProperty (SoundFields::searchableTokens, juce::var(), nullptr);
    t.setProperty (SoundFields::userLib, juce::Array<juce::var> { juce::var ("folderCollection" + juce::String (i / 500)) }, nullptr);
    return s;
}

benchmarks::BenchmarkServer* server = nullptr;

void BM_FlushScannedSounds (benchmark::State& state)
{
    VeskDatabase db;
    db.getServerProcess().setProductProcessWord ({});
    db.getServerProcess().setExecutable (juce::File());
    auto account = std::make_shared<SettableDatabaseAccount>();
    // The same user id as in the records, so account and sounds belong together.
    account->set ("benchUser", DatabaseAccount::signedInBit);
    db.setAccount (account);
    db.openPool (server->port);
    db.setCurrentDatabase (databaseName);
    // Checked before the first use of the main client below; returning here means that no
    // iteration runs.
    if (! db.isConnected())
    {
        state.SkipWithError ("no connection to the server");
        return;
    }

    {
        auto database = db.getConnection().getMainClient()->database (databaseName);
        // An empty database is what makes the first iteration insert. Collection and indexes are
        // created before the timer starts, so the flushes pay for keeping the indexes current but
        // not for creating them.
        database.drop();
        database.createCollection ("sounds");
        db.ensureSoundsCollectionIndexes (database, "sounds");
    }

    // The records are made once: the scanner's work is not what is measured.
    std::vector<VeskSound> records;
    records.reserve (recordsPerIteration);
    for (int i = 0; i < recordsPerIteration; ++i)
        records.push_back (makeScannedSound (i));

    bool ok = true;
    double queueingSeconds = 0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // The first 40,000 records are timed separately. This span includes the three automatic
        // flushes up to record 30,003 and ends with 9,997 records still queued.
        for (int i = 0; i < 40000; ++i)
            db.queueSoundForFlush (records[(size_t) i]);
        queueingSeconds += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        for (int i = 40000; i < recordsPerIteration; ++i)
            db.queueSoundForFlush (records[(size_t) i]);
        // The flush stands on the left of && so that it still runs after an earlier failure; the
        // other way round, the queue would not be emptied here.
        ok = db.flushQueuedSounds() && ok;
    }
    // The mean per iteration, not the sum over all of them.
    state.counters["s_per_40k_queued"] = queueingSeconds / (double) state.iterations();

    // Refreshes the count that getSoundCount then returns. It should stay at 50,000 after three
    // iterations; a higher number means that re-scanned sounds were inserted again instead of
    // updated.
    db.updateSoundCount();
    state.counters["documents"] = (double) db.getSoundCount();
    state.SetItemsProcessed (state.iterations() * recordsPerIteration);
    if (! ok)
        state.SkipWithError ("a flush failed");
}
// One inserting pass and two updating passes, so the reported time is an average over both kinds.
BENCHMARK (BM_FlushScannedSounds)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    return benchmarks::runAgainstServer (
        argc, argv, "flush",
        [] (benchmarks::BenchmarkServer& s, const juce::File&)
        {
        server = &s;
        return true;
        },
        [] { server = nullptr; });
}
