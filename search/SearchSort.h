#pragma once

#include <juce_core/juce_core.h>

// The sort chosen in the results table. `field` is a "_normalized" sound
// field, or empty for no sort; `id` is set when the user picks a sort.
struct SearchSort
{
    SearchSort() = default;
    SearchSort (const juce::String& field, bool ascending, const juce::String& id);

    juce::String field;
    bool ascending = true;
    juce::String id;
};
