/*
 * Checks the splash screen's and status bar's look-and-feel classes by drawing into a small image
 * or asking for colours, with no window opened. The drawing case compares the inked rectangle and
 * a pixel. The colour cases set an input colour, call refreshColours and read back what was
 * derived from it.
 */
#include "LookTestHelpers.h"

#include "ui/look/SplashLookAndFeel.h"
#include "ui/look/StatusBarLookAndFeel.h"

#include <gtest/gtest.h>

using namespace ColourIds;

TEST (SplashLookAndFeel, ProgressIsInsetByTwoPixels)
{
    SplashLookAndFeel lnf;
    juce::Component bar;
    bar.setLookAndFeel (&lnf);
    lnf.setColour (loadingBarProgress, juce::Colour (0xFFFF0000U));

    auto image = looktest::paintWith (60, 12, [&] (juce::Graphics& g) { lnf.drawLoadingBarProgress (g, bar, 0, 0, 50, 12); });
    // An inset of 2 on each side turns 50 x 12 at (0, 0) into 46 x 8 at (2, 2).
    EXPECT_EQ (looktest::opaqueBounds (image), juce::Rectangle<int> (2, 2, 46, 8));

    // 3 pixels high: a rectangle of height 0, nothing visible.
    image = looktest::paintWith (60, 12, [&] (juce::Graphics& g) { lnf.drawLoadingBarProgress (g, bar, 0, 0, 50, 3); });
    EXPECT_TRUE (looktest::anyInkBounds (image).isEmpty());

    // The bar's own colour wins over the look-and-feel's.
    bar.setColour (loadingBarProgress, juce::Colour (0xFF00FF00U));
    image = looktest::paintWith (60, 12, [&] (juce::Graphics& g) { lnf.drawLoadingBarProgress (g, bar, 0, 0, 50, 12); });
    EXPECT_EQ (image.getPixelAt (25, 6), juce::Colour (0xFF00FF00U));
    bar.setLookAndFeel (nullptr);
}

TEST (SplashLookAndFeel, RefreshSetsTheDarkTrackEveryTime)
{
    SplashLookAndFeel lnf;
    lnf.refreshColours();
    EXPECT_EQ (lnf.findColour (loadingBarBackground), juce::Colour (0xFF0E1B22U));
    // Red marks the value from before the call: if refreshColours put the dark track in ahead of
    // the base derivation, the progress bar background checked below would come out dark instead
    // of red.
    lnf.setColour (loadingBarBackground, juce::Colours::red);
    lnf.refreshColours();
    EXPECT_EQ (lnf.findColour (loadingBarBackground), juce::Colour (0xFF0E1B22U));
    // The base derivation saw the value from before the call.
    EXPECT_EQ (lnf.findColour (juce::ProgressBar::backgroundColourId), juce::Colour (juce::Colours::red));
}

TEST (StatusBarLookAndFeel, LabelTextFollowsTextC)
{
    StatusBarLookAndFeel lnf;
    lnf.setColour (textC, juce::Colour (0xFF123456U));
    lnf.refreshColours();
    EXPECT_EQ (lnf.findColour (juce::Label::textColourId), juce::Colour (0xFF123456U));
}
