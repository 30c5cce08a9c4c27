/*
 * Checks how the combo box places and shows the icon that serves as its arrow. Size changes must
 * move the icon, and a change of the enabled state, in the box or in its parent, must show or hide
 * it.
 */
#include "LookTestHelpers.h"

#include "ui/look/VeskComboBox.h"

#include <gtest/gtest.h>

TEST (VeskComboBox, DrawsItsArrowAsAnIcon)
{
    looktest::DefaultLookAndFeel look;
    VeskComboBox box;
    EXPECT_FALSE ((bool) box.getProperties()["drawArrow"]);
    EXPECT_EQ (box.getArrowIcon().getParentComponent(), &box);
    bool clicks = true, childClicks = true;
    // Both flags start as true, so the false below must come from this call.
    box.getArrowIcon().getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    box.setSize (100, 24);
    EXPECT_EQ (box.getArrowIcon().getBounds(), juce::Rectangle<int> (85, 7, 10, 12));

    box.setSize (14, 10);
    // The right margin of 5 used above would give x = 14 - 5 - 10 = -1; the expected 2 leaves 2
    // pixels on each side.
    EXPECT_EQ (box.getArrowIcon().getBounds(), juce::Rectangle<int> (2, 0, 10, 12));
}

TEST (VeskComboBox, ADisabledBoxShowsNoArrow)
{
    looktest::DefaultLookAndFeel look;
    juce::Component parent;
    VeskComboBox box;
    parent.addAndMakeVisible (box);
    EXPECT_TRUE (box.getArrowIcon().isVisible());

    box.setEnabled (false);
    EXPECT_FALSE (box.getArrowIcon().isVisible());
    box.setEnabled (true);
    EXPECT_TRUE (box.getArrowIcon().isVisible());

    parent.setEnabled (false);
    EXPECT_FALSE (box.getArrowIcon().isVisible());
}
