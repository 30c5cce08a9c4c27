// Collection operations against the stand-in database server:
//  - copying a collection of 20,000 sounds to another owner (the sounds are
//    merged into that owner's documents inside the server);
//  - deleting a tree of 1,000 collections holding 50,000 sounds, until the
//    background clean-up of the sounds has finished;
//  - adding 50,000 sounds to a collection.
// Each iteration builds its fixture first, outside the measured time.
//
// Run: orvanta_bench_CollectionStoreBenchmark [benchmark flags]

#include "BenchmarkServer.h"

#include "core/CollectionInfoFields.h"
#include "core/ResourceUtilities.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverInstance.h"
#include "database/server/DatabaseAccount.h"
#include "database/store/VeskDatabase.h"
#include "platform/process/LaunchedProcess.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
// Every iteration follows the same path: empty the database, store the collections it needs,
// insert the sounds directly through the driver, time one call on the database object, then count
// documents to prove that the call did its work. Fixture, check and shutdown run with the clock
// stopped. A failed check marks the benchmark as an error, so a fast time for unfinished work is
// not reported. The iterations share nothing but the server and its port.
const char* const databaseName = "qfnOrvanta_collectionbench";
const char* const owner = "benchUser";

// Filled in by main's callback once the server answers, before any benchmark calls freshDatabase.
int serverPort = 0;

// A database object on an emptied benchmark database, with its collections, indexes and root.
std::unique_ptr<VeskDatabase> freshDatabase()
{
    auto db = std::make_unique<VeskDatabase>();
    db->getServerProcess().setProductProcessWord ({});
    db->getServerProcess().setExecutable (juce::File());
    auto account = std::make_shared<SettableDatabaseAccount>();
    account->set (owner, DatabaseAccount::signedInBit);
    db->setAccount (account);
    db->openPool (serverPort);
    db->setCurrentDatabase (databaseName);
    db->getStartup().setState (InitState::initStateCompleted);

    auto database = db->getConnection().getMainClient()->database (databaseName);
    // The drop comes first, so the collections, indexes and root below are made anew and nothing
    // from the previous iteration is left when saved jobs are resumed.
    database.drop();
    for (auto* name : { "sounds", "system", "dbOpsQueue" })
        database.createCollection (name);
    // The name is asked of the store itself, so the fixture and the measured calls use the same
    // one.
    database.createCollection (db->userCollectionsMongoName ({}));
    db->ensureSoundsCollectionIndexes (database, "sounds");
    db->createRootCollections();
    db->resumeSavedJobs();
    return db;
}

// Goes past the database object's own methods, so that filling and counting don't depend on the
// code being measured.
driver::Collection soundsOf (VeskDatabase& db) { return db.getConnection().getMainClient()->database (databaseName).collection ("sounds"); }

// Saves a collection with just an id and an owner. The owner need not be the signed-in user: the
// copy benchmark stores its destination under another one.
CollectionInfo storedCollection (VeskDatabase& db, const juce::String& id, const juce::String& userId)
{
    CollectionInfo c;
    c.setUserLibId (id);
    c.setUserId (userId);
    db.saveUserCollection (c, false, true);
    return c;
}

// count sounds; sound i belongs to the collection that collectionOf (i) names (none when empty).
void insertSounds (VeskDatabase& db, int count, const std::function<juce::String (int)>& collectionOf)
{
    auto sounds = soundsOf (db);
    std::vector<driver::Document> docs;
    for (int i = 0; i < count; ++i)
    {
        driver::DocumentBuilder b;
        // The numbering is a contract: BM_AddSoundsToCollection builds its records with the same
        // ids and paths to refer to these documents.
        b.append ("veskUUID", "sound" + std::to_string (i))
            .append ("userId", owner)
            .append ("filePath", "/library/sound" + std::to_string (i) + ".wav")
            .append ("filename", "sound" + std::to_string (i) + ".wav")
            .append ("description", "Heavy wooden door slams shut, take " + std::to_string (i));
        b.openArray ("userLib");
        // With an empty name the array is still written, but without entries.
        if (const auto c = collectionOf (i); c.isNotEmpty())
            b.push (c.toStdString());
        b.close().openArray ("collectionsToSync").close();
        docs.push_back (b.build());
        if (docs.size() == 5000)
        {
            sounds.insertMany (docs);
            docs.clear();
        }
    }
    // Inserts the rest after the last full batch. The counts used here, 20,000 and 50,000, divide
    // evenly by 5,000, and the test then avoids an insert of nothing.
    if (! docs.empty())
        sounds.insertMany (docs);
}

