/*
 * Turns elapsed time into a progress from 0 to 1 on each timer tick and sends the eased value to
 * the setter. start() records the time and starts the timer; timerCallback() sends the value and,
 * at full progress, either restarts the clock or stops and calls onComplete.
 */
#include "ui/look/PropertyAnimation.h"

PropertyAnimation::PropertyAnimation (const juce::var& start, const juce::var& end, int duration, int easingToUse)
    : startValue (start)
    , endValue (end)
    , durationMs (duration)
    , easing (easingToUse)
{
}

PropertyAnimation::~PropertyAnimation() { stopTimer(); }

juce::uint32 PropertyAnimation::getMillisecondCounter() const { return juce::Time::getMillisecondCounter(); }

void PropertyAnimation::start()
{
    startTime = getMillisecondCounter();
    // The first value goes out with the first tick, not from start() itself.
    startTimer (20);
}

void PropertyAnimation::stop() { stopTimer(); }

bool PropertyAnimation::isRunning() const { return isTimerRunning(); }

void PropertyAnimation::timerCallback()
{
    const auto now = getMillisecondCounter();
    // Unsigned subtraction survives the counter's wrap: from 0xFFFFFFF0 to 0x00000010 gives 32 ms.
    const auto elapsed = (double) (now - startTime);
    // 100 ms into a 250 ms run gives 0.4; late ticks are capped at 1, and a duration of 0 or less
    // finishes on the first tick.
    const auto progress = durationMs > 0 ? juce::jmin (1.0, elapsed / (double) durationMs) : 1.0;

    sendValue (progress);

    if (progress >= 1.0)
    {
        if (loop)
        {
            startTime = now;
        }
        else
        {
            // Stopped before the callback, so that a handler calling start() is not undone
            // afterwards.
            stop();
            onComplete();
        }
    }
}

void PropertyAnimation::sendValue (double progress)
{
    // The start value decides the form: from {0, 10} to {100}, the second element stays at 10, and
    // surplus end elements are ignored.
    if (const auto* starts = startValue.getArray())
    {
        const auto* ends = endValue.getArray();
        juce::Array<juce::var> values;

        for (int i = 0; i < starts->size(); ++i)
        {
            // A shorter end array holds the missing elements at their start value.
            const auto s = (double) starts->getReference (i);
            const auto e = (ends != nullptr && i < ends->size()) ? (double) ends->getReference (i) : s;
            values.add (ease (s, e, progress, easing));
        }

        setter (juce::var (values));
        return;
    }

    setter (ease ((double) startValue, (double) endValue, progress, easing));
}
