/*
 * Checks how a label measures and draws text that may take several rows. Height and row count are
 * asked for a given width, and the height comes out as whole rows of the font height. Rows made by
 * wrapping are held to a limit that starts at one, while explicit line breaks give rows that the
 * limit does not cut. The drawing test paints the label into an image and searches it for one
 * exact colour.
 */
#include "LookTestHelpers.h"

#include "ui/look/MultilineLabel.h"

#include <gtest/gtest.h>

TEST (MultilineLabel, MeasuresOneLineUntilTheLimitIsRaised)
{
    looktest::DefaultLookAndFeel scoped;
    MultilineLabel label;
    label.setFont (juce::Font (20.0f));
    const juce::String longText ("a long text without any line break that needs many lines at this width");
    label.setText (longText);

    EXPECT_EQ (label.getMaxLines(), 1);
    EXPECT_EQ (label.getJustification(), (int) juce::Justification::topLeft);
    bool self = true, children = true;
    label.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
    EXPECT_EQ (label.getTextHeight (100), 20);
    EXPECT_EQ (label.getNumLines (100), 1);

    // The text needs at least three rows at width 100, so the limit decides the result: 3 rows of
    // 20 make 60.
    label.setMaxLines (3);
    EXPECT_EQ (label.getTextHeight (100), 60);
    EXPECT_EQ (label.getNumLines (100), 3);

    // The limit is a ceiling, not a fixed height: one row of 20 is measured although three are
    // allowed.
    label.setText ("short");
    EXPECT_EQ (label.getTextHeight (300), 20);
}

TEST (MultilineLabel, ExplicitLineBreaksGiveARowEach)
{
    looktest::DefaultLookAndFeel scoped;
    MultilineLabel label;
    label.setFont (juce::Font (16.0f));
    label.setText ("one\ntwo\nthree");
    // Limits below, at and above the three rows of text must give the same height, 3 * 16 = 48.
    for (int lines : { 1, 3, 10 })
    {
        label.setMaxLines (lines);
        EXPECT_EQ (label.getTextHeight (300), 48) << lines;
        EXPECT_EQ (label.getNumLines (300), 3) << lines;
    }
}

TEST (MultilineLabel, DrawsInItsOverrideColour)
{
    looktest::DefaultLookAndFeel scoped;
    MultilineLabel label;
    label.setSize (200, 40);
    label.setText ("HHHH");
    label.setFont (juce::Font (20.0f));

    // Paints the label anew on each call, so it picks up the colours set just before. The match is
    // on the exact ARGB value, so blended edge pixels do not count.
    const auto inkOf = [&] (juce::uint32 argb)
    { return looktest::boundsWhere (looktest::paint (label), [argb] (juce::Colour c) { return c.getARGB() == argb; }); };

    scoped.lf.setColour (ColourIds::multilineLabelText, juce::Colour (0xFF00FF00u));
    EXPECT_FALSE (inkOf (0xFF00FF00u).isEmpty());
    EXPECT_EQ (inkOf (0xFF00FF00u).getY() < 10, true); // top-left justified

    label.setOverrideColour (ColourIds::alertText);
    EXPECT_EQ ((int) label.getProperties()["overrideColour"], (int) ColourIds::alertText);
    EXPECT_TRUE (inkOf (0xFF00FF00u).isEmpty());
    EXPECT_FALSE (inkOf (0xFFFB615Du).isEmpty());
}

TEST (MultilineLabel, DefaultColourIsTheLabelTextDefault)
{
    MainLookAndFeel lf;
    EXPECT_EQ (lf.findColour (ColourIds::multilineLabelText), lf.findColour (juce::Label::textColourId));
}
