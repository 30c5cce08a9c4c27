/*
 * Tests a thread pool that owns its jobs and deletes them in a sweep, run by a timer or by
 * deleteFinishedJobs, not when runJob returns. A job that has run is kept until its finished flag
 * is set and the pool is no longer running it. The tests count destructor calls to see when a job
 * goes, and pump the message loop while they wait.
 */
#include "core/TimerDeleteThreadPool.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The deletion count lives in the test, because the job is gone by the time it is read. It must
// therefore be declared before the pool.
struct CountingJob : TimerDeleteThreadJobBase
{
    explicit CountingJob (std::atomic<int>& d)
        : deleted (d)
    {
    }
    ~CountingJob() override { ++deleted; }

    JobStatus runJob() override
    {
        ++runs;
        // Occupies the worker thread until the test clears block or the job is told to exit.
        while (block && ! shouldExit())
            juce::Thread::sleep (5);
        return jobHasFinished;
    }

    std::atomic<int>& deleted;
    std::atomic<int> runs { 0 };
    std::atomic<bool> block { false };
};
} // namespace

TEST (TimerDeleteThreadPool, FinishedJobsAreDeletedByTheSweepOnly)
{
    std::atomic<int> deleted { 0 };
    TimerDeleteThreadPool pool (2);

    auto* job = new CountingJob (deleted);
    // Set beforehand to show that adding the job resets it.
    job->resultHandedOver = true;
    pool.addTimerDeleteJob (job);
    EXPECT_FALSE (job->resultHandedOver.load());
    EXPECT_EQ (job->getJobName(), "TimerDeleteThreadJob");
    // runs goes up while runJob is still executing, so the test also waits for the pool to let go
    // of the job.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return job->runs == 1 && ! pool.isJobInThreadPool (job); }, 5000));

    pool.deleteFinishedJobs(); // not finished yet: kept
    EXPECT_EQ (pool.getNumOwnedJobs(), 1);

    // A kept job can be run again.
    EXPECT_TRUE (pool.resubmitJob (job));
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return job->runs == 2 && ! pool.isJobInThreadPool (job); }, 5000));

    job->finished = true;
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return deleted == 1; }, 2000)); // the 500 ms timer
    EXPECT_EQ (pool.getNumOwnedJobs(), 0);

    pool.addTimerDeleteJob (nullptr);
    EXPECT_EQ (pool.getNumOwnedJobs(), 0);
}

TEST (TimerDeleteThreadPool, DestructionStopsRunningJobsAndDeletesFinishedOnes)
{
    std::atomic<int> deleted { 0 };
    {
        TimerDeleteThreadPool pool (1);
        auto* running = new CountingJob (deleted);
        // Set before the job is added, since a worker may start it at once.
        running->block = true;
        // Already flagged as finished, so only the fact that it is running keeps the sweep from
        // deleting it.
        running->finished = true;
        pool.addTimerDeleteJob (running);
        ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return running->runs == 1; }, 5000));
        pool.deleteFinishedJobs(); // running: kept
        EXPECT_EQ (pool.getNumOwnedJobs(), 1);
    }
    EXPECT_EQ (deleted, 1);
}

TEST (TimerDeleteThreadPool, AJobStoppedWhileQueuedIsAnsweredAndDeleted)
{
    // The thread pool drops a queued job that was told to stop without ever
    // running it; the sweep must still tell it and delete it.
    struct QueuedJob : TimerDeleteThreadJobBase
    {
        QueuedJob (std::atomic<int>& r, std::atomic<int>& d, std::atomic<int>& x)
            : runs (r)
            , dropped (d)
            , deleted (x)
        {
        }
        ~QueuedJob() override { ++deleted; }
        JobStatus runJob() override
        {
            runStarted = true;
            ++runs;
            return jobHasFinished;
        }
        bool tracksRunStart() const override { return true; }
        void droppedBeforeRunning() override { ++dropped; }
        std::atomic<int>& runs;
        std::atomic<int>& dropped;
        std::atomic<int>& deleted;
    };

    std::atomic<int> deleted { 0 }, queuedRuns { 0 }, queuedDropped { 0 }, queuedDeleted { 0 };
    // With a single thread, the blocked job keeps the next one in the queue.
    TimerDeleteThreadPool pool (1);

    auto* busy = new CountingJob (deleted);
    busy->block = true;
    pool.addTimerDeleteJob (busy);
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return busy->runs == 1; }, 5000));

    auto* queued = new QueuedJob (queuedRuns, queuedDropped, queuedDeleted);
    pool.addTimerDeleteJob (queued);
    // Signalled before the thread is freed, so it never starts. Its finished flag is not set here,
    // yet the sweep deletes it.
    queued->signalJobShouldExit();
    busy->finished = true;
    busy->block = false;

    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return queuedDeleted == 1 && deleted == 1; }, 5000));
    EXPECT_EQ (queuedRuns.load(), 0);
    EXPECT_EQ (queuedDropped.load(), 1);
    EXPECT_EQ (pool.getNumOwnedJobs(), 0);
}
