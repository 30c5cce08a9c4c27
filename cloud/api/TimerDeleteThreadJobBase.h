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

    std::atomic<bool> finished { false };
    std::atomic<bool> resultHandedOver { false };

    JUCE_DECLARE_NON_COPYABLE (TimerDeleteThreadJobBase)
};
