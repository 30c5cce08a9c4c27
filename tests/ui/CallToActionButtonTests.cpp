/*
 * Builds call-to-action buttons from a size, a kind, a text and an icon path, then reads back the
 * properties, icon layout and flags the constructor left. One test covers a button with all four
 * arguments, a table covers other sizes and kinds, and the last leaves out the icon or the text.
 * Colours are compared as ids and not as painted pixels, so no look and feel is set up.
 */
#include "LookTestHelpers.h"

#include "ui/look/CallToActionButton.h"

#include <gtest/gtest.h>

using namespace ColourIds;

TEST (CallToActionButton, LargePrimaryWithIcon)
{
    StandardControls::CallToActionButton button (2, 0, "Sign up", "icons/External_Link_Icon.svg");
    const auto& p = button.getProperties();

    EXPECT_EQ (p["buttonType"].toString(), "CallToAction_Large");
    EXPECT_EQ (button.getIconHeight(), 12);
    EXPECT_EQ (button.iconXOffset, -10);
    EXPECT_EQ ((int) p["iconJustification"], (int) juce::Justification::centredRight);
    EXPECT_EQ ((int) p["textJustification"], (int) juce::Justification::centred);
    EXPECT_FALSE (button.textPinnedToIcon);
    EXPECT_FALSE (button.hoverIconsEnabled);
    EXPECT_FALSE (button.iconOnly);
    EXPECT_FALSE (button.getClickingTogglesState());
    EXPECT_EQ (button.getButtonText(), "Sign up");
    // The icon path has to resolve where the tests run, otherwise no drawable is loaded and this
    // fails.
    EXPECT_NE (button.getCurrentIcon(), nullptr);

    // On, off and hover share one background id, so the primary button does not change its fill
    // between these states.
    for (const auto* key : { "backgroundOnColourId", "backgroundOffColourId", "backgroundOnHoverColourId" })
        EXPECT_EQ ((int) p[key], (int) callToActionPrimaryBackground) << key;
    EXPECT_EQ ((int) p["contentOffColourId"], (int) callToActionPrimaryContent);
}

TEST (CallToActionButton, SizesAndKinds)
{
    struct Case
    {
        int size, kind;
        const char* type;
        int background, content;
    };
    // Size picks the type name and kind picks the colours. The last two rows lie outside 0 to 2 on
    // both sides and must give an empty type and no colours.
    const Case cases[] = {
        { 0, 1, "CallToAction_Small", callToActionSecondaryBackground, callToActionSecondaryContent },
        { 1, 2, "CallToAction_Medium", callToActionTertiaryBackground, callToActionTertiaryContent },
        { 3, 3, "", 0, 0 },
        { -1, -1, "", 0, 0 },
    };
    for (const auto& c : cases)
    {
        StandardControls::CallToActionButton button (c.size, c.kind, {}, {});
        const auto& p = button.getProperties();
        EXPECT_EQ (p["buttonType"].toString(), c.type) << c.size;
        // The default of 0 lets rows without a colour id go through the same comparison as the
        // others.
        EXPECT_EQ ((int) p.getWithDefault ("backgroundOffColourId", 0), c.background) << c.kind;
        EXPECT_EQ ((int) p.getWithDefault ("contentOffColourId", 0), c.content) << c.kind;
    }
}

TEST (CallToActionButton, WithoutIconKeepsTheDefaults)
{
    // Same size and kind as the first test, so the height of -1 and the offset of 0 come from the
    // empty icon path alone.
    StandardControls::CallToActionButton plain (2, 0, "Go", {});
    EXPECT_EQ (plain.getIconHeight(), -1);
    EXPECT_EQ (plain.iconXOffset, 0);
    EXPECT_EQ (plain.getCurrentIcon(), nullptr);
    EXPECT_FALSE (plain.getProperties().contains ("iconJustification"));

    StandardControls::CallToActionButton noText (0, 0, {}, {});
    EXPECT_TRUE (noText.getButtonText().isEmpty());
}
