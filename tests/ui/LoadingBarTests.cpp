/*
 * Checks a progress bar whose moving segment is computed from an animation position between 0 and
 * 1. Most tests set the position by hand and read the segment or the painted pixels; the last one
 * lets the bar's own animation run under a pumped message loop.
 */
#include "LookTestHelpers.h"
#include "support/TestSupport.h"

#include "ui/look/LoadingBar.h"

#include <gtest/gtest.h>

using namespace ColourIds;

TEST (LoadingBar, SegmentAtTheAnimationValues)
{
    LoadingBar bar;
    bar.setSize (200, 10);

    struct Case
    {
        double value;
        int x, width;
    };
    // The full segment is 50 px, a quarter of the bar, and is centred at 0.5 with 75 px on either
    // side. It grows in from the left and shrinks out at the right. At 0.75, quadOut (0.5) = 0.75
    // gives 56.25 + 100 = 156.25, cut to 156.
    const Case cases[] = {
        { 0.0, 0, 0 },   { 0.25, (int) (0.25 * 75), 25 }, { 0.5, 75, 50 }, { 0.75, 156, 25 }, // int (quadOut (0.5) * 75 + 75 + 50 - 25)
        { 1.0, 200, 0 },
    };
    for (const auto& c : cases)
    {
        bar.setAnimationPosition (c.value);
        EXPECT_EQ (bar.getSegmentX(), c.x) << c.value;
        EXPECT_EQ (bar.getSegmentWidth(), c.width) << c.value;
    }
}

TEST (LoadingBar, AThreePixelBarNeverShowsASegment)
{
    LoadingBar bar;
    // A quarter of 3 px is 0.75, less than one whole pixel.
    bar.setSize (3, 10);
    for (double v = 0.0; v <= 1.0; v += 0.05)
    {
        bar.setAnimationPosition (v);
        EXPECT_EQ (bar.getSegmentWidth(), 0) << v;
    }
}

TEST (LoadingBar, PaintsTrackAndSegmentThroughTheLookAndFeel)
{
    looktest::DefaultLookAndFeel look;
    look.lf.setColour (loadingBarBackground, juce::Colour (0xFF0000FFU));
    look.lf.setColour (loadingBarProgress, juce::Colour (0xFFFF0000U));

    LoadingBar bar;
    bar.setSize (200, 10);
    bar.setAnimationPosition (0.5);

    const auto image = looktest::paint (bar);
    EXPECT_EQ (image.getPixelAt (20, 5), juce::Colour (0xFF0000FFU));
    const auto segment = looktest::boundsWhere (image, [] (juce::Colour p) { return p.getRed() > 200 && p.getBlue() < 60; });
    // The segment spans 75 to 125 but is painted 1 px in from each end.
    EXPECT_EQ (segment.getX(), 76);
    EXPECT_EQ (segment.getRight(), 124);
}

TEST (LoadingBar, RunsBetweenStartAndStop)
{
    LoadingBar bar;
    bar.setSize (200, 10);
    EXPECT_FALSE (bar.isRunning());

    bar.start();
    EXPECT_TRUE (bar.isRunning());
    // The segment has no width at position 0, so a width above zero shows that the animation has
    // moved on.
    orvanta::test::pumpUntil ([&] { return bar.getSegmentWidth() > 0; }, 2000);
    EXPECT_GT (bar.getSegmentWidth(), 0);

    bar.stop();
    EXPECT_FALSE (bar.isRunning());
}
