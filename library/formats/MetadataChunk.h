#pragma once

#include <juce_core/juce_core.h>

namespace formats
{
// One raw chunk of an audio file (or one frame of an ID3 tag).
//
// `id` is the chunk's four-character code: its four bytes exactly as they
// stand in the file, read as a little-endian 32-bit value, whatever the
// container's byte order. `data` is the body without the RIFF/AIFF pad byte.
//
// Chunks captured from a file also remember where their body lies in that
// file. The audio chunks ("data", "SSND") are captured by position only:
// their bodies are never held in memory, so that a multi-gigabyte file costs
// nothing to capture. A rewrite copies the audio from the source file.
struct MetadataChunk
{
    int id = 0;
    juce::MemoryBlock data;
    int flags = 0; // ID3 frames only: the two flag bytes in file order

    juce::int64 sourceOffset = -1; // body start in the captured file, -1 when not captured
    juce::int64 sourceLength = -1; // the length field in the captured file, -1 when not captured
    bool bodyHeld = true; // false for chunks captured by position only

    // The code as text ("bext", "ID3 "), for logs and tests.
    juce::String getCodeString() const;
};
} // namespace formats
