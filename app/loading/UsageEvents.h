#pragma once

#include "core/VeskSound.h"

#include <juce_core/juce_core.h>

class SearchSessionTracker;

// The usage events about the loaded sound: "Previewed Sound" when it starts
// loading and "Spotted Sound" when it is sent somewhere.
namespace UsageEvents
{
// The event's parameters: the sound's identity and place in the catalogue,
// the search session it came from (when one is open, with the whole seconds
// from its last search to now) and, when given, the destination.
juce::StringPairArray soundParameters (VeskSound sound, const SearchSessionTracker& tracker, const juce::String& destination, juce::int64 nowSeconds);

void log (const juce::String& eventName, const juce::StringPairArray& parameters);
} // namespace UsageEvents
