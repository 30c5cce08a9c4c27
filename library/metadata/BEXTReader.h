#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// Turns the broadcast-wave and RIFF INFO values of an audio file reader
// (its metadataValues) into sound fields: a tree of type "BEXT Tree" whose
// property names are sound field identifiers.
class BEXTReader
{
public:
    explicit BEXTReader (const juce::StringPairArray& metadataValues);

    juce::ValueTree tree;
};
