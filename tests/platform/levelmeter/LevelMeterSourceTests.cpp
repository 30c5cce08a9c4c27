/*
 * Sends blocks with known levels through LevelMeterSource and reads back RMS, peak, overall
 * maximum, clip flag and reduction for each channel. Time comes from a counter that the test moves
 * by hand, so hold and decay limits are checked to the millisecond without waiting. State builds
 * up from one measureBlock call to the next, so the order of blocks and clock steps within a test
 * matters.
 */
#include "platform/levelmeter/LevelMeterSource.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A source whose clock the test moves.
struct ClockedSource : levelmeter::LevelMeterSource
{
    // Replaces the real clock through the virtual function below. It stands still until a test
    // adds to it, so blocks measured in a row share the same time.
    juce::int64 now = 1000;
    juce::int64 getMillisecondCounter() const override { return now; }
};

// Makes one channel per level and flips the sign on every other sample. Peak and RMS then both
// equal the level: for 0.5 every square is 0.25, so the mean is 0.25 and its root 0.5. For a
// negative sample to count, its absolute value must be used.
juce::AudioBuffer<float> constantBlock (std::initializer_list<float> levels, int numSamples = 256)
{
    juce::AudioBuffer<float> buffer ((int) levels.size(), numSamples);
    int c = 0;
    for (auto level : levels)
    {
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (i % 2 == 0) ? level : -level);
        ++c;
    }
    return buffer;
}
} // namespace

TEST (LevelMeterSource, MeasuresRmsPeakAndOverallMaximumPerChannel)
{
    ClockedSource source;
    source.measureBlock (constantBlock ({ 0.5f, 0.25f }));

    ASSERT_EQ (source.getNumChannels(), 2);
    EXPECT_NEAR (source.getRMSLevel (0), 0.5f, 1e-5f);
    EXPECT_NEAR (source.getRMSLevel (1), 0.25f, 1e-5f);
    EXPECT_NEAR (source.getMaxLevel (0), 0.5f, 1e-6f);
    EXPECT_NEAR (source.getMaxOverallLevel (1), 0.25f, 1e-6f);
    EXPECT_FALSE (source.getClipFlag (0));
    EXPECT_FLOAT_EQ (source.getReductionLevel (0), 1.0f);
}

TEST (LevelMeterSource, SineRmsIsPeakOverRootTwo)
{
    ClockedSource source;
    // 100 Hz at 48000 samples per second gives 480 samples per period, so the buffer holds ten
    // whole periods and the RMS has no error from a cut-off wave. Sample 120 falls on the crest,
    // where the peak reaches 0.8; the RMS is about 0.566.
    juce::AudioBuffer<float> buffer (1, 4800);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.8f * std::sin (2.0f * juce::MathConstants<float>::pi * 100.0f * (float) i / 48000.0f));

    source.measureBlock (buffer);
    EXPECT_NEAR (source.getRMSLevel (0), 0.8f / std::sqrt (2.0f), 1e-3f);
    EXPECT_NEAR (source.getMaxLevel (0), 0.8f, 1e-3f);
}

TEST (LevelMeterSource, RmsAveragesOverTheWindowOfBlocks)
{
    ClockedSource source;
    // With two blocks in the window, the mean squares 1 and 0 average to 0.5, whose root is about
    // 0.707. The third block pushes the loud one out, which leaves zero.
    source.setRmsWindow (2);
    source.measureBlock (constantBlock ({ 1.0f }));
    source.measureBlock (constantBlock ({ 0.0f }));
    EXPECT_NEAR (source.getRMSLevel (0), std::sqrt (0.5f), 1e-5f);

    source.measureBlock (constantBlock ({ 0.0f }));
    EXPECT_NEAR (source.getRMSLevel (0), 0.0f, 1e-6f);
}

TEST (LevelMeterSource, HoldsAPeakForTheHoldTimeThenFollowsTheBlock)
{
    ClockedSource source;
    source.setMaxHoldMS (500);

    source.measureBlock (constantBlock ({ 0.9f }));
    // One millisecond before the hold ends the old peak still counts. The next step makes it
    // exactly 500, and the peak is released at that point, not one later.
    source.now += 499;
    source.measureBlock (constantBlock ({ 0.1f }));
    EXPECT_NEAR (source.getMaxLevel (0), 0.9f, 1e-6f);

    source.now += 1;
    source.measureBlock (constantBlock ({ 0.1f }));
    EXPECT_NEAR (source.getMaxLevel (0), 0.1f, 1e-6f);
    // The overall maximum stays until it is cleared.
    EXPECT_NEAR (source.getMaxOverallLevel (0), 0.9f, 1e-6f);

    // A higher peak replaces the held one at once.
    source.measureBlock (constantBlock ({ 0.7f }));
    EXPECT_NEAR (source.getMaxLevel (0), 0.7f, 1e-6f);

    source.clearMaxNum (0);
    EXPECT_FLOAT_EQ (source.getMaxOverallLevel (0), 0.0f);
}

