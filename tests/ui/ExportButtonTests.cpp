/*
 * Builds ExportButton objects directly and checks the settings they start with, where the arrow
 * lands, how a click behaves and which width they ask for. Most checks read state straight from
 * the button, while the click test has to run the message loop before its result shows.
 */
#include "LookTestHelpers.h"
#include "support/TestSupport.h"

#include "ui/look/ExportButton.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (ExportButton, SettingsAndArrow)
{
    ExportButton up (true), down (false);
    for (auto* b : { &up, &down })
    {
        const auto& p = b->getProperties();
        EXPECT_EQ (p["buttonType"].toString(), "StandardButton");
        EXPECT_EQ ((int) p["textJustification"], (int) juce::Justification::centredLeft);
        EXPECT_EQ ((int) p["textXOffset"], 8);
        EXPECT_TRUE (b->getToggleState());
        EXPECT_FALSE (b->getClickingTogglesState());
        ASSERT_NE (b->getArrow(), nullptr);
        EXPECT_EQ (b->getArrow()->getParentComponent(), b);
    }
}

TEST (ExportButton, ArrowColumnNearTheRightEdge)
{
    struct Case
    {
        int width;
        float columnX, columnWidth;
    };
    // The column ends 8 px from the right edge, so at width 100 it spans 84 to 92. It starts no
    // further left than 8, so at width 20 it shrinks to 8 to 12.
    const Case cases[] = { { 100, 84.0f, 8.0f }, { 24, 8.0f, 8.0f }, { 20, 8.0f, 4.0f } };

    for (const auto& c : cases)
    {
        ExportButton button (false);
        button.setSize (c.width, 20);
        // The transform takes the drawable's own bounds into the button's coordinates.
        const auto bounds = button.getArrow()->getDrawableBounds().transformedBy (button.getArrow()->getTransform());
        EXPECT_GE (bounds.getX(), c.columnX - 0.01f) << c.width;
        EXPECT_LE (bounds.getRight(), c.columnX + c.columnWidth + 0.01f) << c.width;
        EXPECT_NEAR (bounds.getCentreX(), c.columnX + c.columnWidth / 2.0f, 0.01f) << c.width;
    }
}

TEST (ExportButton, StaysOnWhenClicked)
{
    ExportButton button (true);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    // triggerClick posts a message, so onClick runs only once the loop is pumped.
    button.triggerClick();
    orvanta::test::pumpUntil ([&] { return clicks > 0; }, 2000);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (button.getToggleState());
}

TEST (ExportButton, BackgroundIdAndBestWidth)
{
    looktest::DefaultLookAndFeel look;
    ExportButton button (true);
    button.setBackgroundColourId (0x2000219);
    for (const auto* key : { "backgroundOnColourId", "backgroundOffColourId", "backgroundOnHoverColourId" })
        EXPECT_EQ ((int) button.getProperties()[key], 0x2000219) << key;

    button.setButtonText ("Send to Folder");
    button.setSize (150, 30);
    const auto font = look.lf.getTextButtonFont (button, 30);
    // The text width rounded up, with no padding added.
    EXPECT_EQ (button.getBestWidth(), (int) std::ceil (font.getStringWidthFloat ("Send to Folder")));
}
