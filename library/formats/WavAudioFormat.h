#pragma once

#include "library/formats/ChunkAudioFormat.h"

namespace formats
{
// The WAV format of this program (in place of JUCE's): reads RIFF/RF64
// WAVE files with every chunk walked, writes WAV with chunk collections and
// rewrites a file's metadata chunks without touching its audio.
class WavAudioFormat : public ChunkAudioFormat
{
public:
    WavAudioFormat();
    ~WavAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isChannelLayoutSupported (const juce::AudioChannelSet& channelSet) override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse, unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues, int qualityOptionIndex) override;
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse, const juce::AudioChannelSet& channelLayout,
                                              int bitsPerSample, const juce::StringPairArray& metadataValues, int qualityOptionIndex) override;

    // Rewrites the file with the collection's chunks between a copy of its
    // own format chunk and a byte-for-byte copy of its audio. Refuses (false,
    // file untouched) a null collection, a collection or file whose chunks
    // could not all be walked, a file with more than one format or data
    // chunk, and any write failure.
    bool replaceMetadata (const juce::File& file, const juce::StringPairArray& metadataValues, ChunkCollection* chunks) override;
};
} // namespace formats
