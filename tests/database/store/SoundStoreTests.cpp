// Sound documents on a test server: the upsert queue, lookups, one-field
// updates, field resets and the sound count.

#include "core/SoundFieldInfo.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/MongodTestServer.h"
#include "database/server/DatabaseTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using orvanta::test::DatabaseTestEnvironment;
using orvanta::test::MongodTestServer;

namespace
{
// updateSoundMetadata takes a column id instead of a field name, so tests look the id up in the
// schema. A field that is not in the schema gives -1.
int columnOf (const juce::Identifier& field)
{
    for (auto& info : getSoundFieldSchema())
        if (info.field == field)
            return info.columnId;
    return -1;
}

// The index goes into the id, the path and the file name, so two sounds with different indexes
// match neither each other's id nor path in the upsert filter. The same index gives the same sound
// again.
VeskSound makeSound (int i, const juce::String& user = "user1")
{
    VeskSound s;
    auto& t = s.tree;
    t.setProperty (SoundFields::veskUUID, "uuid-" + juce::String (i), nullptr);
    t.setProperty (SoundFields::userId, user, nullptr);
    t.setProperty (SoundFields::filePath, "/sounds/file" + juce::String (i) + ".wav", nullptr);
    t.setProperty (SoundFields::filename, "file" + juce::String (i) + ".wav", nullptr);
    t.setProperty (SoundFields::description, "Door slam " + juce::String (i), nullptr);
    t.setProperty (SoundFields::sampleRate, 48000, nullptr);
    return s;
}

// Each test gets its own server and a signed-in, connected database with an indexed, empty sounds
// collection. Tests write through the store and check the result by reading the collection
// directly.
class SoundStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orvanta::test::driverForTests();
        VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
        // GTEST_SKIP leaves SetUp at once and the test body does not run, so db may stay null
        // here.
        if (! server.start())
            GTEST_SKIP() << server.getSkipReason();
        db = std::make_unique<VeskDatabase>();
        DatabaseTestEnvironment::configure (*db, orvanta::test::testHome().getChildFile ("nowhere/mongod"), 1);
        // The signed-in user decides which documents the lookups, the field reset and the cloud
        // stub branch of the upsert filter apply to.
        DatabaseTestEnvironment::signIn (*db, "user1");
        DatabaseTestEnvironment::connect (*db, server.getPort(), "qfnOrvanta_store");
        auto database = db->getConnection().getMainClient()->database ("qfnOrvanta_store");
        database.createCollection ("sounds");
        // A fatal failure in SetUp also keeps the test body from running, so no test works on a
        // collection without its indexes.
        ASSERT_TRUE (db->ensureSoundsCollectionIndexes (database, "sounds"));
    }

    // Reads through the main client of db, so it sees what the server has stored and not what is
    // still queued. It needs a finished SetUp.
    driver::Collection sounds() { return db->getConnection().getMainClient()->database ("qfnOrvanta_store").collection ("sounds"); }

    // File names become unique, and another owner's sound has this one: a
    // record of ours with it is refused by the server.
    void takeFilename (const std::string& filename)
    {
        // The server refuses to build a unique index over duplicates, so this has to come before
        // any sounds with equal file names are stored.
        sounds().createIndex (driver::DocumentBuilder().append ("filename", 1).build(), driver::DocumentBuilder().append ("unique", true).build());
        sounds().insertOne (driver::DocumentBuilder()
                                .append ("veskUUID", "other")
                                .append ("userId", "other")
                                .append ("filePath", "/other.wav")
                                .append ("filename", filename)
                                .build());
    }

    // Members are destroyed in reverse order, so db goes first and its connection closes while the
    // server still exists. Keep the server declared above it.
    MongodTestServer server;
    std::unique_ptr<VeskDatabase> db;
};
} // namespace

