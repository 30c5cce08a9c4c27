#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// A job of a TimerDeleteThreadPool. The pool deletes it on the message
// thread once `finished` is set and the job is neither running nor queued.
// `resultHandedOver` is cleared whenever the job is (re)submitted; a
// subclass sets it once the result of a run has reached its receiver.
class TimerDeleteThreadJobBase : public juce::ThreadPoolJob
{
public:
    TimerDeleteThreadJobBase();
    ~TimerDeleteThreadJobBase() override;

    // A job told to stop while it is still queued is dropped by the thread
    // pool without runJob ever being called, so it can never mark itself
    // finished. Jobs that may be cancelled while queued say so here, set
    // `runStarted` first thing in runJob (the pool clears it at every
    // submission), and are told through droppedBeforeRunning (on the message
    // thread, right before the pool deletes them) so that whoever waits for
    // their result can be answered.
    virtual bool tracksRunStart() const { return false; }
    virtual void droppedBeforeRunning() {}
    std::atomic<bool> runStarted { false };

    // A job whose posted completion first checks that the job still exists
    // says so here: the pool's destructor then deletes it even when that
    // completion has not run yet. Other jobs are left undeleted then, since
    // a posted call may still refer to them.
    virtual bool completionChecksLiveness() const { return false; }

    std::atomic<bool> finished { false };
    std::atomic<bool> resultHandedOver { false };

    JUCE_DECLARE_NON_COPYABLE (TimerDeleteThreadJobBase)
};
