/*
 * Reads search results one block per run and answers each run with one posted delivery. The
 * constructor takes the client, the first run opens the cursor on it, and later runs read on from
 * there. Every return from runJob passes through deliver, so a request is answered even when the
 * run fails or is told to stop. A cancel is answered by the delivery under way or, when the job is
 * idle, by exitSignalSent.
 */
#include "database/store/FindSoundsAsyncJob.h"

#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/Database.h"
#include "database/driver/DriverException.h"
#include "database/driver/FindOptions.h"
#include "database/store/VeskDatabase.h"

#include <juce_events/juce_events.h>

namespace
{
std::atomic<juce::int64> nextSerial { 1 };

juce::String indentedJson (const driver::Document& doc) { return juce::JSON::toString (juce::JSON::parse (juce::String (doc.toLegacyJson())), false); }
} // namespace

FindSoundsAsyncJob::FindSoundsAsyncJob (std::shared_ptr<driver::Pool> poolToUse, VeskDatabase* owner, std::string collection, Callback cb)
    : serial (nextSerial++)
    , pool (std::move (poolToUse))
    , database (owner)
    , collectionName (std::move (collection))
    , callback (std::move (cb))
{
    addListener (this);
    selfReference = this; // made here, on the message thread; copied by the pool thread

    if (pool != nullptr)
    {
        // A failure here leaves client empty instead of escaping the constructor; runJob then
        // answers with an empty block.
        try
        {
            client.emplace (pool->acquire());
        }
        catch (const std::exception& e)
        {
            VeskLogger::getInstance().logError ("FindSoundsAsyncJob::FindSoundsAsyncJob:", juce::String ("could not take a client: ") + e.what());
        }
    }
}

FindSoundsAsyncJob::~FindSoundsAsyncJob()
{
    removeListener (this);
    cursor.reset();
    client.reset();
    // From here on, a delivery still queued gets null from its weak reference and does nothing.
    masterReference.clear();
}

void FindSoundsAsyncJob::setCallback (Callback newCallback) { callback = std::move (newCallback); }

bool FindSoundsAsyncJob::openCursor()
{
    auto db = (*client)->database (database->getDatabaseName().toStdString());
    auto coll = db.collection (collectionName);

    VeskLogger::getInstance().logDebug ("FIND SOUNDS ASYNC:", indentedJson (filter), true);

    driver::FindOptions options;
    // The limit bounds the whole search, while the batch size follows the page so that a fetch
    // brings about one block.
    options.setLimit ((int64_t) limit).setBatchSize ((int32_t) pageSize);
    if (! sort.empty())
        options.setSort (sort);

    cursor.emplace (coll.find (filter, options));
    return true;
}

juce::ThreadPoolJob::JobStatus FindSoundsAsyncJob::runJob()
{
    runStarted = true;

    // Once exhausted is set, another request gets an empty block without touching the cursor.
    if (pool == nullptr || database == nullptr || ! client.has_value() || shouldExit() || exhausted)
    {
        deliver ({});
        return jobHasFinished;
    }

    juce::Array<VeskSound> block;
    try
    {
        if (! cursor.has_value())
            openCursor();

        if (shouldExit() || ! cursor.has_value())
        {
            deliver ({});
            return jobHasFinished;
        }

        block.ensureStorageAllocated (pageSize);
        // The end is noticed only when peek finds nothing. With pageSize 50 and 120 matches the
        // runs give 50, 50 and 20 sounds, and the third sets exhausted. With 100 matches the
        // second block is full and exhausted still false; a third run returns an empty block and
        // sets it.
        for (int i = 0; i < pageSize; ++i)
        {
            if (shouldExit())
            {
                deliver ({});
                return jobHasFinished;
            }

            const auto* doc = cursor->peek();
            if (doc == nullptr)
            {
                exhausted = true;
                break;
            }

            block.add (SoundStore::soundFromDocument (*doc));
            cursor->advance();
        }
    }
    catch (const driver::DriverException& e)
    {
        VeskLogger::getInstance().logError ("Error while running search query.Database Failure: " + juce::String (e.what()) + ":"
                                                + juce::String ((long) e.getErrorCode()),
                                            {});
        deliver ({});
        return jobHasFinished;
    }
    catch (const std::exception& e)
    {
        const juce::String what (e.what());
        VeskLogger::getInstance().logError ("Error while running search query.Database Failure: " + (what.isEmpty() ? juce::String ("Unknown exception") : what)
                                                + ":0",
                                            {});
        deliver ({});
        return jobHasFinished;
    }

    deliver (std::move (block));
    return jobHasFinished;
}

void FindSoundsAsyncJob::deliver (juce::Array<VeskSound> block)
{
    auto self = selfReference;
    juce::MessageManager::callAsync (
        [self, block = std::move (block)]() mutable
        {
        auto* job = self.get();
        if (job == nullptr)
            return; // the pool was destroyed at shutdown

        // Read at delivery, not when the block was filled, so a cancel that arrives in between
        // still marks this block as cancelled.
        const bool wasExhausted = job->exhausted;
        const bool wasCancelled = job->cancelled;

        // Idle before the callback runs, so that the receiver may ask
        // for the next block from inside it.
        auto cb = job->callback;
        job->requestPending = false;
        job->resultHandedOver = true;
        if (wasCancelled)
            job->finished = true;

        // cb is a copy because a receiver that asks for the next block here replaces callback
        // through setCallback, which must not destroy the function being run.
        if (cb)
            cb (std::move (block), wasExhausted, wasCancelled);
    });
}

void FindSoundsAsyncJob::answerPendingRequestAsCancelled()
{
    if (! requestPending)
        return;

    // Cleared before posting, so a second call finds nothing to answer. The posted lambda holds
    // only the callback and does not need the job to be alive.
    requestPending = false;
    if (auto cb = callback)
        juce::MessageManager::callAsync ([cb] { cb ({}, false, true); });
}

void FindSoundsAsyncJob::exitSignalSent()
{
    // Set before the test below, so that a delivery still to come reads it and marks the job
    // finished.
    cancelled = true;

    if (resultHandedOver)
    {
        // Idle: nothing is on its way. A request still waiting to be queued
        // again is answered as cancelled, then the pool may delete the job.
        answerPendingRequestAsCancelled();
        finished = true;
    }
}

void FindSoundsAsyncJob::droppedBeforeRunning()
{
    // Cancelled while queued: the block that was asked for never comes.
    answerPendingRequestAsCancelled();
}