TEST (LevelMeterSource, FullScaleSetsTheClipFlagUntilCleared)
{
    ClockedSource source;
    // The middle channel stays just below full scale: 1.0 itself already sets the flag, 0.99
    // doesn't.
    source.measureBlock (constantBlock ({ 1.0f, 0.99f, 1.5f }));
    EXPECT_TRUE (source.getClipFlag (0));
    EXPECT_FALSE (source.getClipFlag (1));
    EXPECT_TRUE (source.getClipFlag (2));

    source.measureBlock (constantBlock ({ 0.1f, 0.1f, 0.1f }));
    EXPECT_TRUE (source.getClipFlag (0)) << "the flag is sticky";

    source.clearClipFlag (0);
    EXPECT_FALSE (source.getClipFlag (0));
    EXPECT_TRUE (source.getClipFlag (2));

    source.clearAllClipFlags();
    EXPECT_FALSE (source.getClipFlag (2));
}

TEST (LevelMeterSource, ChannelCountFollowsTheBlockOrTheSetCount)
{
    ClockedSource source;
    EXPECT_EQ (source.getNumChannels(), 0);

    // A count set here wins over that of the block, so the second channel of the next block is
    // ignored. Setting 0 further down goes back to following the block.
    source.setNumChannels (1);
    EXPECT_EQ (source.getNumChannels(), 1);
    source.measureBlock (constantBlock ({ 0.5f, 0.25f }));
    EXPECT_EQ (source.getNumChannels(), 1);
    EXPECT_FLOAT_EQ (source.getRMSLevel (1), 0.0f) << "outside the measured channels";

    // More channels than the block has: the missing ones are silent.
    source.setNumChannels (3);
    source.measureBlock (constantBlock ({ 0.5f, 0.25f }));
    EXPECT_EQ (source.getNumChannels(), 3);
    EXPECT_FLOAT_EQ (source.getMaxLevel (2), 0.0f);

    source.setNumChannels (0);
    source.measureBlock (constantBlock ({ 0.5f, 0.25f }));
    EXPECT_EQ (source.getNumChannels(), 2);

    // Too large a count is cut to maxChannels, even before another block arrives.
    source.setNumChannels (1000);
    EXPECT_EQ (source.getNumChannels(), levelmeter::LevelMeterSource::maxChannels);
}

TEST (LevelMeterSource, MeasuresOnlyTheGivenFrames)
{
    ClockedSource source;
    auto buffer = constantBlock ({ 0.2f }, 512);
    // The spike at sample 400 lies outside the first range, 0 to 255, and inside the second, which
    // starts at 256 and is cut at the end of the buffer.
    buffer.setSample (0, 400, 0.9f);

    source.measureBlock (buffer, 0, 256);
    EXPECT_NEAR (source.getMaxLevel (0), 0.2f, 1e-6f);

    // Out-of-range arguments are clamped to the buffer.
    source.measureBlock (buffer, 256, 100000);
    EXPECT_NEAR (source.getMaxLevel (0), 0.9f, 1e-6f);
    // A negative start with no frames leaves nothing to measure, but the channel count must
    // survive it.
    source.measureBlock (buffer, -5, 0);
    EXPECT_EQ (source.getNumChannels(), 1);
}

TEST (LevelMeterSource, DecaysToSilenceOnlyAfter100MsWithoutBlocks)
{
    ClockedSource source;
    source.measureBlock (constantBlock ({ 0.5f }));

    // Exactly 100 ms is still within the limit; the levels drop at 101.
    source.now += 100;
    source.decayIfNeeded();
    EXPECT_GT (source.getRMSLevel (0), 0.0f);

    source.now += 1;
    source.decayIfNeeded();
    EXPECT_FLOAT_EQ (source.getRMSLevel (0), 0.0f);
    EXPECT_FLOAT_EQ (source.getMaxLevel (0), 0.0f);

    // The old blocks do not come back into the average.
    source.measureBlock (constantBlock ({ 0.1f }));
    // If the 0.5 block were still in, say, a two-block window, the result would be the root of
    // (0.25 + 0.01) / 2, about 0.36.
    EXPECT_NEAR (source.getRMSLevel (0), 0.1f, 1e-5f);
}

TEST (LevelMeterSource, ReductionLevelsAndBadIndicesAreSafe)
{
    ClockedSource source;
    source.measureBlock (constantBlock ({ 0.5f, 0.5f }));
    // Only this index is valid. -1 and maxChannels lie just outside either end of the range and
    // must change nothing, so channel 0 keeps its initial 1.0, which means no reduction.
    source.setReductionLevel (1, 0.5f);
    source.setReductionLevel (-1, 0.5f);
    source.setReductionLevel (levelmeter::LevelMeterSource::maxChannels, 0.5f);
    source.clearClipFlag (-1);
    source.clearMaxNum (99999);

    EXPECT_FLOAT_EQ (source.getReductionLevel (0), 1.0f);
    EXPECT_FLOAT_EQ (source.getReductionLevel (1), 0.5f);
    EXPECT_FLOAT_EQ (source.getRMSLevel (-1), 0.0f);
    // Channel 7 is within maxChannels but beyond the two measured ones, and reading it gives the
    // neutral value.
    EXPECT_FALSE (source.getClipFlag (7));
}
