#pragma once

#include "library/formats/ChunkAudioFormatWriter.h"

namespace formats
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
class WavAudioFormatWriter : public ChunkAudioFormatWriter
{
public:
    WavAudioFormatWriter (juce::OutputStream* destStream, double sampleRate, const juce::AudioChannelSet& channelLayout, unsigned int bitsPerSample,
                          const juce::StringPairArray& metadataValues, ChunkCollection* chunks);
    ~WavAudioFormatWriter() override;

    // The codes a WAV header writes itself and never takes from a collection.
    static const juce::Array<int>& ownCodes();

    // Writes a complete WAV header for audioBytes bytes of audio: the format
    // chunk body as given, then the chunks (those captured by position only
    // copied from chunkSource, the file they were captured from, when one is
    // given). RF64 when asked or when a size does not fit in 32 bits; its
    // "ds64" carries the sample count of the audio.
    static bool writeHeader (juce::OutputStream& out, const juce::MemoryBlock& formatBody, const ChunkCollection* chunks, juce::int64 audioBytes,
                             bool forceRF64, juce::InputStream* chunkSource = nullptr);

    // The size of the header writeHeader() writes.
    static juce::int64 getHeaderSize (const juce::MemoryBlock& formatBody, const ChunkCollection* chunks);

protected:
    juce::int64 getCurrentHeaderSize() const override;
    bool writeCurrentHeader (juce::OutputStream& out) const override;

private:
    juce::MemoryBlock makeFormatChunk() const;

    juce::uint32 channelMask = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavAudioFormatWriter)
};
} // namespace formats