TEST_F (SoundStoreTest, FlushingAnEmptyQueueDoesNothing)
{
    // Comparing the whole log before and after shows that an empty flush does not even write a
    // line.
    const auto before = DatabaseTestEnvironment::readLog();
    EXPECT_TRUE (db->flushQueuedSounds());
    EXPECT_EQ (DatabaseTestEnvironment::readLog(), before);
}

TEST_F (SoundStoreTest, TheQueueFlushesAtTheTenThousandAndFirstRecord)
{
    // Ten thousand records fill the queue without a flush: nothing has reached the server yet.
    for (int i = 0; i < 10000; ++i)
        db->queueSoundForFlush (makeSound (i));
    EXPECT_EQ (db->getSounds().getQueuedSoundCount(), 10000);
    EXPECT_EQ (sounds().countDocuments(), 0);

    // This record goes over the limit and is part of the flush it sets off, so 10001 documents are
    // stored and the queue ends empty.
    db->queueSoundForFlush (makeSound (10000));
    EXPECT_EQ (db->getSounds().getQueuedSoundCount(), 0);
    EXPECT_EQ (sounds().countDocuments(), 10001);
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Successfully flushed queued docs to Mongo: 10001"));
}

TEST_F (SoundStoreTest, ARescannedFileUpdatesItsDocument)
{
    db->queueSoundForFlush (makeSound (1));
    ASSERT_TRUE (db->flushQueuedSounds());

    // Same owner and file, a new id (the file was scanned again).
    auto again = makeSound (1);
    // With a new id the first branch of the filter no longer matches. The document is found by
    // owner and path, and its veskUUID is then replaced.
    again.tree.setProperty (SoundFields::veskUUID, "uuid-new", nullptr);
    again.tree.setProperty (SoundFields::description, "Changed", nullptr);
    again.tree.setProperty (SoundFields::userLib, juce::Array<juce::var> { "c1" }, nullptr);
    db->queueSoundForFlush (again);
    ASSERT_TRUE (db->flushQueuedSounds());

    ASSERT_EQ (sounds().countDocuments(), 1);
    auto doc = sounds().findOne ({});
    EXPECT_EQ ((*doc)["description"].getString(), "Changed");
    EXPECT_EQ ((*doc)["veskUUID"].getString(), "uuid-new");
    // The first write had no userLib, so $addToSet creates the array on this second one.
    EXPECT_EQ ((*doc)["userLib"].getArrayElements().size(), 1u);

    // A cloud stub of the signed-in user is taken over by the sound.
    sounds().insertOne (driver::DocumentBuilder().append ("veskUUID", "cloud-1").append ("userId", "user1").append ("filePath", "CloudCache").build());
    // The record's owner is not the signed-in user, so neither owner branch matches. The stub is
    // found by its id, the signed-in user1 and the path "CloudCache".
    auto cloud = makeSound (2, "otherOwner");
    cloud.tree.setProperty (SoundFields::veskUUID, "cloud-1", nullptr);
    db->queueSoundForFlush (cloud);
    ASSERT_TRUE (db->flushQueuedSounds());
    // Still two documents: the stub became the sound, and its path was overwritten by the real
    // one.
    EXPECT_EQ (sounds().countDocuments(), 2);
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("filePath", "CloudCache").build()), 0);
}

// A record counts as incomplete when the id or path property is absent. An empty text is still a
// present property, so emptyId is stored along with sound 4.
TEST_F (SoundStoreTest, RecordsWithoutIdOrPathAreRefusedAndTheRestIsStored)
{
    auto noPath = makeSound (1);
    noPath.tree.removeProperty (SoundFields::filePath, nullptr);
    auto noId = makeSound (2);
    noId.tree.removeProperty (SoundFields::veskUUID, nullptr);
    auto emptyId = makeSound (3);
    emptyId.tree.setProperty (SoundFields::veskUUID, "", nullptr);

    for (auto* s : { &noPath, &noId, &emptyId })
        db->queueSoundForFlush (*s);
    db->queueSoundForFlush (makeSound (4));
    // Records refused for a missing property do not make the flush of the queue fail, so true is
    // expected even though two were left out.
    EXPECT_TRUE (db->flushQueuedSounds());

    EXPECT_EQ (sounds().countDocuments(), 2); // the empty id counts as present
    juce::StringArray lines;
    lines.addLines (DatabaseTestEnvironment::readLog());
    int refusals = 0;
    for (auto& line : lines)
        refusals += line.contains ("Attempting to flush a record missing either uuid or filepath.") ? 1 : 0;
    // One line for noPath and one for noId.
    EXPECT_EQ (refusals, 2);
    EXPECT_EQ (db->getSounds().getQueuedSoundCount(), 0);

    // Only refused records: nothing is sent, the queue is still emptied.
    db->queueSoundForFlush (noPath);
    EXPECT_TRUE (db->flushQueuedSounds());
    EXPECT_EQ (db->getSounds().getQueuedSoundCount(), 0);
}

