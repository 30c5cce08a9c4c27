#pragma once

#include "library/formats/ChunkAudioFormat.h"

namespace formats
{
// The AIFF format of this program (in place of JUCE's): reads AIFF and AIFC
// with every chunk walked, writes AIFF with chunk collections and rewrites a
// file's metadata chunks without touching its audio.
class AiffAudioFormat : public ChunkAudioFormat
{
public:
    AiffAudioFormat();
    ~AiffAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isChannelLayoutSupported (const juce::AudioChannelSet& channelSet) override;

    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream* streamToWriteTo, double sampleRateToUse, unsigned int numberOfChannels, int bitsPerSample,
                                              const juce::StringPairArray& metadataValues, int qualityOptionIndex) override;
    using juce::AudioFormat::createWriterFor;

    // Rewrites the file (AIFF stays AIFF, AIFC stays AIFC) with its own
    // "COMM" chunk, the collection's chunks and a byte-for-byte copy of its
    // "SSND" chunk. Refuses (false, file untouched) a null collection, a
    // collection or file whose chunks could not all be walked, a file with
    // more than one "COMM" or "SSND" chunk, and any write failure.
    bool replaceMetadata (const juce::File& file, const juce::StringPairArray& metadataValues, ChunkCollection* chunks) override;
};
} // namespace formats
