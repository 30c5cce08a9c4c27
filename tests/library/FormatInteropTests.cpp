/*
 * Writes one random signal with JUCE's writers and with the program's own, then decodes each file
 * with both readers and compares the samples. Whole files stay in memory between writeWith and
 * readWith, and expectSame does the comparing. The loops cover bit depths and channel counts, and
 * the messages name the failing combination.
 */
#include "library/formats/AiffAudioFormat.h"
#include "library/formats/WavAudioFormat.h"

#include <gtest/gtest.h>

// Files written by JUCE's own WAV and AIFF writers read the same through
// this program's readers, and the other way round.
namespace
{
juce::AudioBuffer<float> testSignal (int channels, int frames)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    // The seed comes from the shape, so 2 channels of 333 frames use 2333 on every run and a
    // failure can be repeated.
    juce::Random random (channels * 1000 + frames);

    // nextFloat gives 0 up to 1, so the samples lie between -0.9 and 0.9 and stay clear of full
    // scale, where integer formats clip.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 1.8f - 0.9f);

    return buffer;
}

juce::MemoryBlock writeWith (juce::AudioFormat& format, const juce::AudioBuffer<float>& buffer, int bits)
{
    juce::MemoryBlock block;
    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, 48000, (unsigned int) buffer.getNumChannels(), bits, {}, 0));

    // The writer takes the stream over only when it is created; after a null the stream still has
    // to be deleted here.
    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    // The writer has to go before the block is returned: JUCE's writers complete the header in
    // their destructor, and deleting the output stream trims the block to the bytes written.
    writer.reset();
    return block;
}

juce::AudioBuffer<float> readWith (juce::AudioFormat& format, const juce::MemoryBlock& block)
{
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (block, false), true));

    if (reader == nullptr)
        return {};

    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

void expectSame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const std::string& what)
{
    // The shapes are compared first because the loops below index b with the limits of a.
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels()) << what;
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples()) << what;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << what << " channel " << ch << " frame " << i;
}
} // namespace

TEST (FormatInterop, WavFilesOfEitherWriterReadTheSameThroughEitherReader)
{
    juce::WavAudioFormat theirs;
    formats::WavAudioFormat ours;

    for (int bits : { 8, 16, 24, 32 })
        for (int channels : { 1, 2, 6 })
        {
            // One 8-bit channel of 333 frames makes 333 bytes, so chunks of odd length are covered
            // too.
            auto signal = testSignal (channels, 333);
            auto what = std::to_string (bits) + " bits, " + std::to_string (channels) + " channels";

            auto fromTheirs = writeWith (theirs, signal, bits);
            ASSERT_FALSE (fromTheirs.isEmpty()) << what;
            expectSame (readWith (theirs, fromTheirs), readWith (ours, fromTheirs), "their file, " + what);

            auto fromOurs = writeWith (ours, signal, bits);
            ASSERT_FALSE (fromOurs.isEmpty()) << what;
            expectSame (readWith (ours, fromOurs), readWith (theirs, fromOurs), "our file, " + what);
            // Here one reader decodes both files, so a difference comes from how the two writers
            // stored the samples.
            expectSame (readWith (ours, fromOurs), readWith (ours, fromTheirs), "same samples, " + what);
        }
}

TEST (FormatInterop, AiffFilesOfEitherWriterReadTheSameThroughEitherReader)
{
    juce::AiffAudioFormat theirs;
    formats::AiffAudioFormat ours;

    // JUCE's AIFF writer takes these three depths. With another one writeWith would return an
    // empty block and the check for emptiness would fail.
    for (int bits : { 8, 16, 24 })
        for (int channels : { 1, 2, 3 })
        {
            auto signal = testSignal (channels, 321);
            auto what = std::to_string (bits) + " bits, " + std::to_string (channels) + " channels";

            auto fromTheirs = writeWith (theirs, signal, bits);
            ASSERT_FALSE (fromTheirs.isEmpty()) << what;
            expectSame (readWith (theirs, fromTheirs), readWith (ours, fromTheirs), "their file, " + what);

            auto fromOurs = writeWith (ours, signal, bits);
            ASSERT_FALSE (fromOurs.isEmpty()) << what;
            expectSame (readWith (ours, fromOurs), readWith (theirs, fromOurs), "our file, " + what);
        }
}