TEST_F (SoundStoreTest, OneFailingRecordDoesNotDropTheRestOfTheFlush)
{
    // A record the server refuses: it would break a unique index.
    takeFilename ("taken.wav");
    // The id and path of this record are fine, so it passes the store's own check and fails at the
    // server, on the file name that takeFilename gave to another document.
    auto bad = makeSound (6);
    bad.tree.setProperty (SoundFields::filename, "taken.wav", nullptr);

    for (int i = 0; i < 5; ++i)
        db->queueSoundForFlush (makeSound (100 + i));
    // The failing record sits in the middle, with five before it and five after. A bulk write that
    // stopped at the first error would lose the last five.
    db->queueSoundForFlush (bad);
    for (int i = 5; i < 10; ++i)
        db->queueSoundForFlush (makeSound (100 + i));

    EXPECT_FALSE (db->flushQueuedSounds());
    EXPECT_EQ (db->getSounds().getLastFlushFailureCount(), 1);
    // The pattern matches uuid-100 to uuid-109 but neither uuid-6 nor the id "other".
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().openDocument ("veskUUID").append ("$regex", "^uuid-1").close().build()), 10);
    const auto log = DatabaseTestEnvironment::readLog();
    EXPECT_TRUE (log.contains ("Failed to store record (veskUUID: uuid-6, filePath: /sounds/file6.wav)"));
    EXPECT_TRUE (log.contains ("1 of 11 queued docs could not be stored."));
}

// A record larger than the server's largest document would have the whole
// bulk write refused: it is left out alone, named to the caller, and the
// records around it are stored, through the queue and through a taken batch.
TEST_F (SoundStoreTest, ARecordTooLargeToStoreIsRefusedAloneAndTheRestStored)
{
    // MongoDB limits a document to 16 MB, so 17 MB in a single field is over it whatever else the
    // record holds.
    const juce::String huge (juce::String::repeatedString ("x", 17 * 1024 * 1024));
    // Makes four records numbered from first, the third of them too large: uuid-2 for batch (0)
    // and uuid-12 for batch (10).
    const auto batch = [&] (int first)
    {
        juce::Array<VeskSound> records;
        for (int i = first; i < first + 4; ++i)
        {
            auto s = makeSound (i);
            if (i == first + 2)
                s.tree.setProperty (SoundFields::iXML, huge, nullptr);
            records.add (s);
        }
        return records;
    };

    for (auto& s : batch (0))
        db->queueSoundForFlush (s);
    EXPECT_FALSE (db->flushQueuedSounds());
    EXPECT_EQ (db->getSounds().getLastFlushFailureCount(), 1);
    EXPECT_EQ (sounds().countDocuments(), 3);
    EXPECT_FALSE (sounds().findOne (driver::DocumentBuilder().append ("veskUUID", "uuid-2").build()));
    const auto log = DatabaseTestEnvironment::readLog();
    EXPECT_TRUE (log.contains ("Refused a record too large to store (veskUUID: uuid-2, filePath: /sounds/file2.wav)"));
    EXPECT_TRUE (log.contains ("1 of 4 queued docs could not be stored."));

    std::vector<SoundStore::RefusedRecord> refused;
    // The second batch uses new ids and paths, so its three good records are added to the three
    // already stored.
    EXPECT_FALSE (db->getSounds().flushTakenSounds (batch (10), &refused));
    EXPECT_EQ (sounds().countDocuments(), 6);
    ASSERT_EQ (refused.size(), 1u);
    // The index is the place in the batch that was passed in, counted from 0, and not the number
    // in the id.
    EXPECT_EQ (refused[0].index, 2);
    EXPECT_EQ (refused[0].veskUUID, "uuid-12");
    EXPECT_EQ (refused[0].filePath, "/sounds/file12.wav");
    EXPECT_TRUE (refused[0].reason.isNotEmpty());
}

