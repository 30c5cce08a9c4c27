#include "PlaybackTestHelpers.h"

#include "platform/levelmeter/LevelMeterSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

using namespace playbacktest;

TEST (ReversingAudioFormatReaderSource, ReadsBackwardsFromThePosition)
{
    auto group = makeGroup ({ makeRamp (1, 5000, 48000.0) });
    ReversingAudioFormatReaderSource source (group);
    source.setReversed (true);
    source.setNextReadPosition (1000);

    juce::AudioBuffer<float> block (1, 4);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 4));

    EXPECT_EQ (block.getSample (0, 0), 999.0f);
    EXPECT_EQ (block.getSample (0, 1), 998.0f);
    EXPECT_EQ (block.getSample (0, 2), 997.0f);
    EXPECT_EQ (block.getSample (0, 3), 996.0f);
    EXPECT_EQ (source.getNextReadPosition(), 996);
}

TEST (ReversingAudioFormatReaderSource, ReadsOutsideTheFileAsSilenceAndServesLargeRequests)
{
    // A request larger than the staging buffers (as the resampler makes at
    // high speed) is served in full, before the start and past the end too.
    const juce::int64 length = 30000;
    auto group = makeGroup ({ makeRamp (2, length, 48000.0) });
    ReversingAudioFormatReaderSource source (group);

    for (bool backwards : { false, true })
    {
        source.setReversed (backwards);
        const juce::int64 start = backwards ? 20000 : 10000;
        source.setNextReadPosition (start);
        const int n = 25000;
        juce::AudioBuffer<float> block (2, n + 10);
        block.clear();
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 5, n));

        for (int j = 0; j < n; ++j)
        {
            const auto frame = backwards ? start - 1 - j : start + j;
            for (int c = 0; c < 2; ++c)
            {
                const float expected = (frame >= 0 && frame < length) ? rampValue (c, frame) : 0.0f;
                ASSERT_EQ (block.getSample (c, 5 + j), expected) << "frame " << frame << " backwards " << backwards;
            }
        }
        EXPECT_EQ (source.getNextReadPosition(), backwards ? start - n : start + n);
    }
}

TEST (ReversingAudioFormatReaderSource, MultiMonoGroupPutsFileKOnChannelK)
{
    std::vector<std::shared_ptr<juce::AudioFormatReader>> readers;
    for (int k = 0; k < 6; ++k)
        readers.push_back (makeConstant (1, 1000, 48000.0, (float) (k + 1)));
    auto group = makeGroup (readers);
    EXPECT_EQ (group.getNumChannels(), 6);

    ReversingAudioFormatReaderSource source (group);
    juce::AudioBuffer<float> block (6, 64);
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 64));
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ (block.getSample (k, 10), (float) (k + 1));
}

TEST (ReversibleAudioTransportSource, ReversedOneShotStopsWhenThePositionPassesZero)
{
    const juce::int64 length = 4800;
    Chain chain (makeRamp (1, length, 48000.0), 48000.0, 480);
    chain.looping.setPlayRange (0.0, 0.1);
    chain.setReversed (true);
    chain.looping.setNextReadPosition (length);
    chain.transport.start();

    std::vector<float> played;
    juce::AudioBuffer<float> block (2, 480);
    for (int i = 0; i < 20 && chain.transport.isPlaying(); ++i)
    {
        chain.transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 480));
        for (int j = 0; j < 480; ++j)
            played.push_back (block.getSample (0, j));
    }

    EXPECT_FALSE (chain.transport.isPlaying());
    EXPECT_TRUE (chain.transport.hasStreamFinished());
    EXPECT_LT (chain.looping.getNextReadPosition(), 0);
    ASSERT_GE (played.size(), 4u);
    EXPECT_EQ (played[0], 4799.0f);
    EXPECT_EQ (played[1], 4798.0f);
    EXPECT_EQ (played[4798], 1.0f);
}

