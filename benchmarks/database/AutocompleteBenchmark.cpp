// Autocomplete answers against the stand-in database server on a store of
// 200,000 sounds with four tokens each: the time from the request to the
// stored suggestions, for a common prefix (its matches end the read early),
// a rarer one and one that matches nothing (the whole store is read).
//
// Run: orvanta_bench_AutocompleteBenchmark [benchmark flags]

#include "BenchmarkServer.h"

#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverInstance.h"
#include "database/server/DatabaseAccount.h"
#include "database/store/VeskDatabase.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
// One store is filled before the benchmarks and then only queried: prepareStore connects a
// database object to the running server, writes the sounds through the driver and checks their
// number. The lookups share that object through the global pointer and send one request at a time.
// The pointer is reset in the closing callback, while the server and the driver are still up.
const char* const databaseName = "qfnOrvanta_autocompletebench";
// Has to be a multiple of 5,000: prepareStore inserts full batches only (40 here), and a remainder
// would fail its count check.
constexpr int soundCount = 200000;

std::unique_ptr<VeskDatabase> database;

bool prepareStore (int port)
{
    database = std::make_unique<VeskDatabase>();
    database->getServerProcess().setProductProcessWord ({});
    database->getServerProcess().setExecutable (juce::File());
    auto account = std::make_shared<SettableDatabaseAccount>();
    account->set ("benchUser", DatabaseAccount::signedInBit);
    database->setAccount (account);
    database->openPool (port);
    database->setCurrentDatabase (databaseName);
    // Set by hand, as no startup sequence is run here.
    database->getStartup().setState (InitState::initStateCompleted);

    auto db = database->getConnection().getMainClient()->database (databaseName);
    // Removes what an earlier run may have left, which would upset the final count.
    db.drop();
    auto sounds = db.collection ("sounds");
    const char* const words[] = { "door", "slam", "wind", "metal", "impact", "crowd", "engine", "water", "glass", "footstep" };
    // A fixed seed gives the same tokens in every run, so timings can be compared.
    juce::Random random (7);
    std::vector<driver::Document> docs;
    for (int i = 0; i < soundCount; ++i)
    {
        driver::DocumentBuilder b;
        b.append ("veskUUID", "bench-" + std::to_string (i)).append ("userId", "benchUser").openArray ("searchableTokens");
        // Words with a number from 0 to 49, such as door17: 500 different tokens in all. The
        // fourth token below is unique to its sound.
        for (int t = 0; t < 3; ++t)
            b.push (std::string (words[random.nextInt (10)]) + std::to_string (random.nextInt (50)));
        b.push ("take" + std::to_string (i));
        b.close();
        docs.push_back (b.build());
        if (docs.size() == 5000)
        {
            sounds.insertMany (docs);
            docs.clear();
        }
    }
    return sounds.countDocuments() == soundCount;
}

void lookUp (benchmark::State& state, const char* prefix)
{
    int suggestions = 0;
    for (auto _ : state)
    {
        database->requestAutocomplete (prefix);
        // The message loop has to run during the wait; testing once per 1 ms slice also limits how
        // fine the timings are.
        while (database->getAutocomplete().isBusy())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        suggestions = database->getAutocompleteResults().size();
    }
    state.counters["suggestions"] = suggestions;
}

void BM_AutocompleteCommonPrefix (benchmark::State& state) { lookUp (state, "do"); }
// As a prefix this covers 111 tokens: take1999 itself, take19990 to take19999 and take199900 to
// take199999.
void BM_AutocompleteRarePrefix (benchmark::State& state) { lookUp (state, "take1999"); }
// No token starts with zz, so nothing matches whether the rest is read literally or as a pattern.
void BM_AutocompleteNoMatch (benchmark::State& state) { lookUp (state, "zz(.*)+"); }
// Real time, because the work is done in the server process and would not show in this thread's
// CPU time.
BENCHMARK (BM_AutocompleteCommonPrefix)->Unit (benchmark::kMillisecond)->Iterations (20)->UseRealTime();
BENCHMARK (BM_AutocompleteRarePrefix)->Unit (benchmark::kMillisecond)->Iterations (20)->UseRealTime();
BENCHMARK (BM_AutocompleteNoMatch)->Unit (benchmark::kMillisecond)->Iterations (20)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    return benchmarks::runAgainstServer (
        argc, argv, "autocomplete", [] (benchmarks::BenchmarkServer& s, const juce::File&) { return prepareStore (s.port); }, [] { database.reset(); });
}