// A record the server refuses, and one without a path, are named to the
// caller of a taken batch by their place in it.
TEST_F (SoundStoreTest, ATakenBatchNamesEveryRecordItDidNotStore)
{
    takeFilename ("taken.wav");
    juce::Array<VeskSound> records;
    for (int i = 0; i < 5; ++i)
        records.add (makeSound (i));
    // Two different refusals in one batch: this record breaks the unique index on the server,
    // while the one at place 3 lacks a property the store itself requires.
    records.getReference (1).tree.setProperty (SoundFields::filename, "taken.wav", nullptr);
    records.getReference (3).tree.removeProperty (SoundFields::filePath, nullptr);

    std::vector<SoundStore::RefusedRecord> refused;
    // Unlike the flush of the queue, the caller gets a list of what was left out, and here the
    // record without a path is in it.
    EXPECT_FALSE (db->getSounds().flushTakenSounds (records, &refused));
    std::vector<int> places;
    for (auto& r : refused)
        places.push_back (r.index);
    // The two kinds of refusal may be reported in either order, so the places are sorted before
    // they are compared.
    std::sort (places.begin(), places.end());
    EXPECT_EQ (places, (std::vector<int> { 1, 3 }));
    // Counting by owner leaves out the document that takeFilename inserted under "other".
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("userId", "user1").build()), 3);
}

// A record without a path names no file: it is stored as a sound of its own
// and does not take over another of the owner's sounds that has none either.
TEST_F (SoundStoreTest, ARecordWithAnEmptyPathMatchesNoOtherSoundByPath)
{
    // Same owner and same empty path as the record stored below. If the path branch of the filter
    // were used for empty paths, this document would be overwritten.
    sounds().insertOne (
        driver::DocumentBuilder().append ("veskUUID", "older").append ("userId", "user1").append ("filePath", "").append ("description", "kept").build());
    auto pathless = makeSound (1);
    pathless.tree.setProperty (SoundFields::filePath, "", nullptr);
    db->queueSoundForFlush (pathless);
    ASSERT_TRUE (db->flushQueuedSounds());

    EXPECT_EQ (sounds().countDocuments(), 2);
    const auto older = sounds().findOne (driver::DocumentBuilder().append ("veskUUID", "older").build());
    ASSERT_TRUE (older);
    EXPECT_EQ ((*older)["description"].getString(), "kept");

    // Written again, the record finds its own document by its id.
    db->queueSoundForFlush (pathless);
    // The path cannot identify the record this time either, so the owner and id have to match.
    // Otherwise a third document would appear.
    ASSERT_TRUE (db->flushQueuedSounds());
    EXPECT_EQ (sounds().countDocuments(), 2);
}

