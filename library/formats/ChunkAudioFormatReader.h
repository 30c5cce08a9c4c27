#pragma once

#include "library/formats/ChunkCollection.h"
#include "library/formats/ChunkWalker.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace orvanta
{
// A reader that can record the raw chunks of its file. The WAV and AIFF
// readers of this folder derive from it; any other reader is a plain
// juce::AudioFormatReader (see asChunkReader()).
class ChunkAudioFormatReader : public juce::AudioFormatReader
{
public:
    using ChunkCollection = orvanta::ChunkCollection;
    using MetadataChunk = orvanta::MetadataChunk;

    ~ChunkAudioFormatReader() override;

    // Re-reads the file's header with chunk capture. With id3Only false the
    // collection is refilled with every chunk of the file in file order (the
    // audio chunk by position only) and, for WAV, the "ID3 " body is read into
    // id3Data; with id3Only true only the "ID3 " body is read. Calling it
    // again gives the same result, never duplicated entries.
    virtual void rescanChunks (bool id3Only);

    // Overrides the reader's length; the WAV and AIFF readers ignore it.
    virtual void setLengthInSamples (unsigned int numSamples);

    // The raw body of the file's "ID3 " chunk, filled only by rescanChunks().
    juce::MemoryBlock id3Data;

    // The chunks recorded by rescanChunks(); empty until then.
    ChunkCollection metadataChunks;

    // The reader as a chunk reader, or null for readers of other formats.
    static ChunkAudioFormatReader* asChunkReader (juce::AudioFormatReader* reader) noexcept;

    // The argument of the last rescanChunks() call.
    bool id3Only = false;

protected:
    ChunkAudioFormatReader (juce::InputStream* sourceStream, const juce::String& formatName);

    // Reads a chunk's body from the input. A body that cannot be read whole
    // clears bodiesComplete (the capture is then incomplete) and gives false.
    bool readBody (const ChunkWalker::Chunk& chunk, juce::MemoryBlock& dest);

    // Records one chunk in metadataChunks: its position and length, and its
    // body unless it is the audio chunk, which is never held in memory.
    // ensureBody fills body with the chunk's body when it was not read yet.
    void captureChunk (const ChunkWalker::Chunk& chunk, bool isAudio, const std::function<void()>& ensureBody, const juce::MemoryBlock& body);

    // Copies a block; JUCE's copy of an empty block hands null pointers to
    // memcpy.
    static void copyBlock (juce::MemoryBlock& dest, const juce::MemoryBlock& source);

    bool bodiesComplete = true;
};
} // namespace orvanta
