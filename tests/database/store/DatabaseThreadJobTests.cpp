// The persisted database jobs on a test server: passes, records in
// "dbOpsQueue", and rebuilding the records at start-up.

#include "CollectionStoreFixture.h"

using orvanta::test::CollectionStoreTest;
using orvanta::test::DatabaseTestEnvironment;
using namespace DatabaseThreadJob;

namespace
{
driver::Document emptyUserLib() { return driver::DocumentBuilder().openArray ("userLib").close().build(); }
} // namespace

TEST_F (CollectionStoreTest, AJobWorksInPassesOfItsBatchSizeAndRemovesItsRecord)
{
    struct Case
    {
        int documents, batchSize;
        std::vector<int> passes;
    };
    for (const auto& c : { Case { 0, 1000, { 0 } }, Case { 1000, 1000, { 1000, 0 } }, Case { 2500, 1000, { 1000, 1000, 500 } } })
    {
        SCOPED_TRACE (c.documents);
        sounds().deleteMany ({});
        insertSounds ("d", c.documents, {});
        const auto logBefore = DatabaseTestEnvironment::readLog().length();

        auto* job = db->getJobManager()->createDeleteManyJob ("sounds", emptyUserLib());
        job->batchSize = c.batchSize;
        job->enqueue();
        EXPECT_EQ (queue().countDocuments(), 1);
        db->getOperationsPool().addJob (job, true);
        ASSERT_TRUE (waitForJobs());

        EXPECT_EQ (sounds().countDocuments(), 0);
        auto log = DatabaseTestEnvironment::readLog().substring (logBefore);
        for (auto n : c.passes)
        {
            const auto line = "Deleting N sounds permanently: " + juce::String (n);
            ASSERT_TRUE (log.contains (line)) << line;
            log = log.fromFirstOccurrenceOf (line, false, false);
        }
        EXPECT_FALSE (log.contains ("Deleting N sounds permanently: "));
    }
}

TEST_F (CollectionStoreTest, RecordsAreWrittenInOrderAndRebuiltForTheirOwnUserOnly)
{
    auto* update = db->getJobManager()->createUpdateManyJob ("sounds", driver::DocumentBuilder().append ("userLib", "c").build(),
                                                             driver::DocumentBuilder().openDocument ("$pull").append ("userLib", "c").close().build());
    update->batchSize = 7;
    const auto record = update->toBson();
    std::vector<std::string> keys;
    for (auto& e : record.elements())
        keys.push_back (e.getKey());
    EXPECT_EQ (keys, (std::vector<std::string> { "uuid", "mongoCollectionName", "userId", "type", "filter", "update", "batchSize", "upsert" }));
    EXPECT_EQ (record["userId"].getString(), "user1");

    DeleteManyAsyncJob other;
    EXPECT_FALSE (other.fromBson (record));
    delete update;

    // A record of another user, and one whose batch size is missing (one pass without a limit).
    for (auto* user : { "user2", "user1" })
        queue().insertOne (driver::DocumentBuilder()
                               .append ("uuid", juce::String (user) == "user1" ? "mine" : "theirs")
                               .append ("mongoCollectionName", "sounds")
                               .append ("userId", user)
                               .append ("type", "delete")
                               .appendDocument ("filter", emptyUserLib())
                               .build());
    insertSounds ("x", 150, {});
    insertSounds ("y", 5, { "kept" });

    auto jobs = db->getJobManager()->getAllSavedJobs();
    ASSERT_EQ (jobs.size(), 1);
    EXPECT_EQ (dynamic_cast<DeleteManyAsyncJob*> (jobs[0])->uuid, "mine");
    db->getOperationsPool().addJob (jobs[0], true);
    ASSERT_TRUE (orvanta::test::pumpUntil ([this] { return queue().countDocuments() == 1; }, 20000));
    EXPECT_EQ (sounds().countDocuments(), 5);
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Deleting N sounds permanently: 150"));
    EXPECT_EQ (queue().countDocuments (driver::DocumentBuilder().append ("uuid", "theirs").build()), 1);
}

TEST_F (CollectionStoreTest, AsyncRemovalWithoutJobManagerChangesNothing)
{
    db->shutdown();
    CollectionInfo c;
    c.setUserLibId ("c");
    db->removeSoundsByIdFromCollectionAsync (c, { "a" });
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Cannot perform async operation - client pool or db op manager not initialized"));
    EXPECT_FALSE (db->deleteUserCollection (c));
}