void BM_CopyCollectionToAnotherOwner (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto db = freshDatabase();
        auto source = storedCollection (*db, "source", owner);
        auto destination = storedCollection (*db, "destination", "otherUser");
        insertSounds (*db, 20000, [] (int) { return juce::String ("source"); });
        state.ResumeTiming();

        CollectionInfo copyTree;
        const auto id = db->copyUserCollection (source, destination, copyTree, 0, "Copy", true);

        state.PauseTiming();
        // All fixture sounds belong to the first owner, so each document found for the other one
        // must come from the copy.
        if (id.empty() || soundsOf (*db).countDocuments (driver::DocumentBuilder().append ("userId", "otherUser").build()) != 20000)
            state.SkipWithError ("the copy did not produce 20,000 sounds for the other owner");
        // Stops the database object before it is destroyed and before the next iteration drops the
        // database.
        db->shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_CopyCollectionToAnotherOwner)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

void BM_DeleteTreeWithItsSounds (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto db = freshDatabase();
        auto top = storedCollection (*db, "top", owner);
        // 999 children and the top make 1,000 collections. The tree is saved again below because
        // the first save came before the children were added.
        for (int i = 1; i < 1000; ++i)
        {
            CollectionInfo child;
            child.setUserLibId ("child" + juce::String (i));
            child.setUserId (owner);
            top.addChild (child);
        }
        db->saveUserCollection (top, true, true);
        // Spreads the sounds evenly, 50 to a collection: sounds 0, 1000, 2000 and so on go to the
        // top, sound 1001 to child1.
        insertSounds (*db, 50000, [] (int i) { return i % 1000 == 0 ? juce::String ("top") : "child" + juce::String (i % 1000); });
        state.ResumeTiming();

        const bool deleted = db->deleteUserCollection (top);
        // The call can return while sounds are still being removed in the operations pool, so the
        // measured time runs until the pool is empty, to within about 1 ms.
        while (db->getOperationsPool().getNumJobs() > 0)
            juce::Thread::sleep (1);

        state.PauseTiming();
        // Every sound was in the tree, so none at all may remain.
        if (! deleted || soundsOf (*db).countDocuments() != 0)
            state.SkipWithError ("the tree's sounds were not all deleted");
        db->shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_DeleteTreeWithItsSounds)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();

void BM_AddSoundsToCollection (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto db = freshDatabase();
        auto target = storedCollection (*db, "target", owner);
        // The sounds start in no collection, so each one found in the target afterwards was added
        // by the measured call.
        insertSounds (*db, 50000, [] (int) { return juce::String(); });
        juce::Array<VeskSound> records;
        records.ensureStorageAllocated (50000);
        for (int i = 0; i < 50000; ++i)
        {
            VeskSound s;
            s.tree.setProperty (SoundFields::veskUUID, "sound" + juce::String (i), nullptr);
            s.tree.setProperty (SoundFields::userId, owner, nullptr);
            s.tree.setProperty (SoundFields::filePath, "/library/sound" + juce::String (i) + ".wav", nullptr);
            records.add (s);
        }
        state.ResumeTiming();

        db->addSoundsToCollection (target, records, false);

        state.PauseTiming();
        // Matching a plain value against an array field finds the documents whose array contains
        // it. There is no wait on the pool first, so the call must have written everything by the
        // time it returns.
        if (soundsOf (*db).countDocuments (driver::DocumentBuilder().append ("userLib", "target").build()) != 50000)
            state.SkipWithError ("not every sound was added");
        db->shutdown();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_AddSoundsToCollection)->Unit (benchmark::kMillisecond)->Iterations (3)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    return benchmarks::runAgainstServer (argc, argv, "collection",
                                         [] (benchmarks::BenchmarkServer& s, const juce::File&)
                                         {
        // Only the port is kept; the fixture is built by each iteration, so there is nothing to
        // prepare that could fail. No closing callback is needed, as each iteration shuts down its
        // own database object.
        serverPort = s.port;
        return true;
    });
}
