#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace formats
{
// The MP3 format of this program (in place of JUCE's), decoding through
// libmpg123. Its reader is sample-accurate: a read at any position gives
// the same samples as decoding the file from its start, and the encoder's
// delay and padding named by a LAME/Info tag are not part of the sound
// (gapless). The length is the number of frames the file really holds,
// found by scanning its frame headers when it opens. Read only: it makes
// no writers.
class Mp3AudioFormat : public juce::AudioFormat
{
public:
    Mp3AudioFormat();
    ~Mp3AudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    // Null for a stream in which the decoder finds no MPEG audio, or none
    // that lasts beyond the encoder's delay and padding. The rate and
    // channel count are those of the first frame: later mono or stereo
    // frames are converted to it, and a change of rate ends the sound
    // (the rest reads as silence).
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override { return nullptr; }
    using juce::AudioFormat::createWriterFor;
};
} // namespace formats