TEST (ReversibleAudioTransportSource, AOneShotAtReducedSpeedEndsWhereTheSourceEndsAtAnyBlockSize)
{
    // At speed s (full speed too, where the resampler is bypassed) the sound
    // of an L-frame source lasts ceil (L / s) output frames, forwards from 0
    // and backwards from L; then the transport stops. The same frames come
    // out whatever the block size.
    const juce::int64 length = 10000;
    for (double semitones : { -12.0, -7.0, -1.0, 0.0 })
        for (bool backwards : { false, true })
        {
            std::vector<std::vector<float>> renders;
            for (int blockSize : { 512, 997, 64 })
            {
                Chain chain (makeConstant (1, length, 48000.0, 1.0f), 48000.0, blockSize);
                chain.looping.setPlayRange (0.0, (double) length / 48000.0);
                chain.looping.setFadesEnabled (false);
                chain.setReversed (backwards);
                chain.transport.setPitch (semitones);
                chain.looping.setNextReadPosition (backwards ? length : 0);
                chain.transport.start();

                const double speed = chain.transport.getResamplingRatio();
                const auto soundFrames = (int) std::ceil ((double) length / speed);
                const auto out = render (chain.transport, 1, soundFrames + 3000, blockSize);
                std::vector<float> frames (out.getReadPointer (0), out.getReadPointer (0) + out.getNumSamples());
                const auto trace = "speed " + std::to_string (speed) + (backwards ? " reversed" : " forwards") + ", block " + std::to_string (blockSize);

                for (int k = 0; k < soundFrames; ++k)
                    ASSERT_GT (frames[(size_t) k], 0.0f) << trace << ", frame " << k;
                for (size_t k = (size_t) soundFrames; k < frames.size(); ++k)
                    ASSERT_EQ (frames[k], 0.0f) << trace << ", frame " << k;
                EXPECT_FALSE (chain.transport.isPlaying()) << trace;
                EXPECT_TRUE (chain.transport.hasStreamFinished()) << trace;
                renders.push_back (frames);
            }
            for (size_t i = 1; i < renders.size(); ++i)
                EXPECT_EQ (renders[i], renders[0]) << "pitch " << semitones << (backwards ? " reversed" : " forwards");
        }
}

