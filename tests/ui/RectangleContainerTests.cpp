/*
 * Checks a background panel that keeps its colour in its component properties, either as a hex
 * string or as the id of a look and feel colour. Painting is tested through single pixels of an
 * image, and clicks must go through the panel to what lies behind it.
 */
#include "LookTestHelpers.h"

#include "ui/look/RectangleContainer.h"

#include <gtest/gtest.h>

TEST (RectangleContainer, StoresTheColourAsLowerCaseHexWithoutLeadingZeros)
{
    RectangleContainer container;
    EXPECT_FLOAT_EQ (container.cornerSize, 1.0f);

    container.setBackgroundColour (juce::Colour (0xFFA0B0C0u));
    EXPECT_EQ (container.getProperties()["backgroundColour"].toString(), "ffa0b0c0");
    container.setBackgroundColour (juce::Colour (0x0A0B0C0Du));
    // The leading zero of 0x0A is dropped, so the string has seven digits instead of eight.
    EXPECT_EQ (container.getProperties()["backgroundColour"].toString(), "a0b0c0d");
}

TEST (RectangleContainer, PaintsItsColourOverItsBounds)
{
    looktest::DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::paneBackground, juce::Colour (0xFF123456u));

    RectangleContainer byHex;
    byHex.setSize (60, 30);
    byHex.setBackgroundColour (juce::Colour (0xFF20A040u));
    auto image = looktest::paint (byHex);
    EXPECT_TRUE (looktest::near (image.getPixelAt (30, 15), juce::Colour (0xFF20A040u)));

    RectangleContainer byId;
    byId.setSize (60, 30);
    byId.cornerSize = 10.9f; // truncated to 10
    // No hex colour is set on this one, so the id decides and the colour comes from the look and
    // feel.
    byId.getProperties().set ("backgroundColourId", (int) ColourIds::paneBackground);
    image = looktest::paint (byId);
    EXPECT_TRUE (looktest::near (image.getPixelAt (30, 15), juce::Colour (0xFF123456u)));
    // With a radius of 10 the corner pixel lies almost wholly outside the shape.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 40); // rounded corner
}

TEST (RectangleContainer, NeverTakesTheClicksOfTheButtonsOnIt)
{
    juce::Component panel;
    panel.setSize (200, 100);
    panel.setVisible (true);
    juce::TextButton button ("b");
    RectangleContainer container;
    panel.addAndMakeVisible (button);
    panel.addAndMakeVisible (container); // in front of the button
    button.setBounds (20, 20, 80, 30);
    container.setBounds (0, 0, 200, 100);

    EXPECT_EQ (panel.getComponentAt (40, 30), &button);
    // This point is on the container but beside the button, and the hit goes to the panel: the
    // container takes no clicks even where nothing else is.
    EXPECT_EQ (panel.getComponentAt (150, 80), &panel);
}
