#pragma once

#include "library/formats/ChunkCollection.h"

#include <juce_core/juce_core.h>

namespace formats
{
// Reads the frames of the ID3 tag in an audio file's "ID3 " chunk into the
// collection (one entry per frame, in order: id, body, the two flag bytes). Only
// version 2.3 tags without an extended header or unsynchronisation are read
// frame by frame; for any other tag the result is false and nothing is
// collected. True when the tag was read to its end or to its padding.
bool readId3Frames (const juce::File& audioFile, ChunkCollection& frames);

// The same for a tag already in memory (an "ID3 " chunk body).
bool readId3FramesFromData (const juce::MemoryBlock& tagData, ChunkCollection& frames);

// The body of a new "ID3 " chunk (an ID3 v2.3 tag) that holds the picture as
// a front-cover "APIC" frame (in the place of the tag's first "APIC" frame,
// else last), together with the other frames of the file's own version 2.3
// tag; a tag of another version or layout is not carried over
// (only the picture is written, and this is logged). Empty when the picture
// file is missing or not a readable image.
juce::MemoryBlock createId3Chunk (const juce::String& picturePath, const juce::String& audioFilePath);

// Writes the picture of the first "APIC" frame of the tag to a new file at
// the destination (an existing file there is deleted first, also when no
// picture is found). True when a picture was written.
bool extractId3Picture (const juce::MemoryBlock& tagData, const juce::String& destinationPath);
} // namespace formats
