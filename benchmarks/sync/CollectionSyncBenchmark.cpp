// Collection sync against the service stand-in and the stand-in database
// server, on the real store:
//  - first sync up: 20 new local collections holding 5,000 waiting sounds in
//    all (250 each), from the first pass to the last handler's end;
//  - first sync down: 20 collections of 250 catalogue sounds each (5,000
//    memberships) fetched by a fresh install (an empty store) in its first
//    pass;
//  - an idle pass once everything is synced: wall time, and the requests it
//    sends (counters "requests" and "treePosts").
// Each iteration builds its fixture first, outside the measured time.
//
// Run: orvanta_bench_CollectionSyncBenchmark [benchmark flags]
// needs orvanta-service built beside the benchmark (or ORVANTA_SERVICE_EXE).

#include "../database/BenchmarkServer.h"

#include "collections/sync/CollectionCache.h"
#include "core/CollectionInfoFields.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "database/store/VeskDatabase.h"
#include "tests/cloud/ServiceStandIn.h"
#include "tests/collections/sync/SyncStoreSetup.h"

#include <benchmark/benchmark.h>

namespace
{
const char* const databaseName = "qfnOrvanta_syncbench";
constexpr int collectionCount = 20;
constexpr int soundsPerCollection = 250;

int serverPort = 0;
orvanta::cloudtest::ServiceStandIn* service = nullptr;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

bool pumpUntil (const std::function<bool()>& done, double timeoutMs)
{
    const auto end = nowMs() + timeoutMs;
    while (! done() && nowMs() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    return done();
}

juce::var emptyObject() { return juce::var (new juce::DynamicObject()); }

void signInFresh()
{
    service->post ("/test/reset", emptyObject());
    service->signIn ("ada");
    VeskAuth::getInstance()->setStatus (VeskAuth::signedIn);
}

std::unique_ptr<VeskDatabase> freshDatabase() { return orvanta::test::connectSyncStore (serverPort, databaseName, "user-ada", true); }

// Sounds of the store that have the array field's first element.
int64_t soundsWith (VeskDatabase& db, const char* arrayField)
{
    auto sounds = db.getConnection().getMainClient()->database (databaseName).collection ("sounds");
    return sounds.countDocuments (driver::DocumentBuilder().openDocument (std::string (arrayField) + ".0").append ("$exists", true).close().build());
}

// Sounds in the "Bench" collections, counted per collection.
int64_t memberships (VeskDatabase& db, CollectionCache& cache)
{
    auto sounds = db.getConnection().getMainClient()->database (databaseName).collection ("sounds");
    int64_t total = 0;
    for (const auto& node : findDescendantWithProperty (cache.getCollectionsTree().tree, CollectionInfoFields::id, "myc"))
        if (node.getProperty (CollectionInfoFields::name).toString().startsWith ("Bench "))
            total += sounds.countDocuments (
                driver::DocumentBuilder().append ("userLib", node.getProperty (CollectionInfoFields::id).toString().toStdString()).build());
    return total;
}

bool pass (CollectionCache& cache)
{
    cache.syncWithCloud();
    return pumpUntil ([&] { return ! cache.isPassPending() && cache.getNumActiveHandlers() == 0 && cache.getNumRetiredHandlers() == 0; }, 120000);
}

// A catalogue sound of the stand-in: 300 in all, in six child libraries.
VeskSound catalogueSound (int n)
{
    static const char* const children[] = { "foley-steps", "foley-doors", "foley-props", "air-city", "air-nature", "air-weather" };
    const juce::String child = children[(n / 50) % 6];
    const auto id = "snd-" + child + "-" + juce::String (n % 50 + 1).paddedLeft ('0', 3);
    VeskSound sound;
    sound.setProperty (SoundFields::soundID, id);
    sound.setProperty (SoundFields::veskUUID, id);
    sound.setProperty (SoundFields::filePath, "Cloud");
    sound.setProperty (SoundFields::libraryId, child.startsWith ("foley") ? "lib-foley" : "lib-air");
    sound.setProperty (SoundFields::collectionId, "lib-" + child);
    return sound;
}

// 20 new collections under "myc" with 250 waiting sounds each: sounds of
// the user's own files, or catalogue sounds (each collection its own 250
// of the 300).
void makeLocalCollections (VeskDatabase& db, CollectionCache& cache, bool catalogue = false)
{
    auto myc = CollectionInfo (findDescendantWithProperty (cache.getCollectionsTree().tree, CollectionInfoFields::id, "myc"));
    int number = 0;
    for (int i = 0; i < collectionCount; ++i)
    {
        auto made = db.createNewUserCollection ("Bench " + juce::String (i), myc, {});
        myc.addChild (made);
        db.moveUserCollection (made, myc, -1);

        juce::Array<VeskSound> sounds;
        for (int s = 0; catalogue && s < soundsPerCollection; ++s)
            sounds.add (catalogueSound (i * 13 + s));
        for (int s = 0; ! catalogue && s < soundsPerCollection; ++s, ++number)
        {
            VeskSound sound;
            sound.setProperty (SoundFields::veskUUID, "bench-" + juce::String (number));
            sound.setProperty (SoundFields::filePath, "/library/bench-" + juce::String (number) + ".wav");
            sound.setProperty (SoundFields::filename, "bench-" + juce::String (number) + ".wav");
            sound.setProperty (SoundFields::description, "A benchmark sound");
            sound.setProperty (SoundFields::durationSeconds, 1.5);
            sounds.add (sound);
        }
        db.addSoundsToCollection (made, sounds, true);
    }
}

// A fresh store signed in to a freshly seeded service, with its cache.
struct Install
{
    Install()
        : db (freshDatabase())
        , client (service->baseUrl())
        , cache (*db, &client)
    {
    }
    ~Install() { db->shutdown(); }

    std::unique_ptr<VeskDatabase> db;
    QfnApiClient client;
    CollectionCache cache;
};

// One timed pass; an error when it did not end or check fails after it.
void timePass (benchmark::State& state, Install& install, const std::function<bool()>& check, const char* error)
{
    const auto start = nowMs();
    const bool done = pass (install.cache);
    state.SetIterationTime ((nowMs() - start) / 1000.0);
    if (! done || ! check())
        state.SkipWithError (error);
}

void firstSyncUp (benchmark::State& state)
{
    for (auto _ : state)
    {
        signInFresh();
        Install install;
        pass (install.cache);
        makeLocalCollections (*install.db, install.cache);
        timePass (
            state, install, [&] { return soundsWith (*install.db, "collectionsToSync") == 0; }, "the sync did not end, or left sounds waiting");
    }
}

void firstSyncDown (benchmark::State& state)
{
    for (auto _ : state)
    {
        signInFresh();
        {
            Install first;
            pass (first.cache);
            makeLocalCollections (*first.db, first.cache, true);
            pass (first.cache);
        }

        Install install;
        timePass (
            state, install, [&] { return memberships (*install.db, install.cache) >= collectionCount * soundsPerCollection; },
            "the sync did not end, or did not bring every sound");
    }
}

void idlePass (benchmark::State& state)
{
    signInFresh();
    Install install;
    auto& cache = install.cache;
    pass (cache);
    makeLocalCollections (*install.db, cache);
    pass (cache);
    pass (cache);

    double requests = 0, treePosts = 0;
    for (auto _ : state)
    {
        const auto before = service->requests().size();
        const auto start = nowMs();
        pass (cache);
        state.SetIterationTime ((nowMs() - start) / 1000.0);

        // The tree post is answered after the pass has ended.
        pumpUntil ([&] { return service->requests().size() >= before + 2; }, 10000);
        const auto all = service->requests();
        requests = (double) (all.size() - before);
        treePosts = 0;
        for (int i = before; i < all.size(); ++i)
            if (all[i]["path"].toString() == "/v1/collection/tree")
                ++treePosts;
    }
    state.counters["requests"] = requests;
    state.counters["treePosts"] = treePosts;
}

BENCHMARK (firstSyncUp)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (firstSyncDown)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (idlePass)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
} // namespace

int main (int argc, char** argv)
{
    return benchmarks::runAgainstServer (
        argc, argv, "sync",
        [] (benchmarks::BenchmarkServer& server, const juce::File&)
        {
        serverPort = server.port;
        service = new orvanta::cloudtest::ServiceStandIn();
        if (! service->isRunning())
        {
            std::fprintf (stderr, "%s\n", service->getError().toRawUTF8());
            return false;
        }
        Options::setValue (OptionKeys::InternalApiHostUrl, service->baseUrl());
        return true;
        },
        []
        {
        delete service;
        service = nullptr;
    });
}
