#pragma once

#include "core/TimerDeleteThreadJobBase.h"
#include "core/VeskSound.h"
#include "database/driver/Cursor.h"
#include "database/driver/Document.h"
#include "database/driver/Pool.h"
#include "database/driver/PoolEntry.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class VeskDatabase;

// The job of one local search. It keeps one server cursor open for the
// whole search, so each run reads the next block from where the previous
// one stopped; the search pool runs it once per requested block. Blocks are
// turned into sound records on the pool thread and handed to the callback
// on the message thread.
//
// States: queued → running → delivery pending → idle (resultHandedOver set);
// LocalSearch::getNextBlock queues an idle job again. Signalling the job to
// exit cancels the search: the pending block (if any) is answered as
// cancelled and the job is marked finished for the pool to delete.
class FindSoundsAsyncJob : public TimerDeleteThreadJobBase, private juce::Thread::Listener
{
public:
    // sounds, exhausted, cancelled
    using Callback = std::function<void (juce::Array<VeskSound>, bool, bool)>;

    // Takes a client from the pool at once (may wait for a free one).
    FindSoundsAsyncJob (std::shared_ptr<driver::Pool> pool, VeskDatabase* database, std::string collectionName, Callback callback);
    ~FindSoundsAsyncJob() override;

    JobStatus runJob() override;

    // Message thread: the next block will go to this callback.
    void setCallback (Callback newCallback);

    // Message thread: answers a request that is waiting to be queued again
    // as cancelled (posted, so never from inside the caller's own call).
    void answerPendingRequestAsCancelled();

    driver::Document filter;
    int pageSize = 50;
    int limit = 100000;
    driver::Document sort;

    std::atomic<bool> exhausted { false };
    std::atomic<bool> cancelled { false };

    // Message thread: a request has been accepted and not answered yet.
    bool requestPending = false;

    // Unique per job, so that a posted retry can tell whether the job it was
    // made for is still the database's current one.
    const juce::int64 serial;

    juce::WeakReference<FindSoundsAsyncJob> getWeakReference() const { return selfReference; }

    static constexpr int maximumResults = 100000;

private:
    void exitSignalSent() override;
    bool tracksRunStart() const override { return true; }
    // The posted block delivery looks the job up through its weak
    // reference, so the pool may delete a job whose delivery never ran.
    bool completionChecksLiveness() const override { return true; }
    void droppedBeforeRunning() override;
    void deliver (juce::Array<VeskSound> block);
    bool openCursor();

    std::shared_ptr<driver::Pool> pool;
    VeskDatabase* database = nullptr;
    std::string collectionName;
    Callback callback;
    std::optional<driver::PoolEntry> client;
    std::optional<driver::Cursor> cursor; // declared after the client: destroyed first

    juce::WeakReference<FindSoundsAsyncJob> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (FindSoundsAsyncJob)
    JUCE_DECLARE_NON_COPYABLE (FindSoundsAsyncJob)
};
