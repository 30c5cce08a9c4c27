#pragma once

#include "library/formats/ChunkCollection.h"
#include "library/formats/PcmCodec.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvanta
{
// Writes WAV files: 8-bit unsigned, 16 and 24-bit integer and 32-bit float
// samples, WAVE_FORMAT_EXTENSIBLE when the layout has a speaker mask, RF64
// when the file outgrows 32-bit sizes. The header carries the chunks of the
// given collection (not owned, may be null) between the format chunk and
// the audio; the metadata values are not written.
//
// Header layout (its size never changes, so rewriting it never moves the
// audio): "RIFF" or "RF64", "WAVE", "JUNK" (or "ds64") sized so that it and
// the format chunk take 84 bytes, "fmt ", the collected chunks, "data".
class WavAudioFormatWriter : public juce::AudioFormatWriter
{
public:
    WavAudioFormatWriter (juce::OutputStream* destStream, double sampleRate, const juce::AudioChannelSet& channelLayout, unsigned int bitsPerSample,
                          const juce::StringPairArray& metadataValues, ChunkCollection* chunks);
    ~WavAudioFormatWriter() override;

    bool write (const int** samplesToWrite, int numSamples) override;
    bool flush() override;

    // The collection whose chunks the header carries; not owned.
    ChunkCollection* metadataChunks = nullptr;

    // The codes a WAV header writes itself and never takes from a collection.
    static const juce::Array<int>& ownCodes();

    // Writes a complete WAV header for audioBytes bytes of audio: the format
    // chunk body as given, then the chunks. RF64 when asked or when a size
    // does not fit in 32 bits.
    static bool writeHeader (juce::OutputStream& out, const juce::MemoryBlock& formatBody, const ChunkCollection* chunks, juce::int64 audioBytes,
                             bool forceRF64);

    // The size of the header writeHeader() writes.
    static juce::int64 getHeaderSize (const juce::MemoryBlock& formatBody, const ChunkCollection* chunks);

private:
    void writeHeaderAgain (ChunkCollection* chunks, bool finalHeader);
    juce::MemoryBlock makeFormatChunk (bool extensible) const;

    PcmCodec::Encoding encoding;
    juce::uint32 channelMask = 0;
    juce::int64 headerPosition = 0;
    juce::int64 headerSize = -1;
    juce::uint64 bytesWritten = 0;
    bool writeFailed = false;
    juce::HeapBlock<char> scratch;
    size_t scratchSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavAudioFormatWriter)
};
} // namespace orvanta
