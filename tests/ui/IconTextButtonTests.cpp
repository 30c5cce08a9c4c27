/*
 * Checks how an icon-and-text button is put together, laid out and painted. The button is built
 * from an icon resource and a caption, given bounds, and then either asked for its icon's
 * rectangle or painted into an image whose pixels are searched by colour. Colour ids stored in the
 * button's properties choose the text and background colours, and the background's opacity also
 * changes the icon layout.
 */
#include "LookTestHelpers.h"

#include "ui/look/IconTextButton.h"

#include <gtest/gtest.h>

using namespace ColourIds;

TEST (IconTextButton, NameIsTheTextAndTheTypeIsSet)
{
    IconTextButton button ("icons/Window_Close_Icon.svg", "Remove all");
    EXPECT_EQ (button.getName(), "Remove all");
    EXPECT_EQ (button.getButtonText(), "Remove all");
    EXPECT_EQ (button.getProperties()["buttonType"].toString(), "IconTextButton");
    EXPECT_EQ (button.getIcon().getParentComponent(), &button);
    EXPECT_TRUE (button.getIcon().isVisible());
}

TEST (IconTextButton, PillBackgroundInsetsTheIcon)
{
    looktest::DefaultLookAndFeel look;
    look.lf.setColour (backgroundA, juce::Colour (0xFF0000FFU));
    look.lf.setColour (textC, juce::Colour (0xFFFF0000U));

    IconTextButton button ("icons/Window_Close_Icon.svg", "Remove all");
    button.setBounds (0, 0, 120, 20);
    button.resized();

    // s = 10; inset 6; x = 6 + floor ((min (108, 20) - 10) / 2) = 11; the
    // text starts 5 px after the icon and ends 6 px before the right edge.
    EXPECT_EQ (button.getIcon().getBounds(), juce::Rectangle<int> (11, 5, 10, 10));

    // Green text against a red icon and a blue pill lets the pixel tests below tell the three
    // parts apart. The property overrides the text colour only; the icon stays in textC.
    look.lf.setColour (textA, juce::Colour (0xFF00FF00U));
    button.getProperties().set ("textColour", (int) textA);

    const auto image = looktest::paint (button);
    // Near the top edge at mid-width, clear of the caption and the rounded ends, so only the pill
    // shows.
    EXPECT_EQ (image.getPixelAt (60, 1), juce::Colour (0xFF0000FFU));
    const auto icon = looktest::boundsWhere (image, [] (juce::Colour p) { return p.getRed() > 150 && p.getBlue() < 150 && p.getAlpha() > 100; });
    EXPECT_TRUE (juce::Rectangle<int> (11, 5, 10, 10).contains (icon)) << "the icon in textC";
    const auto text = looktest::boundsWhere (image, [] (juce::Colour p) { return p.getGreen() > 150 && p.getBlue() < 150 && p.getAlpha() > 100; });
    ASSERT_FALSE (text.isEmpty());
    // 26 is the icon's right edge, 11 + 10, plus the 5 px gap; 114 is 120 - 6.
    EXPECT_GE (text.getX(), 26);
    EXPECT_LE (text.getRight(), 114);
}

TEST (IconTextButton, TransparentBackgroundPaintsNoPill)
{
    looktest::DefaultLookAndFeel look;
    look.lf.setColour (transparentFill, juce::Colour (0x00FFFFFFU));

    IconTextButton button ("icons/Window_Close_Icon.svg", "");
    // A fully transparent background drops the 6 px inset, so the whole 120 px width enters the
    // formula below.
    button.getProperties().set ("backgroundColour", (int) transparentFill);
    button.setBounds (0, 0, 120, 30);
    button.resized();

    // s = 15; x = floor ((min (120, 30) - 15) / 2) = 7.
    EXPECT_EQ (button.getIcon().getBounds(), juce::Rectangle<int> (7, 7, 15, 15));

    // With an empty caption and a hidden icon, ink could come only from the pill.
    button.getIcon().setVisible (false);
    EXPECT_TRUE (looktest::anyInkBounds (looktest::paint (button)).isEmpty());
}
