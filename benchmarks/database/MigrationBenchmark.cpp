// Migration 12 over 200,000 sounds without searchable text, and the
// collection tree repair of a store with 5,000 collections, on the stand-in
// database server. Fixtures are built before each timed run.
//
// Run: orvanta_bench_MigrationBenchmark [benchmark flags]

#include "BenchmarkServer.h"

#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/Database.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverInstance.h"
#include "database/server/CollectionTreeRepair.h"
#include "database/server/VeskDatabaseUpdater.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
// Filled in by the first callback in main and reset to null by the last one. makeClient reads the
// port through it without a null check, so it has to be set before a benchmark body runs.
benchmarks::BenchmarkServer* server = nullptr;

std::unique_ptr<driver::Client> makeClient()
{
    // Server selection gives up after 5 seconds, but the socket timeout is ten minutes, so that
    // one long server operation of a migration is not cut off as a failure.
    return std::make_unique<driver::Client> ("mongodb://127.0.0.1:" + std::to_string (server->port) + "/?serverSelectionTimeoutMS=5000&socketTimeoutMS=600000");
}

void BM_Migration12 (benchmark::State& state)
{
    auto client = makeClient();
    const int count = (int) state.range (0);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto sounds = client->database ("migbench").collection ("sounds");
        // Each iteration starts from unmigrated documents; without the drop, sounds that an
        // earlier iteration had already converted would stay in the collection.
        sounds.drop();
        std::vector<driver::Document> batch;
        for (int i = 0; i < count; ++i)
        {
            batch.push_back (driver::DocumentBuilder()
                                 .append ("filename", "Door_Slam-" + std::to_string (i) + ".wav")
                                 .append ("artist", " Foley ")
                                 .append ("category", "DOORS")
                                 .append ("keywords", "wood heavy")
                                 .build());
            // For 200,000 sounds this makes 40 full batches and leaves nothing over; 12,000 would
            // make two, with 2,000 left for the insert after the loop.
            if (batch.size() == 5000)
            {
                sounds.insertMany (batch);
                batch.clear();
            }
        }
        if (! batch.empty())
            sounds.insertMany (batch);
        // The updater gets a raw pointer, so the client must outlive it. It is built while the
        // timer is paused, which leaves only the migration call in the measured time.
        VeskDatabaseUpdater updater (nullptr, { "migbench" }, client.get(), "sounds", "misc", "system", "");
        state.ResumeTiming();
        if (! updater.updateToVersion12 ("migbench"))
            state.SkipWithError ("migration 12 failed");
    }
    state.SetItemsProcessed (state.iterations() * count);
}

void BM_TreeRepair (benchmark::State& state)
{
    auto client = makeClient();
    const int count = (int) state.range (0);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto db = client->database ("repairbench");
        auto store = db.collection ("system");
        // The repair changes the store, so the damaged tree is rebuilt for every iteration.
        store.drop();
        std::vector<driver::Document> docs;
        // Ten children per collection, every tenth collection an orphan, one
        // missing child per hundred, one duplicate per fifty.
        for (int i = 0; i < count; ++i)
        {
            driver::DocumentBuilder b;
            b.append ("userLibId", "c" + std::to_string (i)).openArray ("children");
            for (int k = 1; k <= 10; ++k)
            {
                // Collection i names i * 10 + 1 onwards: c0 lists c1 to c9, c1 lists c11 to c19.
                // With 5,000 collections, c500 and later list no existing child, as their first
                // would be c5001.
                const int child = i * 10 + k;
                // Leaving out multiples of ten gives a parent at most nine real children and makes
                // c10, c20 and so on orphans. c0 is not listed either, because child numbers start
                // at 1.
                if (child < count && child % 10 != 0)
                    b.push ("c" + std::to_string (child));
            }
            // A reference to an id that no document carries, such as "missing100" in c100.
            if (i % 100 == 0)
                b.push ("missing" + std::to_string (i));
            docs.push_back (b.close().build());
            // The second document repeats the id but has no children array. 5,000 collections get
            // 100 of these, so with "syc" the store holds 5,101 documents.
            if (i % 50 == 0)
                docs.push_back (driver::DocumentBuilder().append ("userLibId", "c" + std::to_string (i)).build());
        }
        docs.push_back (driver::DocumentBuilder().append ("userLibId", "syc").build());
        store.insertMany (docs);
        state.ResumeTiming();
        if (! CollectionTreeRepair::adoptOrphanedCollections (db, "system", "syc", {}))
            state.SkipWithError ("repair failed");
    }
    state.SetItemsProcessed (state.iterations() * count);
}

// Wall time is used because the client spends much of the run waiting on a socket, which its own
// CPU time would not show.
BENCHMARK (BM_Migration12)->Arg (200000)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
BENCHMARK (BM_TreeRepair)->Arg (5000)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    return benchmarks::runAgainstServer (
        argc, argv, "migration",
        [] (benchmarks::BenchmarkServer& s, const juce::File&)
        {
        server = &s;
        return true;
        },
        [] { server = nullptr; });
}
