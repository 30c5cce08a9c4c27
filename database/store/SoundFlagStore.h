#pragma once

#include "core/VeskSound.h"

#include <juce_core/juce_core.h>

#include <atomic>

class VeskDatabase;

// The per-sound values the user adds while working: the colour flag
// ("userFlagIndex", -1 or absent for none) and the use count
// ("popularityLocal", stored as decimal text). A cloud sound has no document
// of its own until it is flagged; the flag then lives in a stub document of
// the signed-in user ("filePath" "CloudCache").
//
// Threads: the message thread, with the object's own client.
class SoundFlagStore
{
public:
    explicit SoundFlagStore (VeskDatabase& owner);

    int getUserFlagIndex (VeskSound* sound);
    void setUserFlagIndex (VeskSound& sound, int index);
    void setPopularity (const juce::String& veskUuid, juce::int64 value);
    // The largest use count written in this run.
    juce::int64 getMaxPopularity() const noexcept { return maxPopularity.load(); }

    static const juce::String cloudCachePath; // "CloudCache"

private:
    VeskDatabase& database;
    std::atomic<juce::int64> maxPopularity { 0 };

    JUCE_DECLARE_NON_COPYABLE (SoundFlagStore)
};
