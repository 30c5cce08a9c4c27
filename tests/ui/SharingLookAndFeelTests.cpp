/*
 * Paints checkboxes and toggle buttons through the look and feel and finds their parts by colour.
 * Look gives text, track and knob strongly different colours, the predicates pick those out, and
 * inkIn turns the matching pixels into a rectangle to compare with the expected layout. A change
 * of toggle state needs a new paint, as the image is only a snapshot.
 */
#include "LookTestHelpers.h"

#include "ui/look/Checkbox.h"
#include "ui/look/SharingLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ColourIds;

namespace
{
// The clipped image counts from its own corner, so the found bounds are moved back into the
// coordinates of the whole image. The area has to start inside the image, or that shift would be
// wrong.
juce::Rectangle<int> inkIn (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> pred)
{
    const auto b = looktest::boundsWhere (image.getClippedImage (area), std::move (pred));
    return b.isEmpty() ? b : b + area.getPosition();
}

// The alpha limit leaves out the faintest pixels of smoothed edges, which would widen the bounds.
bool isRed (juce::Colour p) { return p.getAlpha() > 60 && p.getRed() > 200 && p.getGreen() < 80; }
bool isGreen (juce::Colour p) { return p.getAlpha() > 60 && p.getGreen() > 200 && p.getRed() < 80; }

struct Look
{
    Look()
    {
        lnf.setColour (selectedItem, juce::Colour (0xFF00FF00U)); // checkboxTicked and the "on" track
        lnf.setColour (textB, juce::Colour (0xFFFF0000U)); // checkboxUnticked
        lnf.setColour (backgroundC, juce::Colour (0xFF0000FFU)); // knob
        lnf.setColour (textA, juce::Colour (0xFFFFFFFFU));
        // Called after the colours are set, so that it works from the test's values.
        lnf.refreshColours();
    }
    SharingLookAndFeel lnf;
};
} // namespace

TEST (SharingLookAndFeel, CheckboxIsTextWithATrailingTick)
{
    Look look;
    Checkbox box ("Editor");
    box.setLookAndFeel (&look.lnf);
    box.setSize (120, 20);

    auto image = looktest::paint (box);
    const auto untickedText = inkIn (image, { 0, 0, 120, 20 }, isRed);
    EXPECT_FALSE (untickedText.isEmpty()) << "text in checkboxUnticked";
    EXPECT_TRUE (inkIn (image, { 0, 0, 120, 20 }, isGreen).isEmpty()) << "no box, no tick";

    box.setToggleState (true, juce::dontSendNotification);
    image = looktest::paint (box);
    EXPECT_TRUE (inkIn (image, { 0, 0, 120, 20 }, isRed).isEmpty());

    // Rounded up to whole pixels, this is where the text ends; it splits the image into a text
    // part and a tick part, both green once ticked.
    const auto textWidth = (int) std::ceil (MainLookAndFeel::getStyledFont ("Regular", 14.0f).getStringWidthFloat ("Editor"));
    const auto text = inkIn (image, { 0, 0, textWidth + 2, 20 }, isGreen);
    const auto tick = inkIn (image, { textWidth + 3, 0, 120 - textWidth - 3, 20 }, isGreen);
    EXPECT_FALSE (text.isEmpty());
    ASSERT_FALSE (tick.isEmpty());
    // A 12 x 8 area 6 px after the text's end, vertically centred.
    EXPECT_GE (tick.getX(), textWidth + 5);
    EXPECT_LE (tick.getRight(), textWidth + 6 + 12 + 1);
    // Centred in 20 rows, 8 rows run from 6 to 14; the limits leave one pixel on each side for
    // smoothing.
    EXPECT_GE (tick.getY(), 5);
    EXPECT_LE (tick.getBottom(), 15);
    box.setLookAndFeel (nullptr);
}

TEST (SharingLookAndFeel, ToggleWithTextHasAShortTrack)
{
    Look look;
    juce::ToggleButton toggle ("Can edit");
    toggle.setLookAndFeel (&look.lnf);
    toggle.setSize (100, 20);

    const auto isBlue = [] (juce::Colour p) { return p.getAlpha() > 200 && p.getBlue() > 200 && p.getRed() < 60 && p.getGreen() < 60; };

    auto image = looktest::paint (toggle);
    auto knob = inkIn (image, { 0, 0, 100, 20 }, isBlue);
    // The knob is 14 px across with a 3 px gap: 3 to 17 when off, and 23 to 37 when on, as 40 - 3
    // = 37.
    EXPECT_EQ (knob.getX(), 3);
    EXPECT_EQ (knob.getRight(), 17);
    EXPECT_EQ (knob.getY(), 3);
    EXPECT_EQ (knob.getBottom(), 17);
    EXPECT_EQ (image.getPixelAt (30, 10), juce::Colour (0x26FFFFFFU).withAlpha ((juce::uint8) 0x26)) << "off track";
    EXPECT_EQ (image.getPixelAt (41, 10).getAlpha(), 0) << "the track is 40 wide";

    const auto text = inkIn (image, { 40, 0, 60, 20 }, [] (juce::Colour p) { return p.getAlpha() > 60; });
    ASSERT_FALSE (text.isEmpty());
    // The text starts about 6 px after the 40 px track.
    EXPECT_GE (text.getX(), 46);
    EXPECT_LE (text.getX(), 48);

    toggle.setToggleState (true, juce::dontSendNotification);
    image = looktest::paint (toggle);
    knob = inkIn (image, { 0, 0, 100, 20 }, isBlue);
    EXPECT_EQ (knob.getX(), 23);
    EXPECT_EQ (knob.getRight(), 37);
    // With the knob gone to the right, this point shows the bare track.
    EXPECT_TRUE (isGreen (image.getPixelAt (10, 10)));
    toggle.setLookAndFeel (nullptr);
}

TEST (SharingLookAndFeel, ToggleWithoutTextUsesTheWholeWidth)
{
    Look look;
    juce::ToggleButton toggle;
    toggle.setLookAndFeel (&look.lnf);
    toggle.setSize (60, 20);
    toggle.setToggleState (true, juce::dontSendNotification);

    const auto image = looktest::paint (toggle);
    // Row 2 is above the knob, which keeps a 3 px gap, so the track is what shows here.
    EXPECT_TRUE (isGreen (image.getPixelAt (30, 2)));
    const auto knob = inkIn (image, { 0, 0, 60, 20 }, [] (juce::Colour p) { return p.getAlpha() > 200 && p.getBlue() > 200 && p.getGreen() < 60; });
    // 60 - 3 = 57; a track of 40 would have put it at 37.
    EXPECT_EQ (knob.getRight(), 57);
    toggle.setLookAndFeel (nullptr);
}
