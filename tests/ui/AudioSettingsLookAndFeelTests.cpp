/*
 * Paints JUCE controls with AudioSettingsLookAndFeel into images and checks single pixels or the
 * bounds of a colour. Strong, pure colours are set first so that track, knob, box and tick can be
 * told apart in the result. Fonts and the combo box's text label are checked through the look's
 * methods, without painting. The look is created before the controls that use it and so outlives
 * them.
 */
#include "LookTestHelpers.h"

#include "ui/look/AudioSettingsLookAndFeel.h"

#include <gtest/gtest.h>

using namespace ColourIds;

namespace
{
juce::Rectangle<int> inkIn (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> pred)
{
    // The clipped image counts from its own corner, so a hit is moved back into the coordinates of
    // the whole image. An empty result stays as it is, as the offset would give it a position that
    // means nothing.
    const auto b = looktest::boundsWhere (image.getClippedImage (area), std::move (pred));
    return b.isEmpty() ? b : b + area.getPosition();
}

struct Look
{
    Look()
    {
        // Pure green is easily told from the near-black track of the off state and from the white
        // knob.
        lnf.setColour (iconButtonOn, juce::Colour (0xFF00FF00U));
        lnf.refreshColours();
    }
    AudioSettingsLookAndFeel lnf;
};
} // namespace

TEST (AudioSettingsLookAndFeel, SwitchTrackAndKnob)
{
    Look look;
    juce::ToggleButton toggle;
    toggle.setLookAndFeel (&look.lnf);
    toggle.setSize (40, 20);

    const auto white = juce::Colour (0xFFFFFFFFU);
    const auto isWhite = [white] (juce::Colour p) { return p == white; };

    // Off: dark track (2, 2, 36, 14), the 14-px knob at x = 2.
    auto image = looktest::paint (toggle);
    // x 30 is track to the right of the knob; (9, 9) is the knob's centre, 2 + 14 / 2 in both
    // directions.
    EXPECT_EQ (image.getPixelAt (30, 9), juce::Colour (0xFF0D0D0DU));
    EXPECT_EQ (image.getPixelAt (9, 9), white);
    auto knob = inkIn (image, { 0, 0, 40, 20 }, isWhite);
    // isWhite accepts pure white only, so blended pixels at the round edge do not count. The
    // tolerance of 1 allows for them.
    EXPECT_NEAR (knob.getX(), 2, 1);
    EXPECT_NEAR (knob.getRight(), 16, 1);
    EXPECT_NEAR (knob.getY(), 2, 1);
    EXPECT_NEAR (knob.getBottom(), 16, 1);
    EXPECT_FALSE (looktest::near (image.getPixelAt (20, 1), juce::Colour (0xFF0D0D0DU), 40)) << "track starts at y 2";
    EXPECT_FALSE (looktest::near (image.getPixelAt (39, 9), juce::Colour (0xFF0D0D0DU), 40)) << "track ends at x 38";

    // On: track in iconButtonOn, the knob at x = 24.
    toggle.setToggleState (true, juce::dontSendNotification);
    image = looktest::paint (toggle);
    // The knob has moved to 2 + 36 - 14 = 24, so the point that was its centre now shows the
    // track.
    EXPECT_EQ (image.getPixelAt (9, 9), juce::Colour (0xFF00FF00U));
    knob = inkIn (image, { 0, 0, 40, 20 }, isWhite);
    EXPECT_NEAR (knob.getX(), 24, 1);
    EXPECT_NEAR (knob.getRight(), 38, 1);

    toggle.setLookAndFeel (nullptr);
}

