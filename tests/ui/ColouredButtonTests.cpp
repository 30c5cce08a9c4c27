/*
 * Tests how a coloured button picks its background, content and icon from its current state, and
 * how it lays out and paints them. The state name follows from the toggle, hover and enabled
 * flags. It selects properties on the button, which hold a literal hex colour or a colour id that
 * is resolved through the button and its look and feel. A shared fixture supplies distinct colours
 * and a fixed 80 by 24 button, so single pixels of a painted image can tell which colour was used.
 */
#include "LookTestHelpers.h"

#include "ui/look/ColouredButton.h"

#include <gtest/gtest.h>

using looktest::ImageFixture;

namespace
{
// Gives the ids the button uses distinct opaque colours.
void colourIds (MainLookAndFeel& lf)
{
    // Distinct values make a wrong id visible in the comparisons. refreshColours must not run
    // after this, since it would replace disabledContent with a copy of backgroundA.
    const int ids[] = { ColourIds::selectedItem,     ColourIds::paneBackground,  ColourIds::raisedBackground,
                        ColourIds::inactiveContent,  ColourIds::disabledContent, ColourIds::secondaryText,
                        ColourIds::headerBackground, ColourIds::alertText,       ColourIds::textA };
    juce::uint32 n = 1;
    for (int id : ids)
        lf.setColour (id, juce::Colour (0xFF000000u | (n++ * 0x0F1F2Fu)));
}

struct ButtonFixture : ::testing::Test
{
    ButtonFixture()
    {
        colourIds (scoped.lf);
        parent.setSize (100, 40);
        parent.addAndMakeVisible (button);
        button.setBounds (0, 0, 80, 24);
        button.setButtonText ("Text");
    }

    juce::Colour colour (int id) { return scoped.lf.findColour (id); }

    // Member order matters: the button is destroyed first, then its parent, and the look and feel
    // they use goes last.
    looktest::DefaultLookAndFeel scoped;
    juce::Component parent;
    ColouredButton button;
};

// Two halves with their own element ids, both black, so any other colour in a painted icon comes
// from recolouring.
const char* const square = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10">
  <rect id="a" x="0" y="0" width="5" height="10" fill="#000000"/>
  <rect id="b" x="5" y="0" width="5" height="10" fill="#000000"/>
</svg>)";
} // namespace

TEST_F (ButtonFixture, DefaultStateColours)
{
    struct Case
    {
        const char* state;
        int background;
        int content;
    };
    // Both "on" states share their colours, and an unknown state name falls back to the "off"
    // pair.
    const Case cases[] = {
        { "off", ColourIds::raisedBackground, ColourIds::inactiveContent },
        { "offHover", ColourIds::disabledContent, ColourIds::secondaryText },
        { "on", ColourIds::selectedItem, ColourIds::paneBackground },
        { "onHover", ColourIds::selectedItem, ColourIds::paneBackground },
        { "disabled", ColourIds::raisedBackground, ColourIds::headerBackground },
        { "anything", ColourIds::raisedBackground, ColourIds::inactiveContent },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (button.getBackgroundColour (c.state), colour (c.background)) << c.state;
        EXPECT_EQ (button.getContentColour (c.state), colour (c.content)) << c.state;
        EXPECT_EQ (button.getIconColour (c.state), colour (c.content)) << c.state;
    }
}

TEST_F (ButtonFixture, PaintsTheCurrentStateBackground)
{
    EXPECT_EQ (button.getStateName(), "off");
    // Pixel (40, 2) lies near the top edge, above the text, so it shows the background alone.
    EXPECT_EQ (looktest::paint (button).getPixelAt (40, 2), colour (ColourIds::raisedBackground));

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.getStateName(), "on");
    EXPECT_EQ (looktest::paint (button).getPixelAt (40, 2), colour (ColourIds::selectedItem));

    // The toggle has to go off first, or hovering would give "onHover" instead of "offHover".
    button.setToggleState (false, juce::dontSendNotification);
    button.setState (juce::Button::buttonOver);
    EXPECT_EQ (button.getStateName(), "offHover");
    EXPECT_EQ (looktest::paint (button).getPixelAt (40, 2), colour (ColourIds::disabledContent));

    // A disabled parent disables the button even with its own flag set.
    parent.setEnabled (false);
    EXPECT_TRUE (button.isEnabled() == false);
    EXPECT_EQ (button.getStateName(), "disabled");
    EXPECT_EQ (looktest::paint (button).getPixelAt (40, 2), colour (ColourIds::raisedBackground));
}

