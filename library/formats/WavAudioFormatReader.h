#pragma once

#include "library/formats/ChunkAudioFormatReader.h"
#include "library/formats/ChunkWalker.h"
#include "library/formats/PcmCodec.h"

namespace formats
{
// Reads RIFF and RF64 WAVE files: PCM (8-bit unsigned, 16, 24 and 32-bit),
// IEEE float (32 and 64-bit) and their WAVE_FORMAT_EXTENSIBLE forms with the
// channel mask. Metadata values: the "bext" fields under "bwav ..." keys,
// the LIST/INFO texts under their four-character codes, "iXML" and
// "MetaDataSource". Every chunk of the file is walked, to the end of the
// file; rescanChunks() records them.
class WavAudioFormatReader : public ChunkAudioFormatReader
{
public:
    explicit WavAudioFormatReader (juce::InputStream* sourceStream);
    ~WavAudioFormatReader() override;

    juce::AudioChannelSet getChannelLayout() override;
    void rescanChunks (bool id3Only) override;

    // What a metadata-only rewrite takes from the file.
    const ChunkWalker::Result& getWalk() const noexcept { return walk; }
    const juce::MemoryBlock& getFormatChunk() const noexcept { return formatChunk; }
    juce::int64 getDataOffset() const noexcept { return dataOffset; }
    juce::int64 getDataLength() const noexcept { return dataLength; }
    juce::uint32 getChannelMask() const noexcept { return channelMask; }
    bool isRF64() const noexcept { return walk.container == ChunkWalker::Container::rf64; }

    // Metadata bodies above this size are not parsed (they are still
    // captured and copied by a rewrite).
    static constexpr juce::int64 maxParsedBody = 64 * 1024 * 1024;

private:
    void parseHeader (bool capture);
    bool parseFormat (const juce::MemoryBlock& body);
    void parseBext (BodyBytes body, bool keysAreNew);
    void parseList (BodyBytes body);

    ChunkWalker::Result walk;
    juce::MemoryBlock formatChunk;
    juce::uint32 channelMask = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavAudioFormatReader)
};
} // namespace formats
