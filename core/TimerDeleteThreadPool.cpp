#include "core/TimerDeleteThreadPool.h"

#include "core/VeskLogger.h"

#include <algorithm>

TimerDeleteThreadPool::TimerDeleteThreadPool (int numberOfThreads)
    : pool (juce::jmax (1, numberOfThreads))
{
    startTimer (500);
}

TimerDeleteThreadPool::~TimerDeleteThreadPool()
{
    stopTimer();
    pool.removeAllJobs (true, 1000);
    deleteFinishedJobs();
    // Jobs whose completion never ran are deleted only when that completion
    // checks for them first; the others stay unreleased, since a posted call
    // may still refer to them.
    for (auto* job : jobs)
        if (job != nullptr && job->completionChecksLiveness() && ! pool.isJobRunning (job) && ! pool.contains (job))
            delete job;
    jobs.clear();
}

void TimerDeleteThreadPool::addTimerDeleteJob (TimerDeleteThreadJobBase* job)
{
    if (job == nullptr)
    {
        VeskLogger::getInstance().logWarning ("addTimerDeleteJob:", "Attempted to start null job");
        return;
    }

    job->resultHandedOver = false;
    job->runStarted = false;
    jobs.push_back (job);
    pool.addJob (job, false);
}

bool TimerDeleteThreadPool::resubmitJob (TimerDeleteThreadJobBase* job)
{
    if (job == nullptr || ! ownsJob (job) || isJobInThreadPool (job))
        return false;

    job->resultHandedOver = false;
    job->runStarted = false;
    pool.addJob (job, false);
    return true;
}

bool TimerDeleteThreadPool::isJobInThreadPool (TimerDeleteThreadJobBase* job) const { return pool.contains (job); }

bool TimerDeleteThreadPool::ownsJob (TimerDeleteThreadJobBase* job) const { return std::find (jobs.begin(), jobs.end(), job) != jobs.end(); }

void TimerDeleteThreadPool::timerCallback() { deleteFinishedJobs(); }

void TimerDeleteThreadPool::deleteFinishedJobs()
{
    std::vector<TimerDeleteThreadJobBase*> toDelete;

    for (auto i = (int) jobs.size(); --i >= 0;)
    {
        auto* job = jobs[(size_t) i];
        if (job == nullptr || pool.isJobRunning (job) || pool.contains (job))
            continue;

        if (! job->finished.load())
        {
            const bool dropped = job->tracksRunStart() && job->shouldExit() && ! job->runStarted.load();
            if (! dropped)
                continue;
            job->droppedBeforeRunning();
        }

        toDelete.push_back (job);
        jobs.erase (jobs.begin() + i);
    }

    for (auto* job : toDelete)
        delete job;
}