TEST_F (ButtonFixture, PaintsTextInTheContentColour)
{
    button.setTextJustification (juce::Justification::centred, false);
    const auto image = looktest::paint (button);
    // An exact match finds only pixels fully covered by a glyph. Blended edge pixels do not count.
    const auto text = looktest::boundsWhere (image, [&] (juce::Colour c) { return c == colour (ColourIds::inactiveContent); });
    EXPECT_FALSE (text.isEmpty());
    // A left edge beyond 20 shows that the text is centred in the 80-pixel button and not at its
    // left side.
    EXPECT_GT (text.getX(), 20);
}

TEST_F (ButtonFixture, HexPropertyWinsOverColourId)
{
    button.setBackgroundColourId (ColourIds::alertText, ColouredButton::Off);
    EXPECT_EQ (button.getBackgroundColour ("off"), colour (ColourIds::alertText));

    button.setBackgroundColour (juce::Colour (0xFF123456u), ColouredButton::Off);
    // The literal colour is kept as ARGB hex text under a key of its own, so it hides the colour
    // id without erasing it.
    EXPECT_EQ (button.getProperties()["backgroundOffColour"].toString(), "ff123456");
    EXPECT_EQ (button.getBackgroundColour ("off").getARGB(), 0xFF123456u);
    EXPECT_EQ (looktest::paint (button).getPixelAt (40, 2).getARGB(), 0xFF123456u);

    // Removes just the literal colours, which lets the id set at the start show through again.
    button.clearBackgroundColours();
    EXPECT_EQ (button.getBackgroundColour ("off"), colour (ColourIds::alertText));

    button.getProperties().set ("contentOffColour", "#80ff0000"); // non-hex characters are skipped
    EXPECT_EQ (button.getContentColour ("off").getARGB(), 0x80FF0000u);

    // A component colour for the id wins over the look-and-feel's.
    button.clearBackgroundColours();
    button.setColour (ColourIds::alertText, juce::Colour (0xFF010203u));
    EXPECT_EQ (button.getBackgroundColour ("off").getARGB(), 0xFF010203u);
}

TEST_F (ButtonFixture, StateSelectorsOfTheSetters)
{
    button.setBackgroundColourId (ColourIds::alertText, ColouredButton::All);
    for (auto* s : { "on", "off", "onHover", "offHover" })
        EXPECT_EQ (button.getBackgroundColour (s), colour (ColourIds::alertText)) << s;
    // For backgrounds, All covers the on and off states and their hover forms but not the disabled
    // one.
    EXPECT_EQ (button.getBackgroundColour ("disabled"), colour (ColourIds::raisedBackground));

    // Hover stands for both hover states and leaves the plain and disabled ones alone.
    button.setContentColourId (ColourIds::textA, ColouredButton::Hover);
    EXPECT_EQ (button.getContentColour ("onHover"), colour (ColourIds::textA));
    EXPECT_EQ (button.getContentColour ("offHover"), colour (ColourIds::textA));
    EXPECT_EQ (button.getContentColour ("on"), colour (ColourIds::paneBackground));
    EXPECT_EQ (button.getContentColour ("off"), colour (ColourIds::inactiveContent));
    EXPECT_EQ (button.getContentColour ("disabled"), colour (ColourIds::headerBackground));

    // Unlike the background setter, All for content includes the disabled state.
    button.setContentColourId (ColourIds::alertText, ColouredButton::All);
    EXPECT_EQ (button.getContentColour ("disabled"), colour (ColourIds::alertText));

    // An icon colour id overrides the content colour for its own state only. "on" has none, so its
    // icon still takes the content colour.
    button.getProperties().set ("iconOffColourId", (int) ColourIds::textA);
    EXPECT_EQ (button.getIconColour ("off"), colour (ColourIds::textA));
    EXPECT_EQ (button.getIconColour ("on"), colour (ColourIds::alertText));

    // Side 0 sets the left radius, 1 the right and 2 both, so the last call replaces the 2 and the
    // 5 with 7.
    button.setCornerRadius (0, 2);
    button.setCornerRadius (1, 5);
    EXPECT_EQ ((int) button.getProperties()["overrideLeftRadius"], 2);
    EXPECT_EQ ((int) button.getProperties()["overrideRightRadius"], 5);
    button.setCornerRadius (2, 7);
    EXPECT_EQ ((int) button.getProperties()["overrideLeftRadius"], 7);
    EXPECT_EQ ((int) button.getProperties()["overrideRightRadius"], 7);
}

