// The persisted database jobs on a test server: passes, records in
// "dbOpsQueue", and rebuilding the records at start-up.

#include "CollectionStoreFixture.h"

using orvanta::test::CollectionStoreTest;
using orvanta::test::DatabaseTestEnvironment;
using namespace DatabaseThreadJob;

namespace
{
// Runs delete and update jobs on the operations pool and checks what they leave among the sounds
// and in the queue. The job manager creates a job, the test sets its batch size, enqueue writes
// its record, and the pool then runs and deletes it, so the pointer must not be used afterwards.
// The log shows the size of each pass. The filter built here matches sounds whose "userLib" is an
// empty array, that is, sounds in no collection.
driver::Document emptyUserLib() { return driver::DocumentBuilder().openArray ("userLib").close().build(); }
} // namespace

TEST_F (CollectionStoreTest, AJobWorksInPassesOfItsBatchSizeAndRemovesItsRecord)
{
    struct Case
    {
        int documents, batchSize;
        std::vector<int> passes;
    };
    // A job goes on while a pass is full and ends with the first one that is not. So 1000 sounds
    // at a batch size of 1000 need a second pass that finds 0, while 2500 end with the pass of
    // 500.
    for (const auto& c : { Case { 0, 1000, { 0 } }, Case { 1000, 1000, { 1000, 0 } }, Case { 2500, 1000, { 1000, 1000, 500 } } })
    {
        SCOPED_TRACE (c.documents);
        sounds().deleteMany ({});
        insertSounds ("d", c.documents, {});
        // The log keeps growing over the cases, so each case looks at the part written after this
        // point.
        const auto logBefore = DatabaseTestEnvironment::readLog().length();

        auto* job = db->getJobManager()->createDeleteManyJob ("sounds", emptyUserLib());
        job->batchSize = c.batchSize;
        job->enqueue();
        // The record exists before the job reaches the pool; a job stopped halfway can thus be
        // rebuilt from it.
        EXPECT_EQ (queue().countDocuments(), 1);
        db->getOperationsPool().addJob (job, true);
        ASSERT_TRUE (waitForJobs());

        EXPECT_EQ (sounds().countDocuments(), 0);
        auto log = DatabaseTestEnvironment::readLog().substring (logBefore);
        for (auto n : c.passes)
        {
            const auto line = "Deleting N sounds permanently: " + juce::String (n);
            ASSERT_TRUE (log.contains (line)) << line;
            // Cutting the log behind each match forces the passes into the expected order, and the
            // check after the loop then rules out a further pass.
            log = log.fromFirstOccurrenceOf (line, false, false);
        }
        EXPECT_FALSE (log.contains ("Deleting N sounds permanently: "));
    }
}

// Documents whose ids the database did not make are processed like the
// others: a pass of a whole batch of them would otherwise find them again
// for ever.
TEST_F (CollectionStoreTest, AJobEndsWhenItsDocumentsHaveIdsTheDatabaseDidNotMake)
{
    // On an array field this matches documents whose "userLib" contains "c", whatever else is in
    // it.
    const auto inC = driver::DocumentBuilder().append ("userLib", "c").build();
    struct Case
    {
        const char* kind;
        int foreignIds, objectIds, batchSize;
    };
    // The rows with batch size 3 fill a whole pass with foreign ids. The others mix both kinds
    // over several passes, for instance 4 + 3 documents in batches of 2.
    for (const auto& c : { Case { "delete", 3, 0, 3 }, Case { "delete", 4, 3, 2 }, Case { "update", 3, 0, 3 }, Case { "update", 5, 2, 2 } })
    {
        SCOPED_TRACE (juce::String (c.kind) + " " + juce::String (c.foreignIds) + "+" + juce::String (c.objectIds) + "/" + juce::String (c.batchSize));
        sounds().deleteMany ({});
        for (int i = 0; i < c.foreignIds; ++i)
        {
            driver::DocumentBuilder b;
            // String and integer ids alternate, so ids of two types are met within one job.
            if (i % 2 == 0)
                b.append ("_id", ("foreign" + juce::String (i)).toStdString());
            else
                b.append ("_id", i);
            b.append ("veskUUID", ("f" + juce::String (i)).toStdString()).append ("userId", "user1").openArray ("userLib").push ("c").close();
            sounds().insertOne (b.build());
        }
        insertSounds ("o", c.objectIds, { "c" });

        ::DatabaseThreadJob::DatabaseThreadJob* job = nullptr;
        if (juce::String (c.kind) == "delete")
        {
            auto* deleting = db->getJobManager()->createDeleteManyJob ("sounds", inC);
            deleting->batchSize = c.batchSize;
            job = deleting;
        }
        else
        {
            // Pulling "c" is what makes an updated document stop matching the filter; a job that
            // left it in place would find the same documents again.
            auto* updating =
                db->getJobManager()->createUpdateManyJob ("sounds", inC,
                                                          driver::DocumentBuilder().openDocument ("$pull").append ("userLib", "c").close().build());
            updating->batchSize = c.batchSize;
            job = updating;
        }
        job->enqueue();
        db->getOperationsPool().addJob (job, true);
        // The result is kept so that a job still running can be stopped before the assertion
        // leaves the test.
        const bool ended = waitForJobs (30000);
        if (! ended)
            db->getOperationsPool().removeAllJobs (true, 30000); // a job that never ends is told to stop
        ASSERT_TRUE (ended);
        EXPECT_EQ (sounds().countDocuments (inC), 0);
        EXPECT_EQ (sounds().countDocuments(), juce::String (c.kind) == "delete" ? 0 : c.foreignIds + c.objectIds);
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

    // A job type accepts records of its own type and refuses others, here an update record offered
    // to a delete job.
    DeleteManyAsyncJob other;
    EXPECT_FALSE (other.fromBson (record));
    // This job was not handed to the pool, so the test still owns it.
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
    // Two records are in the queue, but the one of user2 is not rebuilt for the signed-in user1.
    ASSERT_EQ (jobs.size(), 1);
    EXPECT_EQ (dynamic_cast<DeleteManyAsyncJob*> (jobs[0])->uuid, "mine");
    db->getOperationsPool().addJob (jobs[0], true);
    // Waits for one record rather than none, because the record of the other user stays.
    ASSERT_TRUE (orvanta::test::pumpUntil ([this] { return queue().countDocuments() == 1; }, 20000));
    EXPECT_EQ (sounds().countDocuments(), 5);
    // All 150 go in a single pass, since no batch size was recorded.
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Deleting N sounds permanently: 150"));
    EXPECT_EQ (queue().countDocuments (driver::DocumentBuilder().append ("uuid", "theirs").build()), 1);
}

TEST_F (CollectionStoreTest, AsyncRemovalWithoutJobManagerChangesNothing)
{
    // After the shutdown no job manager is left. Both calls below have to notice this, the first
    // by logging and returning, the second by returning false.
    db->shutdown();
    CollectionInfo c;
    c.setUserLibId ("c");
    db->removeSoundsByIdFromCollectionAsync (c, { "a" });
    EXPECT_TRUE (DatabaseTestEnvironment::readLog().contains ("Cannot perform async operation - client pool or db op manager not initialized"));
    EXPECT_FALSE (db->deleteUserCollection (c));
}