TEST (AudioSettingsLookAndFeel, ComboBoxBorderAndArrow)
{
    Look look;
    // With a transparent background, the alpha of a pixel tells whether border or arrow was drawn
    // there.
    look.lnf.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0x00000000U));
    look.lnf.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xFFFFFFFFU));

    // The parent is there for the last step: disabling it disables the box too, without touching
    // the box itself.
    juce::Component parent;
    parent.setSize (100, 24);
    juce::ComboBox box;
    parent.addAndMakeVisible (box);
    box.setLookAndFeel (&look.lnf);
    box.setBounds (0, 0, 100, 24);

    const auto arrowArea = juce::Rectangle<int> (78, 5, 14, 14);
    const auto maxAlphaIn = [] (const juce::Image& image, juce::Rectangle<int> area)
    {
        int a = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                a = juce::jmax (a, (int) image.getPixelAt (x, y).getAlpha());
        return a;
    };

    // No properties: no border, an arrow.
    auto image = looktest::paint (box);
    EXPECT_GT (maxAlphaIn (image, arrowArea), 200);
    // Row 0 is where a border would show. The check with the border on looks at x 10 to 70, clear
    // of the corners.
    EXPECT_EQ (maxAlphaIn (image, { 0, 0, 100, 1 }), 0);

    box.getProperties().set ("drawBorder", true);
    image = looktest::paint (box);
    EXPECT_GT (maxAlphaIn (image, { 10, 0, 60, 1 }), 0);

    box.getProperties().set ("drawArrow", false);
    image = looktest::paint (box);
    EXPECT_EQ (maxAlphaIn (image, arrowArea), 0);

    // Removing both properties returns the box to its defaults, an arrow and no border, before the
    // disabled state is tested.
    box.getProperties().remove ("drawArrow");
    box.getProperties().remove ("drawBorder");
    parent.setEnabled (false);
    image = looktest::paint (box);
    const auto disabledAlpha = maxAlphaIn (image, arrowArea);
    EXPECT_GT (disabledAlpha, 0);
    // A fifth of full alpha is 255 / 5 = 51, and one more allows for rounding. The arrow is faint
    // but still there.
    EXPECT_LE (disabledAlpha, 52);

    box.setLookAndFeel (nullptr);
}

TEST (AudioSettingsLookAndFeel, FontsAndTextPlacement)
{
    AudioSettingsLookAndFeel lnf;
    juce::TextButton button;
    button.getProperties().set ("buttonType", "LoginButton");
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 30).getHeight(), 16.0f);

    juce::Label label;
    EXPECT_FLOAT_EQ (lnf.getLabelFont (label).getHeight(), 16.0f);

    juce::ComboBox box;
    box.setSize (120, 30);
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 13.0f);
    // The caller owns the label this returns. A minimum horizontal scale of 1 keeps long text from
    // being squeezed.
    std::unique_ptr<juce::Label> text (lnf.createComboBoxTextBox (box));
    EXPECT_FLOAT_EQ (text->getMinimumHorizontalScale(), 1.0f);
    lnf.positionComboBoxText (box, *text);
    // The label leaves 8 pixels free on the left and right and 1 above and below: 120 - 16 = 104
    // and 30 - 2 = 28.
    EXPECT_EQ (text->getBounds(), juce::Rectangle<int> (8, 1, 104, 28));
}

TEST (AudioSettingsLookAndFeel, TickBoxTickedAndUnticked)
{
    Look look;
    look.lnf.setColour (checkboxTicked, juce::Colour (0xFFFF0000U));
    look.lnf.setColour (checkboxTick, juce::Colour (0xFF0000FFU));
    look.lnf.setColour (checkboxUnticked, juce::Colour (0xFF00FF00U));

    juce::Component c;
    // The four flags are ticked, enabled, highlighted and down, so both drawings show an enabled
    // box at rest.
    auto ticked = looktest::paintWith (20, 20, [&] (juce::Graphics& g) { look.lnf.drawTickBox (g, c, 2.0f, 2.0f, 16.0f, 16.0f, true, true, false, false); });
    // x 3 lies inside the box but left of the tick, which starts at x 4, so the fill shows here.
    EXPECT_EQ (ticked.getPixelAt (3, 10), juce::Colour (0xFFFF0000U));
    const auto tick = looktest::boundsWhere (ticked, [] (juce::Colour p) { return p.getBlue() > 200 && p.getRed() < 60; });
    ASSERT_FALSE (tick.isEmpty());
    // tw = 11, th = 8 at (2 + floor (2.5), 2 + 4).
    EXPECT_GE (tick.getX(), 4);
    // An 11 × 8 tick at (4, 6) ends at x 15 and y 14. The limits leave one more pixel for soft
    // edges.
    EXPECT_LE (tick.getRight(), 16);
    EXPECT_GE (tick.getY(), 6);
    EXPECT_LE (tick.getBottom(), 15);

    auto unticked = looktest::paintWith (20, 20, [&] (juce::Graphics& g) { look.lnf.drawTickBox (g, c, 2.0f, 2.0f, 16.0f, 16.0f, false, true, false, false); });
    // The centre of an unticked box stays transparent, and its colour shows only at the edge. The
    // limit of 100 lets that edge be partly blended.
    EXPECT_EQ (unticked.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_GT (unticked.getPixelAt (2, 10).getGreen(), 100);
}