TEST_F (ButtonFixture, IconFollowsStateAndLayout)
{
    // Same drawing twice, so the on and off icons differ by drawable pointer and by colour but not
    // by shape.
    ImageFixture on (square), off (square);
    button.setIcons (on.relativePath, off.relativePath, {});
    button.setIconHeight (10, ColouredButton::All);
    button.setJustification (juce::Justification::centredLeft);
    button.setIconXOffset (20);

    ASSERT_NE (button.getCurrentIcon(), nullptr);
    // The square icon is 10 wide at height 10, starts at the x offset of 20 and is centred
    // vertically: (24 - 10) / 2 = 7.
    EXPECT_EQ (button.getIconBounds(), juce::Rectangle<float> (20, 7, 10, 10));
    // The icon rectangle is also published as a string property.
    EXPECT_EQ (button.getProperties()["pinTextToIcon"].toString(), juce::Rectangle<float> (20, 7, 10, 10).toString());

    // The off icon is drawn in the off content colour at its place.
    auto image = looktest::paint (button);
    // (25, 12) falls inside the icon, which spans 20 to 30 across and 7 to 17 down.
    EXPECT_EQ (image.getPixelAt (25, 12), colour (ColourIds::inactiveContent));

    auto* offDrawable = button.getCurrentIcon();
    button.setToggleState (true, juce::sendNotificationSync);
    EXPECT_NE (button.getCurrentIcon(), offDrawable);
    image = looktest::paint (button);
    EXPECT_EQ (image.getPixelAt (25, 12), colour (ColourIds::paneBackground));

    button.setEnabled (false);
    // No disabled icon was given, yet one is still drawn, in the disabled content colour. A bare
    // background would read raisedBackground here.
    EXPECT_EQ (looktest::paint (button).getPixelAt (25, 12), colour (ColourIds::headerBackground));

    // With a disabled icon loaded before, an empty disabled path keeps it.
    ImageFixture disabled (square);
    button.setIcons (on.relativePath, off.relativePath, disabled.relativePath);
    button.setIcons (on.relativePath, off.relativePath, {});
    EXPECT_NE (button.getCurrentIcon(), nullptr);
}

TEST_F (ButtonFixture, HoverIconsCanBeDisabled)
{
    ImageFixture icon (square);
    button.setIcon (icon.relativePath, false);
    button.setIconHeight (10, ColouredButton::All);
    // Kept to compare by pointer: the hover state has a drawable of its own even though a single
    // path was given.
    auto* plain = button.getCurrentIcon();
    ASSERT_NE (plain, nullptr);

    button.setState (juce::Button::buttonOver);
    EXPECT_NE (button.getCurrentIcon(), plain);

    button.setState (juce::Button::buttonNormal);
    button.disableHoverIcons();
    button.setState (juce::Button::buttonOver);
    EXPECT_EQ (button.getCurrentIcon(), plain);
    // Turning hover icons off affects the drawable only, and the background still changes on
    // hover.
    EXPECT_EQ (button.getBackgroundColour(), colour (ColourIds::disabledContent));
}

