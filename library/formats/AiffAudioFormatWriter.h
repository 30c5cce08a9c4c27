#pragma once

#include "library/formats/ChunkAudioFormatWriter.h"

namespace formats
{
// Writes AIFF files of 8, 16, 24 or 32-bit big-endian integer samples. The
// header: "FORM", "AIFF", "COMM" (18 bytes), the chunks of the given
// collection (not owned, may be null), "SSND". The metadata values are not
// written.
class AiffAudioFormatWriter : public ChunkAudioFormatWriter
{
public:
    AiffAudioFormatWriter (juce::OutputStream* destStream, double sampleRate, unsigned int numChannels, unsigned int bitsPerSample,
                           const juce::StringPairArray& metadataValues, ChunkCollection* chunks);
    ~AiffAudioFormatWriter() override;

    // The codes an AIFF header writes itself and never takes from a collection.
    static const juce::Array<int>& ownCodes();

    // Writes "FORM", the form type, "COMM" with the given body, the chunks
    // and the header of an "SSND" chunk of soundBodyLength bytes (its offset
    // and block-size fields included); the sound body follows. Chunks
    // captured by position only are copied from chunkSource when given.
    static bool writeHeader (juce::OutputStream& out, const char* formType, const juce::MemoryBlock& commonBody, const ChunkCollection* chunks,
                             juce::int64 soundBodyLength, juce::InputStream* chunkSource = nullptr);

protected:
    juce::int64 getCurrentHeaderSize() const override;
    bool writeCurrentHeader (juce::OutputStream& out) const override;
    bool canGrowBy (juce::uint64 numBytes) const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiffAudioFormatWriter)
};
} // namespace formats