TEST (ReversibleAudioTransportSource, AtFullSpeedTheSourceFramesComeOutUnchangedAcrossSpeedChanges)
{
    // 100 %, then 200 % for 500 output frames (1000 source frames), then
    // 100 % again: the full-speed stretches are the source's own frames,
    // the second one going on from where the faster stretch ended.
    for (int blockSize : { 100, 250 })
    {
        Chain chain (makeRamp (2, 20000, 1000.0), 1000.0, blockSize);
        chain.looping.setPlayRange (0.0, 20.0);
        chain.looping.setFadesEnabled (false);
        chain.transport.start();

        const auto first = render (chain.transport, 2, 1000, blockSize);
        chain.transport.setPitch (12.0);
        render (chain.transport, 2, 500, blockSize);
        chain.transport.setPitch (0.0);
        const auto second = render (chain.transport, 2, 3000, blockSize);

        for (int i = 0; i < 1000; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (first.getSample (c, i), rampValue (c, i)) << "block " << blockSize << " frame " << i;
        for (int i = 0; i < 3000; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (second.getSample (c, i), rampValue (c, 2000 + i)) << "block " << blockSize << " frame " << i;
    }
}

TEST (LoopingAudioSource, FadeGainsForwardsAndReversed)
{
    const double rate = 48000.0;
    const juce::int64 length = 200000;
    auto group = makeGroup ({ makeConstant (1, length, rate, 1.0f) });
    ReversingAudioFormatReaderSource reader (group);
    LoopingAudioSource looping (&reader, 1);
    looping.setPlayRange (1.0, 3.0);
    looping.setFadeLengths (0.5, 0.5);

    const std::vector<std::pair<juce::int64, float>> expected { { 48000, 0.0f }, { 54000, 0.25f }, { 60000, 0.5f },
                                                                { 72000, 1.0f }, { 132000, 0.5f }, { 144000, 0.0f } };

    for (bool backwards : { false, true })
    {
        reader.setReversed (backwards);
        looping.setReversed (backwards);
        looping.setNextReadPosition (backwards ? length : 0);
        const auto out = render (looping, 1, (int) length, 512);

        auto gainAt = [&] (juce::int64 frame)
        {
            const auto index = backwards ? length - 1 - frame : frame;
            return out.getSample (0, (int) index);
        };

        for (auto [frame, gain] : expected)
            EXPECT_FLOAT_EQ (gainAt (frame), gain) << "frame " << frame << (backwards ? " reversed" : " forwards");

        // Every frame carries the gain of its own position (no block-rate
        // steps in either direction).
        for (juce::int64 f = 40000; f < 150000; f += 7)
            ASSERT_FLOAT_EQ (gainAt (f), (float) looping.getFadeGainAt (f)) << "frame " << f;
    }
}

TEST (LoopingAudioSource, InvalidRangesLeaveThePreviousRange)
{
    auto group = makeGroup ({ makeRamp (1, 200000, 48000.0) });
    ReversingAudioFormatReaderSource reader (group);
    LoopingAudioSource looping (&reader, 1);
    looping.setPlayRange (1.0, 2.5);

    for (auto [a, b] : std::vector<std::pair<double, double>> { { 2.0, 2.0 }, { 3.0, 1.0 } })
    {
        looping.setPlayRange (a, b);
        EXPECT_EQ (looping.getRangeStartSample(), 48000);
        EXPECT_EQ (looping.getRangeEndSample(), 120000);
        EXPECT_DOUBLE_EQ (looping.getRangeStartSeconds(), 1.0);
    }
}

TEST (LoopingAudioSource, EmptyRangeIsSilentAndOneShotRaisesEndOfRange)
{
    auto group = makeGroup ({ makeConstant (1, 10000, 1000.0, 1.0f) });
    ReversingAudioFormatReaderSource reader (group);
    LoopingAudioSource looping (&reader, 1);

    auto out = render (looping, 1, 100, 50);
    EXPECT_EQ (out.getMagnitude (0, 100), 0.0f);
    looping.setLoopEnabled (true);
    out = render (looping, 1, 100, 50);
    EXPECT_EQ (out.getMagnitude (0, 100), 0.0f);
    looping.setLoopEnabled (false);

    looping.setPlayRange (0.0, 1.0);
    looping.setNextReadPosition (960);
    EXPECT_FALSE (looping.endOfRangeReached);
    render (looping, 1, 30, 30);
    EXPECT_FALSE (looping.endOfRangeReached);
    render (looping, 1, 30, 30);
    EXPECT_TRUE (looping.endOfRangeReached);
}

struct LoopCase
{
    juce::int64 start;
    bool backwards;
};

class LoopWrap : public ::testing::TestWithParam<int>
{
};

TEST_P (LoopWrap, WrapsExactlyInBothDirectionsAtAnyBlockSize)
{
    const int blockSize = GetParam();
    const double rate = 1000.0;
    const juce::int64 total = 3000, a = 1000, b = 2000;

    for (auto c : std::vector<LoopCase> { { 1500, false }, { 500, false }, { 2500, false }, { 1500, true }, { 2500, true }, { 500, true } })
    {
        auto group = makeGroup ({ makeRamp (1, total, rate) });
        ReversingAudioFormatReaderSource reader (group);
        LoopingAudioSource looping (&reader, 1);
        looping.setPlayRange (1.0, 2.0);
        looping.setLoopEnabled (true);
        reader.setReversed (c.backwards);
        looping.setReversed (c.backwards);
        reader.setNextReadPosition (c.start);

        const int count = 9000;
        const auto out = render (looping, 1, count, blockSize);
        const auto model = loopModel (c.start, a, b, total, c.backwards, count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ (out.getSample (0, i), (float) model[(size_t) i]) << "index " << i << " start " << c.start << (c.backwards ? " reversed" : " forwards");
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, LoopWrap, ::testing::Values (1, 7, 512, 1000, 8192, 9000, 20000));

TEST (ReversibleAudioTransportSource, LoopedPlaybackThroughTheWholeChainIsBitExact)
{
    for (int blockSize : { 64, 441, 8192, 12000 })
    {
        Chain chain (makeRamp (2, 3000, 1000.0), 1000.0, blockSize);
        chain.looping.setPlayRange (1.0, 2.0);
        chain.looping.setLoopEnabled (true);
        chain.transport.setPosition (0.5);
        chain.transport.start();

        const auto out = render (chain.transport, 2, 6000, blockSize);
        const auto model = loopModel (500, 1000, 2000, 3000, false, 6000);
        for (int i = 0; i < 6000; ++i)
        {
            ASSERT_EQ (out.getSample (0, i), (float) model[(size_t) i]) << "block " << blockSize << " index " << i;
            ASSERT_EQ (out.getSample (1, i), rampValue (1, model[(size_t) i]));
        }
    }
}

struct SelectionCase
{
    int sourceChannels;
    juce::Array<bool> selection;
    bool sumToMono;
    std::vector<int> expectedSourceChannel; // per output; -1 silence, 99 the mean of channels 0 and 1
};

TEST (ReversibleAudioTransportSource, ChannelSelectionAndSumToMono)
{
    const std::vector<SelectionCase> cases {
        { 1, { true }, false, { 0, 0 } },
        { 1, { false }, false, { 0, 0 } },
        { 1, {}, false, { 0, -1 } },
        { 2, { false, true }, false, { 1, 1 } },
        { 4, { false, true, false, true }, false, { 1, 3, -1, -1 } },
        { 2, { true, true }, true, { 99, 99 } },
    };

    for (const auto& c : cases)
    {
        Chain chain (std::make_shared<FunctionReader> (c.sourceChannels, 10000, 1000.0, [] (int ch, juce::int64) { return (float) (ch + 1); }), 1000.0, 256);
        chain.looping.setPlayRange (0.0, 10.0);
        chain.transport.setSelectedChannels (c.selection);
        chain.transport.setSumToMono (c.sumToMono);
        chain.transport.start();

        const int outputs = (int) c.expectedSourceChannel.size();
        const auto out = render (chain.transport, outputs, 256, 256);
        for (int o = 0; o < outputs; ++o)
        {
            const int src = c.expectedSourceChannel[(size_t) o];
            const float expected = src < 0 ? 0.0f : src == 99 ? 1.5f : (float) (src + 1);
            EXPECT_FLOAT_EQ (out.getSample (o, 100), expected) << "source channels " << c.sourceChannels << " output " << o;
        }
    }
}

TEST (PlaybackChain, EveryFrameOfTheCallersBlockIsWrittenWhateverItHeld)
{
    // A device hands out buffers holding the last callback's samples. Each
    // stage, asked for more channels than it has or for frames past the end
    // of its sound, writes silence there: the source's frames where it has
    // them, zeros elsewhere, never what the block held before.
    const juce::int64 length = 1000;

    {
        auto group = makeGroup ({ makeRamp (2, length, 1000.0) });
        ReversingAudioFormatReaderSource source (group);
        source.setNextReadPosition (900);
        const auto out = render (source, 3, 300, 300);
        for (int j = 0; j < 300; ++j)
        {
            EXPECT_EQ (out.getSample (0, j), j < 100 ? rampValue (0, 900 + j) : 0.0f) << "reader, frame " << j;
            EXPECT_EQ (out.getSample (1, j), j < 100 ? rampValue (1, 900 + j) : 0.0f) << "reader, frame " << j;
            EXPECT_EQ (out.getSample (2, j), 0.0f) << "reader, frame " << j;
        }
    }

    {
        auto group = makeGroup ({ makeRamp (1, length, 1000.0) });
        ReversingAudioFormatReaderSource reader (group);
        LoopingAudioSource looping (&reader, 1);
        looping.setPlayRange (0.0, 1.0);
        looping.setFadesEnabled (false);
        looping.setNextReadPosition (900);
        const auto out = render (looping, 2, 200, 200);
        for (int j = 0; j < 200; ++j)
        {
            EXPECT_EQ (out.getSample (0, j), j < 100 ? rampValue (0, 900 + j) : 0.0f) << "one-shot, frame " << j;
            EXPECT_EQ (out.getSample (1, j), 0.0f) << "one-shot, frame " << j;
        }
    }

    {
        // A stereo sound fills the transport's second channel; the mono
        // sound loaded after it, played without a channel selection, leaves
        // that channel (and a third output) silent.
        auto stereo = makeGroup ({ makeRamp (2, length, 1000.0) });
        auto mono = makeGroup ({ makeRamp (1, length, 1000.0) });
        ReversingAudioFormatReaderSource stereoReader (stereo), monoReader (mono);
        LoopingAudioSource stereoLooping (&stereoReader, 2), monoLooping (&monoReader, 1);
        for (auto* l : { &stereoLooping, &monoLooping })
        {
            l->setPlayRange (0.0, 1.0);
            l->setFadesEnabled (false);
        }

        ReversibleAudioTransportSource transport;
        transport.setSource (&stereoLooping, 0, nullptr, 1000.0, 2);
        transport.prepareToPlay (256, 1000.0);
        transport.start();
        render (transport, 2, 256, 256);

        transport.setSource (&monoLooping, 0, nullptr, 1000.0, 1);
        transport.prepareToPlay (256, 1000.0);
        transport.setPosition (0.0);
        transport.start();
        const auto out = render (transport, 3, 256, 256);
        transport.setSource (nullptr);
        for (int j = 0; j < 256; ++j)
        {
            EXPECT_EQ (out.getSample (0, j), rampValue (0, j)) << "transport, frame " << j;
            EXPECT_EQ (out.getSample (1, j), 0.0f) << "transport, frame " << j;
            EXPECT_EQ (out.getSample (2, j), 0.0f) << "transport, frame " << j;
        }
    }
}

TEST (ReversibleAudioTransportSource, StopRampsDownOverOneBlockThenReturns)
{
    Chain chain (makeConstant (2, 100000, 1000.0, 1.0f), 1000.0, 512);
    chain.looping.setPlayRange (0.0, 100.0);
    chain.transport.start();

    juce::AudioBuffer<float> block (2, 512);
    chain.transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
    EXPECT_EQ (block.getSample (0, 511), 1.0f);

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;
    chain.transport.addChangeListener (&counter);

    std::atomic<bool> returned { false };
    std::thread stopper (
        [&]
        {
        chain.transport.stop();
        returned = true;
    });
    while (chain.transport.isPlaying())
        std::this_thread::yield();

    chain.transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
    stopper.join();

    EXPECT_TRUE (returned);
    for (int k = 0; k < 256; ++k)
        ASSERT_FLOAT_EQ (block.getSample (0, k), 1.0f - (float) k / 256.0f) << k;
    EXPECT_EQ (block.getMagnitude (0, 256, 256), 0.0f);

    chain.transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_GE (counter.count, 1);
    chain.transport.removeChangeListener (&counter);
}

TEST (ReversibleAudioTransportSource, PitchSetsTheResamplingRatio)
{
    Chain chain (makeRamp (1, 1000, 48000.0), 48000.0);
    chain.transport.setPitch (12.0);
    EXPECT_DOUBLE_EQ (chain.transport.getResamplingRatio(), 2.0);
    chain.transport.setPitch (-12.0);
    EXPECT_DOUBLE_EQ (chain.transport.getResamplingRatio(), 0.5);
    chain.transport.setPitch (0.0);
    EXPECT_DOUBLE_EQ (chain.transport.getResamplingRatio(), 1.0);

    Chain corrected (makeRamp (1, 1000, 96000.0), 48000.0);
    EXPECT_DOUBLE_EQ (corrected.transport.getResamplingRatio(), 2.0);
    EXPECT_EQ (corrected.transport.getTotalLength(), 500);
}

TEST (ReversibleAudioTransportSource, HighSpeedRendersWithoutOverrun)
{
    // 400 % speed with 2048-frame blocks makes the resampler ask for more
    // than 8192 frames at a time, in one-shot and looped playback.
    for (bool loop : { false, true })
    {
        Chain chain (makeRamp (2, 480000, 48000.0), 48000.0, 2048);
        chain.looping.setPlayRange (0.5, 9.0);
        chain.looping.setFadeLengths (0.1, 0.1);
        chain.looping.setLoopEnabled (loop);
        chain.transport.setPitch (24.0);
        EXPECT_DOUBLE_EQ (chain.transport.getResamplingRatio(), 4.0);
        chain.transport.start();

        const auto out = render (chain.transport, 2, 48000, 2048);
        EXPECT_GT (out.getMagnitude (0, 0, 48000), 0.0f);
        EXPECT_GE (chain.looping.getNextReadPosition(), loop ? 24000 : 190000);
    }
}

TEST (ReversibleAudioTransportSource, UnpreparedOrSourcelessTransportPlaysSilence)
{
    ReversibleAudioTransportSource transport;
    juce::AudioBuffer<float> block (2, 64);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.7f, 64);
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 64));
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);

    auto group = makeGroup ({ makeConstant (1, 1000, 1000.0, 1.0f) });
    ReversingAudioFormatReaderSource reader (group);
    LoopingAudioSource looping (&reader, 1);
    looping.setPlayRange (0.0, 1.0);
    transport.setSource (&looping, 0, nullptr, 1000.0, 1);
    transport.start();
    transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 64));
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
    transport.setSource (nullptr);
}

TEST (ReversibleAudioTransportSource, FeedsTheLevelMeterWhilePlaying)
{
    Chain chain (std::make_shared<FunctionReader> (2, 48000, 48000.0, [] (int ch, juce::int64) { return ch == 0 ? 0.5f : 0.25f; }), 48000.0, 256);
    chain.looping.setPlayRange (0.0, 1.0);
    levelmeter::LevelMeterSource meter;
    chain.transport.setLevelMeterSource (&meter);

    render (chain.transport, 2, 256, 256);
    EXPECT_EQ (meter.getMaxLevel (0), 0.0f); // not playing: nothing measured

    chain.transport.start();
    chain.transport.setSelectedChannels ({ true, true });
    render (chain.transport, 2, 256, 256);
    EXPECT_EQ (meter.getNumChannels(), 2);
    EXPECT_FLOAT_EQ (meter.getMaxLevel (0), 0.5f);
    EXPECT_FLOAT_EQ (meter.getMaxLevel (1), 0.25f);

    chain.transport.setSelectedChannels ({ false, true });
    render (chain.transport, 2, 256, 256);
    EXPECT_EQ (meter.getNumChannels(), 1);
    chain.transport.setLevelMeterSource (nullptr);
}
