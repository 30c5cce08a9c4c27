#pragma once

#include "library/formats/ChunkCollection.h"
#include "library/formats/PcmCodec.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvanta
{
// Writes AIFF files of 8, 16, 24 or 32-bit big-endian integer samples. The
// header: "FORM", "AIFF", "COMM" (18 bytes), the chunks of the given
// collection (not owned, may be null), "SSND". The metadata values are not
// written.
class AiffAudioFormatWriter : public juce::AudioFormatWriter
{
public:
    AiffAudioFormatWriter (juce::OutputStream* destStream, double sampleRate, unsigned int numChannels, unsigned int bitsPerSample,
                           const juce::StringPairArray& metadataValues, ChunkCollection* chunks);
    ~AiffAudioFormatWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;

    ChunkCollection* metadataChunks = nullptr;

    // The codes an AIFF header writes itself and never takes from a collection.
    static const juce::Array<int>& ownCodes();

    // Writes "FORM", the form type, "COMM" with the given body, the chunks
    // and the header of an "SSND" chunk of soundBodyLength bytes (its offset
    // and block-size fields included); the sound body follows.
    static bool writeHeader (juce::OutputStream& out, const char* formType, const juce::MemoryBlock& commonBody, const ChunkCollection* chunks,
                             juce::int64 soundBodyLength);

private:
    void writeHeaderAgain (bool finalHeader);

    PcmCodec::Encoding encoding;
    juce::int64 headerPosition = 0;
    juce::int64 headerSize = -1;
    juce::uint64 bytesWritten = 0;
    juce::uint64 framesWritten = 0;
    bool writeFailed = false;
    juce::HeapBlock<char> scratch;
    size_t scratchSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiffAudioFormatWriter)
};
} // namespace orvanta
