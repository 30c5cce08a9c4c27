#pragma once

#include "library/formats/ChunkCollection.h"
#include "library/formats/ChunkWalker.h"
#include "library/formats/HeaderCachedInputStream.h"
#include "library/formats/PcmCodec.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace formats
{
// A reader that can record the raw chunks of its file. The WAV and AIFF
// readers of this folder derive from it; any other reader is a plain
// juce::AudioFormatReader (see asChunkReader()).
class ChunkAudioFormatReader : public juce::AudioFormatReader
{
public:
    using ChunkCollection = formats::ChunkCollection;
    using MetadataChunk = formats::MetadataChunk;

    ~ChunkAudioFormatReader() override;

    // Re-reads the file's header with chunk capture. With id3Only false the
    // collection is refilled with every chunk of the file in file order (the
    // audio chunk by position only) and, for WAV, the "ID3 " body is read into
    // id3Data; with id3Only true only the "ID3 " body is read. Calling it
    // again gives the same result, never duplicated entries.
    virtual void rescanChunks (bool id3Only);

    // Overrides the reader's length; the WAV and AIFF readers ignore it.
    virtual void setLengthInSamples (unsigned int numSamples);

    // Reads interleaved PCM frames from the audio bytes the header named.
    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile, int numSamples) override;

    bool isValid() const noexcept { return valid; }

    // Hands the source stream back to its owner (a format whose opening
    // failed and that must not delete the caller's stream): the reader
    // neither reads nor deletes it from then on.
    void releaseSourceStream() noexcept;

    // The raw body of the file's "ID3 " chunk, filled only by rescanChunks().
    juce::MemoryBlock id3Data;

    // The chunks recorded by rescanChunks(); empty until then.
    ChunkCollection metadataChunks;

    // The reader as a chunk reader, or null for readers of other formats.
    static ChunkAudioFormatReader* asChunkReader (juce::AudioFormatReader* reader) noexcept;

    // The argument of the last rescanChunks() call.
    bool id3Only = false;

    // A captured chunk body above this size, or one that would take the
    // bodies held by one capture past maxHeldTotal, is recorded by position
    // only (like the audio); a rewrite copies it from the file. Whatever a
    // header claims, a capture holds no more than these bounds.
    static constexpr juce::int64 maxHeldBody = 64 * 1024 * 1024;
    static constexpr juce::int64 maxHeldTotal = 256 * 1024 * 1024;

protected:
    ChunkAudioFormatReader (juce::InputStream* sourceStream, const juce::String& formatName);

    // Bytes of a chunk body, not owned.
    struct BodyBytes
    {
        const char* data = nullptr;
        size_t size = 0;

        bool isEmpty() const noexcept { return size == 0; }
        void copyTo (juce::MemoryBlock& dest) const;
    };

    // The body of one chunk of the walk, read at most once: the chunk's
    // captured entry when it holds its body, else the bytes where the input
    // holds them in memory already, else a block of its own. What get()
    // gives is valid until the input is read again.
    class ChunkBody
    {
    public:
        ChunkBody (ChunkAudioFormatReader& reader, const ChunkWalker::Chunk& chunk, MetadataChunk* entry);

        BodyBytes get();

    private:
        ChunkAudioFormatReader& reader;
        const ChunkWalker::Chunk& chunk;
        MetadataChunk* entry;
        juce::MemoryBlock own;
        bool read = false;
    };

    // Sets a metadata value as juce::StringPairArray::set does (a key that is
    // there already, in any case, keeps its place and takes the new value),
    // without that method's case-folding comparison of every key for every
    // value: the keys the readers set are ASCII, compared here with ASCII
    // case folding (JUCE's folding in the C locale the program runs in). A
    // key that is not ASCII is set by JUCE's own set().
    void setMetadataValue (const juce::String& key, juce::String value);

    // Adds a value under a key that the caller knows no value has yet (in
    // any case), without looking for it.
    void addNewMetadataValue (const juce::String& key, juce::String value);

    // Starts a header parse: capture (when asked and not id3Only) records
    // every chunk with captureChunk().
    void beginParse (bool capture);

    // Records one chunk in metadataChunks when the parse captures, and gives
    // its entry (null otherwise). The audio chunk and oversized bodies are
    // recorded by position only.
    MetadataChunk* captureChunk (const ChunkWalker::Chunk& chunk, bool isAudio);

    // Reads a chunk's body from the input. The block grows with the bytes
    // really read, never ahead of them. A body that cannot be read whole
    // clears bodiesComplete (the capture is then incomplete) and gives false.
    bool readBody (const ChunkWalker::Chunk& chunk, juce::MemoryBlock& dest);

    // Ends a capture: the collection is complete when the walk reached the
    // end of a file of the right container and every body was read.
    void endCapture (bool containerMatches, const ChunkWalker::Result& walk);

    // What readSamples() reads, set by the derived header parse.
    juce::int64 dataOffset = 0;
    juce::int64 dataLength = 0;
    int frameStride = 0;
    PcmCodec::Encoding encoding = PcmCodec::Encoding::signed16;
    bool bigEndianSamples = false;
    bool valid = false;

private:
    // The reader's input: the source behind a block cache, so that a header
    // parse reads the file once per block rather than once per chunk.
    HeaderCachedInputStream* cachedInput = nullptr;
    bool capturing = false;
    bool bodiesComplete = true;
    juce::int64 heldBytes = 0;
    juce::HeapBlock<char> scratch;
    size_t scratchSize = 0;
};
} // namespace formats
