#include "LookTestHelpers.h"

#include "ui/look/Checkbox.h"
#include "ui/look/CollectionsLookAndFeel.h"

#include <gtest/gtest.h>

using namespace ColourIds;

TEST (CollectionsLookAndFeel, CheckboxBoxTickAndText)
{
    CollectionsLookAndFeel lnf;
    lnf.setColour (selectedText, juce::Colour (0xFF00FF00U)); // activeControl after the refresh
    lnf.setColour (inactiveContent, juce::Colour (0xFFFF0000U));
    lnf.setColour (raisedBackground, juce::Colour (0xFF0000FFU));
    lnf.setColour (brightText, juce::Colour (0xFFFFFFFFU));
    lnf.refreshColours();

    Checkbox box ("Show all");
    box.setLookAndFeel (&lnf);
    box.setSize (120, 20);

    // Unticked: a 16-px outline at (0, 2) in inactiveContent.
    auto image = looktest::paint (box);
    const auto outline = looktest::boundsWhere (image, [] (juce::Colour p) { return p.getRed() > 200 && p.getGreen() < 60; });
    EXPECT_EQ (outline, juce::Rectangle<int> (0, 2, 16, 16));
    EXPECT_EQ (image.getPixelAt (8, 10).getAlpha(), 0);

    // Text starts 14 px right of a box as high as the row.
    const auto text = looktest::boundsWhere (image, [] (juce::Colour p) { return p.getAlpha() > 60 && p.getBlue() > 200 && p.getRed() > 200; });
    ASSERT_FALSE (text.isEmpty());
    EXPECT_GE (text.getX(), 34);

    // Ticked: a filled box with the tick in raisedBackground.
    box.setToggleState (true, juce::dontSendNotification);
    image = looktest::paint (box);
    EXPECT_EQ (image.getPixelAt (1, 3), juce::Colour (0xFF00FF00U));
    const auto tick = looktest::boundsWhere (image, [] (juce::Colour p) { return p.getBlue() > 200 && p.getRed() < 60 && p.getGreen() < 60; });
    ASSERT_FALSE (tick.isEmpty());
    EXPECT_GE (tick.getX(), 2);
    EXPECT_LE (tick.getRight(), 15);
    box.setLookAndFeel (nullptr);
}
