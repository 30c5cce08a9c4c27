/*
 * Checks a new checkbox's settings, then clicks it twice and compares its toggle state with what
 * it paints. The tick is found by colour in the rendered image, so the look and feel must have its
 * colours set and refreshed before the first paint.
 */
#include "LookTestHelpers.h"
#include "support/TestSupport.h"

#include "ui/look/Checkbox.h"

#include <gtest/gtest.h>

using namespace ColourIds;

TEST (Checkbox, ConstructionSettings)
{
    Checkbox box ("Remember me");
    EXPECT_TRUE (box.getName().isEmpty());
    EXPECT_EQ (box.getLabelText(), "Remember me");
    EXPECT_DOUBLE_EQ ((double) box.getProperties()["fontSize"], -1.0);
    EXPECT_TRUE (box.getClickingTogglesState());
    EXPECT_FALSE (box.getTickShape().isEmpty());
}

TEST (Checkbox, ClickFlipsTheStateAndTheTick)
{
    looktest::DefaultLookAndFeel look;
    look.lf.setColour (backgroundA, juce::Colour (0xFF00FF00U)); // the tick colour after the refresh
    look.lf.refreshColours();

    Checkbox box ("A");
    box.setSize (80, 20);
    // Ranges are used because anti-aliased tick edges blend with what lies behind them.
    const auto isTick = [] (juce::Colour p) { return p.getAlpha() > 100 && p.getGreen() > 200 && p.getRed() < 60; };
    EXPECT_TRUE (looktest::boundsWhere (looktest::paint (box), isTick).isEmpty());

    // triggerClick only posts the click, so messages must be pumped before the state can change.
    box.triggerClick();
    orvanta::test::pumpUntil ([&] { return box.getToggleState(); }, 2000);
    ASSERT_TRUE (box.getToggleState());
    EXPECT_FALSE (looktest::boundsWhere (looktest::paint (box), isTick).isEmpty());

    box.triggerClick();
    orvanta::test::pumpUntil ([&] { return ! box.getToggleState(); }, 2000);
    EXPECT_FALSE (box.getToggleState());
    EXPECT_TRUE (looktest::boundsWhere (looktest::paint (box), isTick).isEmpty());
}
