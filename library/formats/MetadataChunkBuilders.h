#pragma once

#include <juce_core/juce_core.h>

namespace formats
{
// The body of a broadcast-wave "bext" chunk built from the values under
// "bwav description", "bwav originator", "bwav originator ref",
// "bwav origination date", "bwav origination time", "bwav time reference"
// and "bwav coding history". Empty when there is nothing to write (all of
// them empty and a time reference of 0; an originator reference alone does
// not count).
juce::MemoryBlock createBWAVChunk (const juce::StringPairArray& values);

// A "bext" body for a rewrite: newBody (as createBWAVChunk() makes it) with
// the fields that the values do not carry taken from the file's own "bext"
// body (sourceBody) where newBody leaves them zero: the UMID of a version 1
// or 2 source, the loudness values of a version 2 source, with the source's
// version (or newBody's when higher). newBody comes back unchanged when
// either body is shorter than the fixed part of a "bext" chunk or the
// source's version is none of those.
juce::MemoryBlock keepSourceBextFields (const juce::MemoryBlock& newBody, const juce::MemoryBlock& sourceBody);

// The body of an "iXML" chunk: the UTF-8 text under "iXML", padded with one
// zero byte to an even length; empty when there is no text.
juce::MemoryBlock createIXMLChunk (const juce::StringPairArray& values);
} // namespace formats
