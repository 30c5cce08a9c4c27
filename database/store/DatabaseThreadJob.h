#pragma once

#include "database/driver/Document.h"
#include "database/driver/Pool.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <string>

class VeskDatabase;

namespace driver
{
class BulkWrite;
}

// The long database operations that run on the database object's
// operations pool (one thread): each works in passes over the documents of
// one collection that match its filter, deleting or updating them through
// ordered bulk writes, until a pass finds fewer documents than the batch
// size. A job may be recorded in "dbOpsQueue" before it is queued; its
// record goes when the job completes, so a job cut short (shutdown, a
// database error, a killed process) runs again from its record at the next
// start-up.
//
// Every pass searches from the start, so an update must make each document
// it processes stop matching the filter.
//
// Threads: runJob and finishUp on the operations thread, with a client of
// their own from the pool for every pass; enqueue on the caller's thread.
namespace DatabaseThreadJob
{
// The name of the queue collection: "dbOpsQueue".
std::string opsQueueCollectionName();

class DatabaseThreadJob : public juce::ThreadPoolJob
{
public:
    // A job rebuilt from its record: pool, database and collection come later.
    DatabaseThreadJob();
    DatabaseThreadJob (std::shared_ptr<driver::Pool> pool, VeskDatabase* database, std::string collectionName);
    ~DatabaseThreadJob() override;

    JobStatus runJob() override { return jobHasFinished; }

    // The job's record in "dbOpsQueue".
    virtual driver::Document toBson() const { return {}; }
    // Restores the job from its record; false when the record is not one of
    // this kind of job or cannot be run safely.
    virtual bool fromBson (const driver::Document&) { return false; }

    // Records the job (caller's thread); driver errors reach the caller.
    void enqueue();
    // Removes the record and posts the callback to the message thread.
    void finishUp (const juce::String& jobUuid);

    // Called on the message thread with the uuid once the job has completed.
    std::function<void (juce::String)> callback = [] (juce::String) {};
    std::string uuid;
    std::shared_ptr<driver::Pool> pool;
    VeskDatabase* database = nullptr;
    std::string mongoCollectionName;

protected:
    // The passes shared by both kinds: addOperation appends the job's
    // operation for the documents its "_id" filter names: a chunk of a pass
    // (onePerChunk) or one document.
    JobStatus runInPasses (const driver::Document& filter, int batchSize, const juce::String& countPrefix, const juce::String& errorPrefix, bool onePerChunk,
                           const std::function<void (driver::BulkWrite&, const driver::Document&)>& addOperation);
    // The first keys of a record ("uuid", "mongoCollectionName", "userId", "type").
    driver::Document recordHead (const char* type) const;
    // Reads the keys both kinds share; false when the record has no filter.
    bool readCommon (const driver::Document& record, driver::Document& filter, int& batchSize);
    // -1 when the record names no kind, 0 when it names another kind, 1 when this one.
    static int recordKind (const driver::Document& record, const char* type);

    JUCE_DECLARE_NON_COPYABLE (DatabaseThreadJob)
};

// Deletes the documents that match the filter.
class DeleteManyAsyncJob : public DatabaseThreadJob
{
public:
    using DatabaseThreadJob::DatabaseThreadJob;

    JobStatus runJob() override;
    driver::Document toBson() const override;
    bool fromBson (const driver::Document& record) override;

    driver::Document filter;
    int batchSize = 0;
};

// Applies the update to each document that matches the filter.
class UpdateManyAsyncJob : public DatabaseThreadJob
{
public:
    using DatabaseThreadJob::DatabaseThreadJob;

    JobStatus runJob() override;
    driver::Document toBson() const override;
    bool fromBson (const driver::Document& record) override;

    driver::Document filter;
    driver::Document update;
    int batchSize = 0;
    bool upsert = false;
};

// Builds jobs for their callers and rebuilds the recorded ones at start-up.
class DatabaseTheadJobManager : public juce::Thread::Listener
{
public:
    DatabaseTheadJobManager (std::shared_ptr<driver::Pool> pool, VeskDatabase* database);

    void exitSignalSent() override {}

    DeleteManyAsyncJob* createDeleteManyJob (std::string collectionName, driver::Document filter);
    UpdateManyAsyncJob* createUpdateManyJob (std::string collectionName, driver::Document filter, driver::Document update);

    // The recorded jobs of the signed-in user, in the order they were
    // recorded; not yet queued. Records that cannot be run are logged and
    // left in the queue.
    juce::Array<juce::ThreadPoolJob*> getAllSavedJobs();

private:
    std::shared_ptr<driver::Pool> pool;
    VeskDatabase* database = nullptr;
};
} // namespace DatabaseThreadJob
