#include "core/TimeText.h"
#include "ui/waveform/TimeRuler.h"

#include "../LookTestHelpers.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Columns with ink in one row of a painted ruler.
std::set<int> inkedColumns (const juce::Image& image, int row)
{
    std::set<int> cols;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, row).getAlpha() > 0)
            cols.insert (x);
    return cols;
}

juce::Image paintRuler (int w, double start, double end, double interval, int subdivisions, bool hasSound = true)
{
    TimeRuler ruler;
    ruler.setSize (w, 16);
    ruler.setRange (start, end, interval, subdivisions);
    ruler.setHasSound (hasSound);
    return looktest::paint (ruler);
}
} // namespace

TEST (TimeRuler, TenSecondsOverNineHundredPixelsTickEveryNinetyWithMinorTicksBetween)
{
    looktest::DefaultLookAndFeel lf;
    const auto image = paintRuler (901, 0.0, 10.0, 1.0, 2);

    // Row 1 lies above the labels: only major and minor ticks reach it.
    std::set<int> expected;
    for (int x = 0; x <= 900; x += 45)
        expected.insert (x);
    EXPECT_EQ (inkedColumns (image, 1), expected);

    // Row 5 (below the 3-pixel minor ticks) holds the major ticks but none
    // of the minor ones.
    const auto row5 = inkedColumns (image, 5);
    for (int x = 0; x <= 900; x += 90)
        EXPECT_TRUE (row5.count (x) == 1) << x;
    for (int x = 45; x <= 900; x += 90)
        EXPECT_TRUE (row5.count (x) == 0) << x;

    const auto times = TimeRuler::majorTickTimes (0.0, 10.0, 1.0);
    EXPECT_EQ (formatTimecodeShort (times.getFirst()), ".000");
    EXPECT_EQ (formatTimecodeShort (times[10]), "10.000");
}

TEST (TimeRuler, FirstTickOfAHundredthIntervalIsTheRangeStartItself)
{
    const auto times = TimeRuler::majorTickTimes (2.37, 2.41, 0.01);
    ASSERT_FALSE (times.isEmpty());
    EXPECT_NEAR (times.getFirst(), 2.37, 1e-12);
    EXPECT_EQ (formatTimecodeShort (times.getFirst()), "2.370");
    // The loop runs on to the tick after the last one.
    EXPECT_NEAR (times.getLast(), 2.42, 1e-9);
}

TEST (TimeRuler, NoIntervalOrNoSoundDrawsNothing)
{
    looktest::DefaultLookAndFeel lf;
    EXPECT_TRUE (looktest::anyInkBounds (paintRuler (300, 0.0, 10.0, 0.0, 2)).isEmpty());
    EXPECT_TRUE (looktest::anyInkBounds (paintRuler (300, 0.0, 10.0, 1.0, 2, false)).isEmpty());
}

TEST (TimeRuler, EmptyRangePutsEveryTickAtTheLastColumn)
{
    looktest::DefaultLookAndFeel lf;
    const auto image = paintRuler (300, 4.0, 4.0, 1.0, 2);
    EXPECT_EQ (inkedColumns (image, 1), (std::set<int> { 299 }));
}
