/*
 * Checks the callout's two children, a label and a close button: their starting properties, their
 * places at several sizes, and the callback a click leads to. Setting a text on the callout has to
 * show up in the child.
 */
#include "LookTestHelpers.h"
#include "support/TestSupport.h"

#include "ui/look/SimpleCallout.h"

#include <gtest/gtest.h>

TEST (SimpleCallout, BuildsLabelAndCloseButton)
{
    SimpleCallout callout;
    auto& button = callout.getCloseButton();
    EXPECT_EQ (button.getName(), "Close");
    EXPECT_EQ (button.getButtonText(), "Close");
    EXPECT_EQ (button.getProperties()["buttonType"].toString(), "MessageDialog");
    EXPECT_FALSE (button.getClickingTogglesState());
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ ((int) button.getProperties()["backgroundOnColourId"], 0x2000065);
    EXPECT_EQ ((int) button.getProperties()["backgroundOffColourId"], 0x2000065);
    EXPECT_EQ ((int) button.getProperties()["contentOnColourId"], 0x2000052);
    EXPECT_EQ ((int) button.getProperties()["contentOffColourId"], 0x2000052);
    EXPECT_TRUE (button.isVisible());

    auto& label = callout.getLabel();
    EXPECT_EQ ((int) label.getProperties()["overrideColour"], 0x2000058);
    EXPECT_EQ (label.getMaxLines(), 2);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 16.0f);
    EXPECT_TRUE (label.isVisible());

    callout.setText ("Drop files here");
    callout.setButtonText ("Got it");
    EXPECT_EQ (label.getText(), "Drop files here");
    EXPECT_EQ (button.getButtonText(), "Got it");
}

// The inner area leaves 16 px at the sides and 12 above and below, and never shrinks below 0. The
// button sits in its bottom right corner: for 200 x 100 that is 16 + 168 - 60 = 124 and 12 + 76 -
// 24 = 64. At 20 x 10 the inner area is empty and the button keeps its size, so it lands at 16 -
// 60 = -44 and 12 - 24 = -12.
TEST (SimpleCallout, LayoutKeepsTheButtonInTheBottomRightCorner)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> button, label;
    };
    const Case cases[] = {
        { 200, 100, { 124, 64, 60, 24 }, { 16, 12, 168, 64 } },
        { 300, 60, { 224, 24, 60, 24 }, { 16, 12, 268, 24 } },
        { 20, 10, { -44, -12, 60, 24 }, { 16, 12, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SimpleCallout callout;
        callout.setSize (c.w, c.h);
        EXPECT_EQ (callout.getCloseButton().getBounds(), c.button) << c.w << "x" << c.h;
        EXPECT_EQ (callout.getLabel().getBounds(), c.label) << c.w << "x" << c.h;
    }
}

TEST (SimpleCallout, ButtonRunsTheCallback)
{
    SimpleCallout callout;
    int clicks = 0;
    callout.setOnButtonClicked ([&] { ++clicks; });
    callout.getCloseButton().triggerClick();
    // triggerClick only posts the click, so messages have to run before the callback can.
    orvanta::test::pumpUntil ([&] { return clicks > 0; }, 2000);
    EXPECT_EQ (clicks, 1);
}
