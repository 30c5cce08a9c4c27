#pragma once

#include <juce_core/juce_core.h>

namespace orvanta
{
// The body of a broadcast-wave "bext" chunk built from the values under
// "bwav description", "bwav originator", "bwav originator ref",
// "bwav origination date", "bwav origination time", "bwav time reference"
// and "bwav coding history". Empty when there is nothing to write (all of
// them empty and a time reference of 0; an originator reference alone does
// not count).
juce::MemoryBlock createBWAVChunk (const juce::StringPairArray& values);

// The body of an "iXML" chunk: the UTF-8 text under "iXML", padded with one
// zero byte to an even length; empty when there is no text.
juce::MemoryBlock createIXMLChunk (const juce::StringPairArray& values);
} // namespace orvanta