// A flush of several thousand records is written in chunks, two of them in
// flight at once: a sound queued twice still ends as its later record, and a
// refused record is still named rightly, whichever chunk it is in.
TEST_F (SoundStoreTest, AFlushOfManyChunksKeepsTheOrderOfEachSoundsRecords)
{
    // The unique index has to exist before the flush, since the two refusals below depend on it.
    takeFilename ("taken.wav");
    constexpr int count = 6000;
    const auto withDescription = [] (int i, const juce::String& text)
    {
        auto s = makeSound (i);
        s.tree.setProperty (SoundFields::description, text, nullptr);
        return s;
    };
    // Sounds 0-99 come again at the end, sounds 1000-1099 again 2,000
    // records later, each time in a chunk after their first; two records
    // in different chunks are refused.
    for (int i = 0; i < count; ++i)
    {
        // Every sound is queued once as "first". The later copies say "again", so the stored
        // description tells which of the two writes came last.
        auto s = withDescription (i, "first");
        if (i == 700 || i == 4500)
            s.tree.setProperty (SoundFields::filename, "taken.wav", nullptr);
        db->queueSoundForFlush (s);
        // At i = 3000 sound 1000 is queued again, at i = 3099 sound 1099. The repeat follows its
        // first record by about 2,000 places.
        if (i >= 3000 && i < 3100)
            db->queueSoundForFlush (withDescription (i - 2000, "again"));
    }
    // These repeats come after the 6,000 first records and the 100 repeats in between, so sounds 0
    // to 99 have the greatest distance between their two writes.
    for (int i = 0; i < 100; ++i)
        db->queueSoundForFlush (withDescription (i, "again"));

    EXPECT_FALSE (db->flushQueuedSounds());
    // Sounds 700 and 4500 lie outside both repeated ranges, so each is refused exactly once.
    EXPECT_EQ (db->getSounds().getLastFlushFailureCount(), 2);
    const auto log = DatabaseTestEnvironment::readLog();
    for (int refused : { 700, 4500 })
        EXPECT_TRUE (
            log.contains ("Failed to store record (veskUUID: uuid-" + juce::String (refused) + ", filePath: /sounds/file" + juce::String (refused) + ".wav)"))
            << refused;
    // 6,000 first records plus two times 100 repeats make 6,200.
    EXPECT_TRUE (log.contains ("2 of 6200 queued docs could not be stored."));

    // 6,000 sounds less the two refused ones, plus the document from takeFilename, make 5,999. The
    // repeats add none, as they update their sound.
    EXPECT_EQ (sounds().countDocuments(), count - 2 + 1);
    // 100 sounds from each repeated range. A smaller number would mean that a "first" had
    // overwritten a later "again".
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("description", "again").build()), 200);
    // The first and last sound of each repeated range.
    for (int i : { 0, 99, 1000, 1099 })
    {
        auto doc = sounds().findOne (driver::DocumentBuilder().append ("veskUUID", ("uuid-" + juce::String (i)).toStdString()).build());
        ASSERT_TRUE (doc.has_value()) << i;
        EXPECT_EQ ((*doc)["description"].getString(), "again") << i;
    }
}

// A scan flushes from its own thread while the message thread goes on using the database. Each
// side needs a client of its own, because a MongoDB client must not be used by two threads at
// once.
TEST_F (SoundStoreTest, FlushingFromAnotherThreadUsesItsOwnClient)
{
    std::thread scanner (
        [this]
        {
        for (int i = 0; i < 50; ++i)
            db->queueSoundForFlush (makeSound (i));
        EXPECT_TRUE (db->flushToDatabase (db->getDatabaseName()));
    });
    // The message thread keeps using mainClient meanwhile.
    for (int i = 0; i < 20; ++i)
        db->updateSoundCount();
    // Joining first makes sure the 50 records are written before they are counted. A std::thread
    // that is still joinable when destroyed would also end the program.
    scanner.join();
    EXPECT_EQ (sounds().countDocuments(), 50);
}

TEST_F (SoundStoreTest, WithoutAClientTheQueueStays)
{
    // A database of its own that is never connected, so it has no client to write or look up with.
    VeskDatabase offline;
    offline.getServerProcess().setProductProcessWord ({});
    offline.getServerProcess().setExecutable (orvanta::test::testHome().getChildFile ("nowhere/mongod"));
    offline.queueSoundForFlush (makeSound (1));
    // The flush reports failure and leaves the record queued, so a later flush can still store it.
    EXPECT_FALSE (offline.flushQueuedSounds());
    EXPECT_EQ (offline.getSounds().getQueuedSoundCount(), 1);
    const auto lookup = offline.findUserDocumentById ("uuid-1", {});
    EXPECT_TRUE (lookup.getRecord().tree.getNumProperties() == 0);
    EXPECT_TRUE (lookup.hasFailed()); // not asked: told apart from "not found"
}

