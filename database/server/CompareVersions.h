#pragma once

#include <juce_core/juce_core.h>

// Compares two dotted version texts field by field from the left, each field
// read as a decimal number and a missing field counting as 0: −1 when a is
// older than b, 0 when equal, 1 when newer ("4.4" < "4.4.18", "10.0" > "9.9").
int compareVersions (juce::String a, juce::String b);
