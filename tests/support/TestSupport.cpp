#include "support/TestSupport.h"

#include <juce_events/juce_events.h>

namespace orvanta::test
{
bool pumpUntil (const std::function<bool()>& cond, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    auto* mm = juce::MessageManager::getInstance();

    while (! cond())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return cond();

        mm->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::File testHome()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
}

juce::File makeTempFolder (const juce::String& prefix)
{
    auto f = testHome().getNonexistentChildFile (prefix, {}, false);
    f.createDirectory();
    return f;
}
} // namespace orvanta::test