// The lookup by id covers the sounds of the signed-in user and of "system" but not those of other
// users, and a collection id narrows it further. The lookup by id or path has no such limit on the
// owner.
TEST_F (SoundStoreTest, LookupsByIdAndPath)
{
    auto inCollection = makeSound (1);
    inCollection.tree.setProperty (SoundFields::userLib, juce::Array<juce::var> { "col1" }, nullptr);
    db->queueSoundForFlush (inCollection);
    db->queueSoundForFlush (makeSound (2, "system"));
    db->queueSoundForFlush (makeSound (3, "stranger"));
    ASSERT_TRUE (db->flushQueuedSounds());

    struct Case
    {
        const char* id;
        const char* collection;
        bool found;
    };
    // An empty collection means no restriction. uuid-1 is in col1, so asking for it in col2 finds
    // nothing, and uuid-3 exists but belongs to a stranger.
    for (auto c : { Case { "uuid-1", "", true }, Case { "uuid-1", "col1", true }, Case { "uuid-1", "col2", false }, Case { "uuid-2", "", true },
                    Case { "uuid-3", "", false }, Case { "nope", "", false } })
    {
        const auto lookup = db->findUserDocumentById (c.id, c.collection);
        const auto& s = lookup.getRecord();
        EXPECT_EQ (s.tree.getNumProperties() > 0, c.found) << c.id << " " << c.collection;
        // The outcome is checked besides the record, since an empty record alone could also mean
        // that the lookup failed.
        EXPECT_EQ (lookup.getOutcome(), c.found ? LookupResult<VeskSound>::Outcome::found : LookupResult<VeskSound>::Outcome::notFound) << c.id;
        if (c.found)
        {
            EXPECT_EQ (s.tree.getProperty (SoundFields::veskUUID).toString(), c.id);
        }
    }

    EXPECT_EQ (db->findSoundByUuidOrPath ("uuid-3", {}).tree.getProperty (SoundFields::userId).toString(), "stranger");
    // The id matches nothing, so the path is tried next and finds sound 2, which belongs to
    // "system".
    EXPECT_EQ (db->findSoundByUuidOrPath ("nope", "/sounds/file2.wav").tree.getProperty (SoundFields::veskUUID).toString(), "uuid-2");
    // Two empty arguments give an empty record instead of whichever sound comes first.
    EXPECT_EQ (db->findSoundByUuidOrPath ({}, {}).tree.getNumProperties(), 0);
    EXPECT_EQ (db->findSoundByUuidOrPath ("nope", "/nope").tree.getNumProperties(), 0);
}

