/*
 * Runs long delete and update jobs on a collection in passes, and keeps each job recorded in a
 * queue collection so that it can be rebuilt later. enqueue writes the record that toBson makes;
 * runJob hands the filter and a statement maker to the shared loop runInPasses, which finds ids,
 * writes in chunks and calls finishUp after the last pass. finishUp removes the record by its uuid
 * and posts the callback to the message thread. A job that stops early or fails leaves its record
 * in place, and getAllSavedJobs turns the signed-in user's records back into jobs through
 * fromBson.
 */
#include "database/store/DatabaseThreadJob.h"

#include "core/VeskLogger.h"
#include "database/driver/BulkWrite.h"
#include "database/driver/Collection.h"
#include "database/driver/Cursor.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/DriverException.h"
#include "database/driver/FindOptions.h"
#include "database/driver/PoolEntry.h"
#include "database/store/VeskDatabase.h"

#include <juce_events/juce_events.h>

namespace DatabaseThreadJob
{
namespace
{
const juce::String asyncErrorMessage { "Mongo error while updating async: " };

FailureSite logOnlySite (const juce::String& prefix, const juce::String& message)
{
    return { prefix, DriverErrorReaction::logOnly, DriverErrorLine::messageCodeAndText, message };
}

// A document is named by its "_id" whatever its type: one whose id the
// database did not make (a string, a number) is processed like any other,
// or it would be found again by every later pass, and a pass of nothing
// but such documents would never end the job.
driver::Document idFilterOf (const driver::Document& document)
{
    const auto id = document["_id"];
    driver::DocumentBuilder b;
    if (id.isValid())
        b.appendElement ("_id", id);
    else
        // Only a document without any id (none is stored so) is left alone.
        b.openDocument ("_id").openArray ("$in").close().close();
    return b.build();
}

// Asked afresh at each call, so a record carries the user signed in when it is written, not when
// the job was created.
juce::String signedInUser (VeskDatabase* database) { return database != nullptr ? database->getSignedInUserId() : juce::String(); }
} // namespace

std::string opsQueueCollectionName() { return "dbOpsQueue"; }

//==============================================================================
DatabaseThreadJob::DatabaseThreadJob()
    : juce::ThreadPoolJob ("DatabaseThreadJob")
    , uuid (juce::Uuid().toString().toStdString())
{
}

// The uuid made here ties the job to its queue record: recordHead writes it and finishUp deletes
// by it. A job read back from the queue replaces its own with the recorded one.
DatabaseThreadJob::DatabaseThreadJob (std::shared_ptr<driver::Pool> p, VeskDatabase* db, std::string collectionName)
    : juce::ThreadPoolJob ("DatabaseThreadJob")
    , uuid (juce::Uuid().toString().toStdString())
    , pool (std::move (p))
    , database (db)
    , mongoCollectionName (std::move (collectionName))
{
}

DatabaseThreadJob::~DatabaseThreadJob() = default;

// Pool and database must be set. The record is a snapshot of the job, so filter, update and batch
// size have to be final before this call. Nothing is caught here: an exception from the pool or
// the insert reaches the caller.
void DatabaseThreadJob::enqueue()
{
    auto entry = pool->acquire();
    entry->database (database->getDatabaseName().toStdString()).collection (opsQueueCollectionName()).insertOne (toBson());
}

void DatabaseThreadJob::finishUp (const juce::String& jobUuid)
{
    try
    {
        auto entry = pool->acquire();
        entry->database (database->getDatabaseName().toStdString())
            .collection (opsQueueCollectionName())
            .deleteOne (driver::DocumentBuilder().append ("uuid", jobUuid.toStdString()).build());
    }
    catch (const std::exception& e)
    {
        // A failed removal is only logged and the callback is still posted; the record then stays
        // and getAllSavedJobs will find it again.
        database->getFailures().handle (e, logOnlySite ("DatabaseThreadJob::finishUp:", "Error removing thread job from db queue: "));
    }

    // The callback and the uuid are copied into the message, because the job may be gone by the
    // time the message thread runs it.
    auto done = callback;
    juce::MessageManager::callAsync ([done, jobUuid] { done (jobUuid); });
}

// With a positive batchSize the loop ends only when a pass finds fewer documents than that, so
// addOperation must make a document stop matching the filter. Otherwise the same documents come
// back in each pass. With onePerChunk, addOperation gets one filter naming all ids of a chunk;
// without it, one filter per document.
juce::ThreadPoolJob::JobStatus DatabaseThreadJob::runInPasses (const driver::Document& filter, int batchSize, const juce::String& countPrefix,
                                                               const juce::String& errorPrefix, bool onePerChunk,
                                                               const std::function<void (driver::BulkWrite&, const driver::Document&)>& addOperation)
{
    if (pool == nullptr || database == nullptr)
        return jobHasFinished;

    // A batchSize of 250 gives chunks of 100, so a full pass writes 100, 100 and 50. A batchSize
    // of 30 gives one chunk of 30. Zero or less means a single pass without limit that writes
    // after each document.
    const int chunk = batchSize > 0 ? juce::jmin (batchSize, 100) : 1;

    for (;;)
    {
        // Checked between passes only, so a stop request waits for the current pass. finishUp is
        // skipped and the record stays in the queue.
        if (shouldExit())
            return jobHasFinished;

        int found = 0;
        const bool ran = database->getFailures().attempt (logOnlySite (errorPrefix, asyncErrorMessage),
                                                          [&]
                                                          {
            // Held for one pass and declared first, so it outlives the cursor and the bulk write
            // that work through it. Acquiring inside the attempt also lets a pool failure be
            // logged like any other.
            auto entry = pool->acquire();
            auto collection = entry->database (database->getDatabaseName().toStdString()).collection (mongoCollectionName);

            // Only the ids are used, and a pass's documents come in one reply.
            driver::FindOptions options;
            options.setProjection (driver::DocumentBuilder().append ("_id", 1).build());
            if (batchSize > 0)
                options.setLimit (batchSize).setBatchSize (batchSize);

            auto cursor = collection.find (filter, options);
            auto bulk = collection.createBulkWrite (true);
            auto chunkIds = driver::DocumentBuilder::array();
            bool chunkHasIds = false;
            int pending = 0;

            // One statement per chunk names the chunk's documents by their ids;
            // otherwise one statement per document.
            auto executeChunk = [&]
            {
                if (onePerChunk && chunkHasIds)
                    addOperation (bulk, driver::DocumentBuilder().openDocument ("_id").appendArray ("$in", chunkIds.build()).close().build());
                // In a chunk where no document had an id, nothing was added and there is nothing
                // to send.
                if (! bulk.empty())
                    bulk.execute();
                // Each chunk starts from fresh state; keeping the id array would name the
                // documents of earlier chunks again.
                bulk = collection.createBulkWrite (true);
                chunkIds = driver::DocumentBuilder::array();
                chunkHasIds = false;
                pending = 0;
            };

            for (auto& document : cursor)
            {
                // Counts what the query returned, with or without an id, since the test for the
                // last pass compares this number with the limit.
                ++found;
                if (! onePerChunk)
                    addOperation (bulk, idFilterOf (document));
                else if (const auto id = document["_id"]; id.isValid())
                {
                    chunkIds.push (id);
                    chunkHasIds = true;
                }

                if (++pending >= chunk)
                    executeChunk();
            }

            if (pending > 0)
                executeChunk();

            VeskLogger::getInstance().logDebug (countPrefix + juce::String (found), {});
        });

        // Chunks already written stay written, and the record is kept, so a job rebuilt from it
        // carries on with whatever still matches.
        if (! ran)
            return jobHasFinished;

        // With a batchSize of 100 and 230 matches the passes find 100, 100 and 30, and the third
        // ends the job. With 200 matches a third pass finding 0 is needed to know that.
        if (batchSize < 1 || found < batchSize)
        {
            finishUp (juce::String (uuid));
            return jobHasFinished;
        }
    }
}

driver::Document DatabaseThreadJob::recordHead (const char* type) const
{
    return driver::DocumentBuilder()
        .append ("uuid", uuid)
        .append ("mongoCollectionName", mongoCollectionName)
        .append ("userId", signedInUser (database).toStdString())
        .append ("type", type)
        .build();
}

// Gives 1 for the wanted type, 0 for another type and -1 when there is no text type. Both fromBson
// methods answer true for -1 without reading anything, and false for 0.
int DatabaseThreadJob::recordKind (const driver::Document& record, const char* type)
{
    const auto kind = record["type"];
    if (! kind.isValid() || ! kind.isString())
        return -1;
    return kind.getString() == type ? 1 : 0;
}

// A missing or wrongly typed field other than the filter keeps the value the job already has. The
// uuid must come from the record, or finishUp would look for one that was never stored.
bool DatabaseThreadJob::readCommon (const driver::Document& record, driver::Document& filter, int& batchSize)
{
    if (auto e = record["mongoCollectionName"]; e.isValid() && e.isString())
        mongoCollectionName = e.getString();
    if (auto e = record["uuid"]; e.isValid() && e.isString())
        uuid = e.getString();
    if (auto e = record["batchSize"]; e.isValid() && e.isInt32())
        batchSize = e.getInt32();

    // Without its filter a job would process every document of its collection.
    const auto f = record["filter"];
    if (! f.isValid() || ! f.isDocument())
        return false;
    filter = f.getDocument();
    return true;
}

//==============================================================================
juce::ThreadPoolJob::JobStatus DeleteManyAsyncJob::runJob()
{
    return runInPasses (filter, batchSize, "Deleting N sounds permanently: ", "DatabaseThreadJob::DeleteManyAsyncJob:", true,
                        [] (driver::BulkWrite& bulk, const driver::Document& ids) { bulk.deleteMany (ids); });
}

driver::Document DeleteManyAsyncJob::toBson() const
{
    // The field names and types must match what fromBson and readCommon accept: a batchSize stored
    // as anything but a 32-bit integer would be ignored on reading.
    return driver::DocumentBuilder().appendAll (recordHead ("delete")).appendDocument ("filter", filter).appendInt32 ("batchSize", batchSize).build();
}

bool DeleteManyAsyncJob::fromBson (const driver::Document& record)
{
    const auto kind = recordKind (record, "delete");
    if (kind <= 0)
        return kind < 0;
    return readCommon (record, filter, batchSize);
}

//==============================================================================
juce::ThreadPoolJob::JobStatus UpdateManyAsyncJob::runJob()
{
    // A plain update sends one updateMany per chunk. An upsert goes document by document, because
    // updateOne changes a single document and so needs a filter with a single id: 100 documents
    // make 100 statements in one bulk write.
    return runInPasses (filter, batchSize, "Updating N sounds: ", "DatabaseThreadJob::updateManyAsync:", ! upsert,
                        [this] (driver::BulkWrite& bulk, const driver::Document& ids)
                        {
        if (upsert)
            bulk.updateOne (ids, update, true);
        else
            bulk.updateMany (ids, update, false);
    });
}

driver::Document UpdateManyAsyncJob::toBson() const
{
    return driver::DocumentBuilder()
        .appendAll (recordHead ("update"))
        .appendDocument ("filter", filter)
        .appendDocument ("update", update)
        .appendInt32 ("batchSize", batchSize)
        .appendBool ("upsert", upsert)
        .build();
}

bool UpdateManyAsyncJob::fromBson (const driver::Document& record)
{
    const auto kind = recordKind (record, "update");
    if (kind <= 0)
        return kind < 0;

    // A missing update is not rejected here but by the check for an empty one at the end.
    if (auto e = record["update"]; e.isValid() && e.isDocument())
        update = e.getDocument();
    if (auto e = record["upsert"]; e.isValid() && e.isBool())
        upsert = e.getBool();

    // An empty update would replace every matching document by an empty one.
    return readCommon (record, filter, batchSize) && ! update.empty();
}

//==============================================================================
DatabaseTheadJobManager::DatabaseTheadJobManager (std::shared_ptr<driver::Pool> p, VeskDatabase* db)
    : pool (std::move (p))
    , database (db)
{
}

// The job is returned neither recorded nor started, and no pointer to it is stored here; the
// caller has to pass it on or delete it.
DeleteManyAsyncJob* DatabaseTheadJobManager::createDeleteManyJob (std::string collectionName, driver::Document filter)
{
    auto* job = new DeleteManyAsyncJob (pool, database, std::move (collectionName));
    job->filter = std::move (filter);
    job->addListener (this);
    return job;
}

UpdateManyAsyncJob* DatabaseTheadJobManager::createUpdateManyJob (std::string collectionName, driver::Document filter, driver::Document update)
{
    auto* job = new UpdateManyAsyncJob (pool, database, std::move (collectionName));
    job->filter = std::move (filter);
    job->update = std::move (update);
    job->addListener (this);
    return job;
}

// The caller takes over the returned jobs. If reading fails midway, the error is logged and the
// jobs built so far are still returned.
juce::Array<juce::ThreadPoolJob*> DatabaseTheadJobManager::getAllSavedJobs()
{
    juce::Array<juce::ThreadPoolJob*> jobs;
    if (pool == nullptr || database == nullptr)
        return jobs;

    database->getFailures().attempt ({ "DatabaseTheadJobManager::getAllSavedJobs:", DriverErrorReaction::logOnly, DriverErrorLine::messageCodeAndText,
                                       "Error retrieving job list: " },
                                     [&]
                                     {
        auto entry = pool->acquire();
        auto queue = entry->database (database->getDatabaseName().toStdString()).collection (opsQueueCollectionName());
        auto cursor = queue.find (driver::DocumentBuilder().append ("userId", database->getSignedInUserId().toStdString()).build(),
                                  driver::FindOptions().setSort (driver::DocumentBuilder().append ("$natural", 1).build()));

        for (auto& record : cursor)
        {
            const auto type = record["type"];
            if (! type.isValid() || ! type.isString())
                continue;

            // Owned here until the job is complete, so a skipped record or an exception frees it.
            std::unique_ptr<DatabaseThreadJob> job;
            if (type.getString() == "delete")
                job = std::make_unique<DeleteManyAsyncJob>();
            else if (type.getString() == "update")
                job = std::make_unique<UpdateManyAsyncJob>();
            else
                continue;

            // The default constructor sets no pool, and runInPasses would return at once without
            // one.
            job->pool = pool;
            job->database = database;
            if (! job->fromBson (record))
            {
                VeskLogger::getInstance().logError ("DatabaseTheadJobManager::getAllSavedJobs:",
                                                    "Skipping a recorded job that cannot be run safely (no filter or no update): "
                                                        + juce::String (record.toLegacyJson()));
                // Only the job is dropped; its record stays in the queue.
                continue;
            }

            job->addListener (this);
            jobs.add (job.release());
        }
    });

    return jobs;
}
} // namespace DatabaseThreadJob
