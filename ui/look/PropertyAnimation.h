#pragma once

#include "ui/look/Animation.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Drives one value (a number, or an array of numbers) from a start to an end
// value over a duration with an easing, on a 20 ms timer, handing each
// value to the setter. The end value is always sent before the animation
// stops or loops.
class PropertyAnimation : public juce::Component, public juce::Timer, public Animation
{
public:
    PropertyAnimation (const juce::var& startValue, const juce::var& endValue, int durationMs, int easing);
    ~PropertyAnimation() override;

    void start() override;
    void stop() override;
    bool isRunning() const override;

    void timerCallback() override;

    std::function<void (const juce::var&)> setter = [] (const juce::var&) {};

protected:
    // The monotonic millisecond clock the progress is measured on.
    virtual juce::uint32 getMillisecondCounter() const;

private:
    void sendValue (double progress);

    juce::var startValue, endValue;
    int durationMs;
    int easing;
    juce::uint32 startTime = 0;

    JUCE_DECLARE_NON_COPYABLE (PropertyAnimation)
};
