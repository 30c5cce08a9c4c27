#include "Mp3TestFiles.h"
#include "PlaybackTestHelpers.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

using namespace playbacktest;

namespace
{
// What a seek may change in a decoded sample: float rounding only.
constexpr float decoderRounding = 1.0e-6f;

class Mp3PlaybackTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (! mp3test::encoderAvailable())
            GTEST_SKIP() << mp3test::missingEncoderMessage();
        const auto folder = orvanta::test::makeTempFolder ("mp3play");
        for (const auto& e : { mp3test::Encoding { "cbr", 2, 44100, { "-b:a", "192k" } }, mp3test::Encoding { "vbr", 2, 44100, { "-q:a", "3" } } })
        {
            const auto file = mp3test::makeMp3 (folder, e, 3 * 44100);
            ASSERT_TRUE (file.existsAsFile());
            files.push_back (file);
        }
    }

    std::shared_ptr<juce::AudioFormatReader> open (const juce::File& f) { return std::shared_ptr<juce::AudioFormatReader> (mp3test::openMp3 (f).release()); }

    // Each output frame i must be the in-order decode's frame sourceFrame(i).
    template <typename SourceFrame>
    static void expectFrames (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& reference, int count, SourceFrame sourceFrame,
                              const char* what)
    {
        float worst = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            const auto frame = sourceFrame (i);
            for (int c = 0; c < reference.getNumChannels(); ++c)
            {
                const float expected = frame >= 0 && frame < reference.getNumSamples() ? reference.getSample (c, (int) frame) : 0.0f;
                worst = juce::jmax (worst, std::abs (out.getSample (c, i) - expected));
            }
        }
        EXPECT_LE (worst, decoderRounding) << what << ", block " << GetParam();
    }

    std::vector<juce::File> files;
};
} // namespace

TEST_P (Mp3PlaybackTest, ReversedLoopedAndJumpedPlaybackEqualsTheInOrderDecode)
{
    const int block = GetParam();
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        auto reader = open (file);
        ASSERT_NE (reader, nullptr);
        const auto reference = mp3test::decodeInOrder (*reader);
        const auto length = reader->lengthInSamples;
        const double rate = reader->sampleRate;

        {
            // Reversed one-shot of the whole sound, from its end.
            Chain chain (open (file), 0.0, block);
            chain.looping.setPlayRange (0.0, (double) length / rate);
            chain.setReversed (true);
            chain.looping.setNextReadPosition (length);
            chain.transport.start();
            const int count = (int) length - 10;
            const auto out = render (chain.transport, 2, count, block);
            expectFrames (
                out, reference, count, [&] (int i) { return length - 1 - i; }, "reversed");
        }

        for (bool backwards : { false, true })
        {
            // A loop over [1 s, 2 s), entered from 0.5 s (forwards) or 2.5 s.
            Chain chain (open (file), 0.0, block);
            chain.looping.setPlayRange (1.0, 2.0);
            chain.looping.setLoopEnabled (true);
            chain.setReversed (backwards);
            const juce::int64 start = (juce::int64) ((backwards ? 2.5 : 0.5) * rate);
            chain.looping.setNextReadPosition (start);
            chain.transport.start();
            const int count = (int) (3.5 * rate);
            const auto out = render (chain.transport, 2, count, block);
            const auto model = loopModel (start, (juce::int64) rate, (juce::int64) (2 * rate), length, backwards, count);
            expectFrames (
                out, reference, count, [&] (int i) { return model[(size_t) i]; }, backwards ? "reversed loop" : "loop");
        }

        {
            // Forwards from the start, then a jump back and one ahead.
            Chain chain (open (file), 0.0, block);
            chain.looping.setPlayRange (0.0, (double) length / rate);
            chain.transport.start();
            const int first = 20000;
            const auto a = render (chain.transport, 2, first, block);
            expectFrames (
                a, reference, first, [] (int i) { return (juce::int64) i; }, "before the jumps");
            for (const juce::int64 target : { (juce::int64) 3001, length / 2 + 577, (juce::int64) 12345 })
            {
                chain.transport.setNextReadPosition (target);
                const auto b = render (chain.transport, 2, 15000, block);
                expectFrames (
                    b, reference, 15000, [&] (int i) { return target + i; }, "after a jump");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, Mp3PlaybackTest, ::testing::Values (512, 997));
