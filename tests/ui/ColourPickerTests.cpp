/*
 * Exercises the colour picker's swatch grid, its selection by click, index or colour, and its
 * callback. The expected colours come from a look and feel created before the picker. Clicks
 * arrive through the message queue, so those checks pump messages until the callback has filled a
 * list.
 */
#include "LookTestHelpers.h"
#include "support/TestSupport.h"

#include "ui/look/ColourPicker.h"

#include <gtest/gtest.h>

using namespace ColourIds;

TEST (ColourPicker, PaletteSwatchesAndIdealSize)
{
    looktest::DefaultLookAndFeel look;
    ColourPicker picker;

    ASSERT_EQ (picker.getNumSwatches(), 18);
    EXPECT_EQ (picker.getColours()[0], look.lf.findColour (collectionColourNone));
    EXPECT_EQ (picker.getColours()[17], look.lf.findColour (collectionColour17));

    int w = 0, h = 0;
    picker.getIdealSize (w, h);
    // Nine columns at a pitch of 25 (a 20-pixel swatch plus a 5-pixel gap) give 225, and two rows
    // give 50, so the gap after the last swatch is counted.
    EXPECT_EQ (w, 225);
    EXPECT_EQ (h, 50);
    EXPECT_EQ (picker.getBounds().getWidth(), 225);

    EXPECT_EQ (picker.getSwatch (0)->getBounds(), juce::Rectangle<int> (0, 0, 20, 20));
    EXPECT_EQ (picker.getSwatch (8)->getBounds(), juce::Rectangle<int> (200, 0, 20, 20));
    // Index 9 starts the second row: 9 % 9 = 0 gives x = 0, and 9 / 9 = 1 gives y = 25.
    EXPECT_EQ (picker.getSwatch (9)->getBounds(), juce::Rectangle<int> (0, 25, 20, 20));
    EXPECT_EQ (picker.getSwatch (17)->getBounds(), juce::Rectangle<int> (200, 25, 20, 20));

    auto* swatch = picker.getSwatch (3);
    // The button does not flip itself on a click, so the toggle states checked in the click test
    // have to be set by other code.
    EXPECT_FALSE (swatch->getClickingTogglesState());
    EXPECT_EQ (swatch->getRadioGroupId(), 2);
    EXPECT_EQ (swatch->getBackgroundColour ("off"), picker.getColours()[3]);
    EXPECT_EQ ((int) swatch->getProperties()["iconHeight"], 10);
}

TEST (ColourPicker, ClickingASwatchSelectsOnlyItAndReportsOnce)
{
    looktest::DefaultLookAndFeel look;
    ColourPicker picker;

    // A list rather than the last index, so that a second report for the same click would show up.
    juce::Array<int> chosen;
    juce::Colour chosenColour;
    picker.onColourChosen = [&] (int index, juce::Colour colour)
    {
        chosen.add (index);
        chosenColour = colour;
    };

    picker.getSwatch (3)->triggerClick();
    orvanta::test::pumpUntil ([&] { return ! chosen.isEmpty(); }, 2000);
    ASSERT_EQ (chosen, juce::Array<int> ({ 3 }));
    EXPECT_EQ (chosenColour, picker.getColours()[3]);
    EXPECT_EQ (picker.getSelectedIndex(), 3);
    EXPECT_EQ (picker.getSelectedColour(), picker.getColours()[3]);

    for (int i = 0; i < picker.getNumSwatches(); ++i)
    {
        EXPECT_EQ (picker.getSwatch (i)->getToggleState(), i == 3) << i;
        // Only a selected swatch shows its tick.
        auto* swatch = picker.getSwatch (i);
        const auto tick = swatch->getContentColour (swatch->getToggleState() ? "on" : "off");
        EXPECT_EQ (tick.getAlpha() > 0, i == 3) << i;
    }

    picker.getSwatch (5)->triggerClick();
    orvanta::test::pumpUntil ([&] { return chosen.size() > 1; }, 2000);
    // Deselecting swatch 3 must not report anything, or the list would hold more than these two
    // entries.
    EXPECT_EQ (chosen, juce::Array<int> ({ 3, 5 }));
    EXPECT_FALSE (picker.getSwatch (3)->getToggleState());
}

TEST (ColourPicker, SelectingByIndexAndColour)
{
    looktest::DefaultLookAndFeel look;
    ColourPicker picker;

    // Negative indexes are clamped to the first swatch.
    picker.setSelectedIndex (-3);
    EXPECT_EQ (picker.getSelectedIndex(), 0);
    EXPECT_TRUE (picker.getSwatch (0)->getToggleState());

    picker.setSelectedColour (picker.getColours()[7]);
    EXPECT_EQ (picker.getSelectedIndex(), 7);
    EXPECT_TRUE (picker.getSwatch (7)->getToggleState());
    EXPECT_FALSE (picker.getSwatch (0)->getToggleState());

    // A colour that is not in the palette leaves the selection at 7.
    picker.setSelectedColour (juce::Colour (0x12345678U));
    EXPECT_EQ (picker.getSelectedIndex(), 7);

    // There is no clamp at the upper end: 40 is kept as the index, and the colour then reads as
    // the default transparent one.
    picker.setSelectedIndex (40);
    EXPECT_EQ (picker.getSelectedIndex(), 40);
    EXPECT_EQ (picker.getSelectedColour(), juce::Colour());
}