TEST_F (ButtonFixture, PartColoursFallBackToTheOffEntry)
{
    ImageFixture icon (square);
    button.setIcon (icon.relativePath, false);
    // At the full height of 24 the icon covers x from 0 to 24, so part a fills 0 to 12 and part b
    // fills 12 to 24. The samples at 5 and 19 land in one part each.
    button.setIconHeight (24, ColouredButton::All);
    button.setIconJustification (juce::Justification::centredLeft);
    // The outer key is a state name and the inner one an element id in the SVG, mapped to a colour
    // id.
    button.setIconPartColours (
        { { "off", { { "a", ColourIds::alertText }, { "b", ColourIds::textA } } }, { "offHover", { { "a", ColourIds::selectedItem } } } });

    const auto partColours = [&]
    {
        const auto image = looktest::paint (button);
        return std::make_pair (image.getPixelAt (5, 12), image.getPixelAt (19, 12));
    };

    auto p = partColours();
    EXPECT_EQ (p.first, colour (ColourIds::alertText));
    EXPECT_EQ (p.second, colour (ColourIds::textA));

    button.setToggleState (true, juce::sendNotificationSync); // "on" uses the "off" entry
    p = partColours();
    EXPECT_EQ (p.first, colour (ColourIds::alertText));

    button.setState (juce::Button::buttonOver); // "onHover": neither its own nor "on": "off"
    p = partColours();
    EXPECT_EQ (p.first, colour (ColourIds::alertText));
}

TEST_F (ButtonFixture, IconOnlyWithoutHeightHasAnEmptyIconRectangle)
{
    ImageFixture icon (square);
    button.setButtonText ({});
    // A marker value: with no text and no icon height the icon rectangle is empty, and the
    // property must then keep what it held.
    button.getProperties().set ("pinTextToIcon", "1 2 3 4");
    button.setIcon (icon.relativePath, true);

    EXPECT_TRUE (button.getIconBounds().isEmpty());
    EXPECT_EQ (button.getProperties()["pinTextToIcon"].toString(), "1 2 3 4");
    ASSERT_NE (button.getCurrentIcon(), nullptr);
    // An untouched transform shows that the drawable was not scaled into the empty rectangle.
    EXPECT_TRUE (button.getCurrentIcon()->getTransform().isIdentity());

    // Icon-only mode swaps content colours: "on" uses selectedItem in place of paneBackground, and
    // disabled uses disabledContent in place of headerBackground.
    EXPECT_EQ ((int) button.getProperties()["contentOnColourId"], (int) ColourIds::selectedItem);
    EXPECT_EQ ((int) button.getProperties()["contentDisabledColourId"], (int) ColourIds::disabledContent);

    // Icon-only with a text: the icon takes the full height; no background.
    button.setButtonText ("x");
    // Called by hand to redo the layout, since the button's size has not changed.
    button.resized();
    EXPECT_EQ (button.getIconBounds().getHeight(), 24.0f);
    EXPECT_EQ (looktest::paint (button).getPixelAt (1, 1).getAlpha(), 0);
}

TEST_F (ButtonFixture, IconHeightRules)
{
    // -1 means that no height has been set.
    EXPECT_EQ (button.getIconHeight(), -1);
    button.setIconHeight (12, ColouredButton::All);
    // Setting one state after All overrides just that state, so "off" keeps 12 while "on" gets 14.
    button.setIconHeight (14, ColouredButton::On);
    button.setIconHeight (8, ColouredButton::Disabled);
    EXPECT_EQ (button.getIconHeight(), 12);
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.getIconHeight(), 14);
    button.setEnabled (false);
    // The button is still toggled on here, so 8 rather than 14 shows that disabled takes
    // precedence.
    EXPECT_EQ (button.getIconHeight(), 8);
    // Text width is rounded up to whole pixels, so a measured 20.3 would give 21.
    EXPECT_EQ (button.getTextWidth(), (int) std::ceil (juce::Font().getStringWidthFloat ("Text")));
}

TEST_F (ButtonFixture, MissingIconStillDrawsBackgroundAndText)
{
    // A path that cannot be loaded leaves the current icon null, and painting has to cope with
    // that.
    button.setIcon ("icons/Missing_Icon.svg", false);
    EXPECT_EQ (button.getCurrentIcon(), nullptr);
    EXPECT_EQ (looktest::paint (button).getPixelAt (40, 2), colour (ColourIds::raisedBackground));
}
