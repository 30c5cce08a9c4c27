#pragma once

#include "library/formats/ChunkAudioFormatReader.h"
#include "library/formats/ChunkWalker.h"
#include "library/formats/PcmCodec.h"

namespace formats
{
// Reads AIFF and AIFC files: 8 to 32-bit integer samples (big-endian, or
// little-endian "sowt"), and AIFC 32/64-bit float ("fl32", "fl64").
// Metadata values: "iXML" and "MetaDataSource" = "AIFF". Every chunk of the
// file is walked, to the end of the file; rescanChunks() records them. AIFF
// files carry no "ID3 " body here: id3Data stays empty.
class AiffAudioFormatReader : public ChunkAudioFormatReader
{
public:
    explicit AiffAudioFormatReader (juce::InputStream* sourceStream);
    ~AiffAudioFormatReader() override;

    void rescanChunks (bool id3Only) override;

    const ChunkWalker::Result& getWalk() const noexcept { return walk; }
    // Metadata bodies above this size are not parsed (they are still
    // captured and copied by a rewrite).
    static constexpr juce::int64 maxParsedBody = 64 * 1024 * 1024;

    const juce::MemoryBlock& getCommonChunk() const noexcept { return commonChunk; }
    const ChunkWalker::Chunk* getSoundChunk() const noexcept { return walk.findFirst (ChunkCollection::makeCode ("SSND")); }
    bool isAifc() const noexcept { return walk.container == ChunkWalker::Container::aifc; }

    // The 80-bit IEEE extended numbers of the "COMM" chunk.
    static double extendedToDouble (const juce::uint8* tenBytes) noexcept;
    static void doubleToExtended (double value, juce::uint8* tenBytes) noexcept;

private:
    void parseHeader (bool capture);
    bool parseCommon (const juce::MemoryBlock& body, bool aifc);

    ChunkWalker::Result walk;
    juce::MemoryBlock commonChunk;
    juce::int64 commonFrames = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiffAudioFormatReader)
};
} // namespace formats
