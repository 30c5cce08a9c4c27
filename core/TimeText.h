#pragma once

#include <juce_core/juce_core.h>

// Seconds as the time text of the interface: "01:02:03.500" in full, and
// "1:02:03.500" without its leading zeros and colons.
juce::String formatTimecode (double seconds);
juce::String formatTimecodeShort (double seconds);
