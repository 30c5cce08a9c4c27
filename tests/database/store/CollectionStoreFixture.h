/*
 * Gives store tests a database object that talks to a real test server without going through the
 * start-up sequence. SetUp starts the server, signs the user in, connects to a database with a
 * fixed name, creates what the store expects there and then resumes the saved jobs. Tests call the
 * object's methods and check the outcome through separate collection handles on the same client.
 * Work done in the background has to be waited for with waitForJobs before the collections are
 * read.
 */
#pragma once

// A database object connected to a test server, signed in as "user1", with
// the store's collections, indexes and root collection in place and the job
// manager running.

#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/MongodTestServer.h"
#include "database/server/DatabaseTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
inline const juce::String collectionTestDatabase { "qfnOrvanta_collections" };

// Prepares the current database of a connected object for the collection store.
inline void prepareCollectionStore (VeskDatabase& db)
{
    // The object must be connected and signed in already: the client comes from its connection,
    // and the name of the user's collection depends on the account. The collections are created
    // before the indexes and root documents that go into them.
    auto database = db.getConnection().getMainClient()->database (collectionTestDatabase.toStdString());
    for (auto* name : { "sounds", "system", "dbOpsQueue", "misc" })
        database.createCollection (name);
    database.createCollection (db.userCollectionsMongoName ({}));
    db.ensureSoundsCollectionIndexes (database, "sounds");
    db.createRootCollections();
}

// The ids of a document's string array.
inline juce::StringArray stringsOf (const driver::Document& d, std::string_view key)
{
    juce::StringArray out;
    // An element that is not a string becomes a marker text, so it shows up in a comparison
    // instead of being left out.
    for (auto& e : d[key].getArrayElements())
        out.add (juce::String (e.asStringOr ("<not a string>")));
    return out;
}

// Base of the store tests. When the server cannot start, SetUp skips and db stays null, so a
// derived SetUp has to check IsSkipped before using it.
class CollectionStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driverForTests();
        VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
        if (! server.start())
            GTEST_SKIP() << server.getSkipReason();
        db = std::make_unique<VeskDatabase>();
        // The executable path does not exist, so the object has no server of its own to launch and
        // depends on the test server.
        DatabaseTestEnvironment::configure (*db, testHome().getChildFile ("nowhere/mongod"), 1);
        DatabaseTestEnvironment::signIn (*db, "user1");
        DatabaseTestEnvironment::connect (*db, server.getPort(), collectionTestDatabase);
        prepareCollectionStore (*db);
        // This comes last because the queue collection must exist before saved jobs can be read
        // from it.
        db->resumeSavedJobs();
    }

    // Handles are made anew for each call from the main client, so they are valid only while the
    // object is connected.
    driver::Database current() { return db->getConnection().getMainClient()->database (collectionTestDatabase.toStdString()); }
    driver::Collection userStore() { return current().collection (db->userCollectionsMongoName ({})); }
    driver::Collection systemStore() { return current().collection ("system"); }
    driver::Collection sounds() { return current().collection ("sounds"); }
    driver::Collection queue() { return current().collection ("dbOpsQueue"); }

    std::optional<driver::Document> userDoc (const juce::String& id)
    {
        return userStore().findOne (driver::DocumentBuilder().append ("userLibId", id.toStdString()).build());
    }

    // Inserts sound documents "<prefix><i>" of the owner, members of the given collections.
    void insertSounds (const juce::String& prefix, int count, const juce::StringArray& userLib, const juce::StringArray& toSync = {},
                       const juce::String& owner = "user1")
    {
        std::vector<driver::Document> docs;
        for (int i = 0; i < count; ++i)
        {
            driver::DocumentBuilder b;
            b.append ("veskUUID", (prefix + juce::String (i)).toStdString())
                .append ("userId", owner.toStdString())
                .append ("filePath", ("/s/" + prefix + juce::String (i) + ".wav").toStdString())
                .append ("filename", (prefix + juce::String (i) + ".wav").toStdString());
            // An empty list is written as an empty array, so both fields are present in every
            // document.
            b.openArray ("userLib");
            for (auto& c : userLib)
                b.push (c.toStdString());
            b.close().openArray ("collectionsToSync");
            for (auto& c : toSync)
                b.push (c.toStdString());
            b.close();
            docs.push_back (b.build());
            // Documents go out in batches of 5000: 12000 sounds make two full batches and a last
            // one of 2000. For an exact multiple, or a count of 0, nothing is left and the final
            // insert is left out.
            if (docs.size() == 5000)
            {
                sounds().insertMany (docs);
                docs.clear();
            }
        }
        if (! docs.empty())
            sounds().insertMany (docs);
    }

    int64_t soundsIn (const juce::String& collectionId)
    {
        // MongoDB matches a single value against an array field when the array contains it, so
        // this counts the sounds that are members of the collection.
        return sounds().countDocuments (driver::DocumentBuilder().append ("userLib", collectionId.toStdString()).build());
    }

    // Waits until the operations pool is idle and the queue collection is empty.
    bool waitForJobs (int timeoutMs = 60000)
    {
        // Both conditions are needed, since a job can be saved in the queue without being in the
        // pool yet. Returns false when the time runs out.
        return pumpUntil ([this] { return db->getOperationsPool().getNumJobs() == 0 && queue().countDocuments() == 0; }, timeoutMs);
    }

    // A collection made under the root and placed under parent.
    CollectionInfo makeUnder (CollectionInfo& parent, const juce::String& name)
    {
        auto made = db->createNewUserCollection (name, parent, {});
        EXPECT_TRUE (made.isValid());
        // The caller's parent object is changed as well, so it already lists the new child when
        // the move is made.
        parent.addChild (made);
        db->moveUserCollection (made, parent, -1);
        return made;
    }

    // Members are destroyed in reverse order, so the database object goes first while its server
    // is still there.
    MongodTestServer server;
    std::unique_ptr<VeskDatabase> db;
};
} // namespace orvanta::test
