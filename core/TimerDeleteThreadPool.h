#pragma once

#include "core/TimerDeleteThreadJobBase.h"

#include <juce_events/juce_events.h>

#include <vector>

// A thread pool that owns its jobs and deletes the finished ones on the
// message thread: every 500 ms its timer removes each job whose `finished`
// flag is set and that is neither running nor queued. Jobs are therefore
// never deleted on a worker thread, so their completion can be posted to
// the message thread without the job vanishing underneath it.
//
// addTimerDeleteJob, resubmitJob and the sweep run on the message thread.
class TimerDeleteThreadPool : public juce::Timer
{
public:
    explicit TimerDeleteThreadPool (int numberOfThreads);
    ~TimerDeleteThreadPool() override;

    // Takes ownership of the job and queues it. A null job is refused with a warning.
    void addTimerDeleteJob (TimerDeleteThreadJobBase* job);
    // Queues an owned job again (for jobs that are run once per request).
    // Returns false when the job is not owned or is still queued or running.
    bool resubmitJob (TimerDeleteThreadJobBase* job);
    // Whether the thread pool itself still holds the job (queued or running).
    bool isJobInThreadPool (TimerDeleteThreadJobBase* job) const;
    bool ownsJob (TimerDeleteThreadJobBase* job) const;

    // Owned jobs not yet deleted.
    int getNumOwnedJobs() const noexcept { return (int) jobs.size(); }

    void timerCallback() override;
    // One sweep, as the timer does it.
    void deleteFinishedJobs();

    juce::ThreadPool& getThreadPool() noexcept { return pool; }

private:
    juce::ThreadPool pool;
    std::vector<TimerDeleteThreadJobBase*> jobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimerDeleteThreadPool)
};
