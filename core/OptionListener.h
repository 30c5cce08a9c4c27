#pragma once

#include <juce_core/juce_core.h>

class OptionBroadcaster;

// Implemented by every component that follows an option. The key is the
// plain option key (never with a per-item suffix); listeners compare it
// with the OptionKeys constants and re-read the option through the getters.
class OptionListener
{
public:
    virtual ~OptionListener() = default;
    virtual void optionChanged (OptionBroadcaster* source, const juce::Identifier& key) = 0;
};