TEST_F (SoundStoreTest, OneFieldUpdatesAndTheirNotification)
{
    db->queueSoundForFlush (makeSound (1));
    ASSERT_TRUE (db->flushQueuedSounds());
    auto sound = db->findUserDocumentById ("uuid-1", {}).getRecord();

    // Counts the notifications that arrive. JUCE delivers change messages later on the message
    // loop and may merge several into one, so the count is read only after pending messages were
    // delivered.
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    db->getMetadataUpdated().addChangeListener (&counter);

    // An edit changes more than its own field: the lower-cased copy, the search text and the
    // tokens are written in the same step, so searches find the new text. With false as the last
    // argument the sound is also marked dirty.
    db->updateSoundMetadata (sound, columnOf (SoundFields::description), "New Text", false);
    auto doc = sounds().findOne ({});
    EXPECT_EQ ((*doc)["description"].getString(), "New Text");
    EXPECT_EQ ((*doc)["description_normalized"].getString(), "new text");
    // The flag is stored as the text "1", while the record in memory is read as a number below.
    EXPECT_EQ ((*doc)["dirty"].getString(), "1");
    EXPECT_TRUE ((*doc)["searchable"].isString());
    EXPECT_TRUE ((*doc)["searchableTokens"].isArray());
    EXPECT_EQ ((int) sound.tree.getProperty (SoundFields::dirty), 1);

    // Clearing the dirty flag leaves the field itself out of the update.
    db->updateSoundMetadata (sound, columnOf (SoundFields::description), "Other", true);
    doc = sounds().findOne ({});
    // The text "Other" was passed but is not stored. With true as the last argument only the flag
    // has visibly changed here, from "1" to "0".
    EXPECT_EQ ((*doc)["description"].getString(), "New Text");
    EXPECT_EQ ((*doc)["dirty"].getString(), "0");

    // A cloud sound is not touched and sends nothing.
    DatabaseTestEnvironment::deliverPendingMessages();
    // The messages of the two edits above are delivered first. Otherwise they would arrive later
    // and look like a notification for the cloud sound.
    const int before = counter.count;
    auto cloud = makeSound (9);
    cloud.tree.setProperty (SoundFields::filePath, "Cloud", nullptr);
    db->updateSoundMetadata (cloud, columnOf (SoundFields::description), "X", false);
    // The record in memory keeps its old text too, so the refusal comes before the record is
    // changed.
    EXPECT_EQ (cloud.tree.getProperty (SoundFields::description).toString(), "Door slam 9");
    DatabaseTestEnvironment::deliverPendingMessages();
    EXPECT_EQ (counter.count, before);
    // At least one and not exactly two, because the messages of both edits may have been merged.
    EXPECT_GE (before, 1);
    // The counter is a local and db outlives it, so the broadcaster must not keep a pointer to it.
    db->getMetadataUpdated().removeChangeListener (&counter);
}

TEST_F (SoundStoreTest, ResetFieldAndCount)
{
    for (int i = 0; i < 3; ++i)
    {
        // Sounds 0 and 1 belong to the signed-in user and sound 2 to a stranger, all with flag 3.
        auto s = makeSound (i, i == 2 ? "stranger" : "user1");
        s.tree.setProperty (SoundFields::userFlagIndex, 3, nullptr);
        db->queueSoundForFlush (s);
    }
    ASSERT_TRUE (db->flushQueuedSounds());

    // Sets the field to 0 instead of removing it, and just for the signed-in user: two documents
    // change and the stranger's keeps its 3.
    db->resetDocumentField ("userFlagIndex");
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("userFlagIndex", 0).build()), 2);
    EXPECT_EQ (sounds().countDocuments (driver::DocumentBuilder().append ("userFlagIndex", 3).build()), 1);

    db->updateSoundCount();
    // Unlike the reset, the count takes in the sounds of every owner.
    EXPECT_EQ (db->getSoundCount(), 3u);
}

TEST_F (SoundStoreTest, ALookupThatFailsIsNotMistakenForNotFound)
{
    db->queueSoundForFlush (makeSound (1));
    ASSERT_TRUE (db->flushQueuedSounds());
    // Both normal outcomes are checked while the server runs, so the failure below can only come
    // from stopping it.
    EXPECT_TRUE (db->findUserDocumentById ("uuid-1", {}).isFound());
    EXPECT_EQ (db->findUserDocumentById ("nope", {}).getOutcome(), LookupResult<VeskSound>::Outcome::notFound);

    // The server goes away: the lookup fails, is logged, and carries no record.
    server.stop();
    // The same id was found a moment ago. Reporting notFound now would let a caller take an
    // existing sound for a missing one.
    const auto lookup = db->findUserDocumentById ("uuid-1", {});
    EXPECT_TRUE (lookup.hasFailed());
    EXPECT_EQ (lookup.getRecord().tree.getNumProperties(), 0);
    // The collection was empty, so nothing stands between "collection: " and the exclamation mark.
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("VeskDatabase::findUserDocumentById:\tFailed to find sound: uuid-1 in collection: ! "));
}
