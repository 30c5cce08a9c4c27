/*
 * Paints a shadow strip into an image and reads single pixels back to check the direction,
 * strength and colour of its fade. Other tests cover the stored fields, the conversion from
 * opacity to an alpha byte, and that clicks pass through the strip. Sides 0 to 3 are strongest at
 * the left, right, top and bottom edge in that order.
 */
#include "LookTestHelpers.h"

#include "ui/look/ShadowComponent.h"

#include <gtest/gtest.h>

namespace
{
const juce::Colour shade (0xFF3060C0u);

// The shade is set on the component under the same id the constructor receives, so the result does
// not hang on a look and feel.
juce::Image paintShadow (int side, float alpha, int w = 100, int h = 40)
{
    ShadowComponent shadow (side, ColourIds::paneBackground, alpha, 0);
    shadow.setColour (ColourIds::paneBackground, shade);
    shadow.setSize (w, h);
    return looktest::paint (shadow);
}
} // namespace

TEST (ShadowComponent, StoresItsFieldsAndTakesNoClicks)
{
    const ShadowComponent shadow (1, 0x2000053, 0.75f, 4);
    EXPECT_EQ (shadow.side, 1);
    EXPECT_EQ (shadow.colourId, 0x2000053);
    EXPECT_FLOAT_EQ (shadow.alpha, 0.75f);
    EXPECT_EQ (shadow.cornerRadius, 4);

    // Both start as true, so that false can only come from the call.
    bool self = true, children = true;
    shadow.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (ShadowComponent, ClicksReachTheComponentBelow)
{
    juce::Component parent, below;
    ShadowComponent shadow;
    parent.setSize (100, 100);
    parent.setVisible (true);
    parent.addAndMakeVisible (below);
    // Added last, the shadow lies on top and would be the component found if it took clicks.
    parent.addAndMakeVisible (shadow);
    below.setBounds (0, 0, 100, 100);
    shadow.setBounds (0, 0, 100, 100);
    EXPECT_EQ (parent.getComponentAt (50, 50), &below);
}

TEST (ShadowComponent, AlphaBytesOfTheShadedEdge)
{
    struct Case
    {
        float opacity;
        int alpha;
    };
    // Opacity is limited to 0 to 1 and the byte is rounded: 0.25 gives 64, and 1.5 gives 255 as
    // 1.0 does.
    for (const auto& c : { Case { 0.5f, 128 }, Case { 1.5f, 255 }, Case { 1.0f, 255 }, Case { -1.0f, 0 }, Case { 0.0f, 0 }, Case { 0.25f, 64 } })
        EXPECT_EQ ((int) ShadowComponent::alphaByteFor (c.opacity), c.alpha) << c.opacity;
}

TEST (ShadowComponent, EachSideFadesFromItsEdge)
{
    struct Case
    {
        int side;
        juce::Point<int> strong, faint;
    };
    // The image is 100 x 40, so 99 and 39 are its last column and row.
    const Case cases[] = { { 0, { 0, 20 }, { 99, 20 } }, { 1, { 99, 20 }, { 0, 20 } }, { 2, { 50, 0 }, { 50, 39 } }, { 3, { 50, 39 }, { 50, 0 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.side);
        const auto image = paintShadow (c.side, 1.0f);
        EXPECT_GE (image.getPixelAt (c.strong.x, c.strong.y).getAlpha(), 245);
        EXPECT_LE (image.getPixelAt (c.faint.x, c.faint.y).getAlpha(), 10);
        // The colour itself is the shade's.
        const auto strong = image.getPixelAt (c.strong.x, c.strong.y);
        // Alpha is made full first, since only the colour is compared with the opaque shade.
        EXPECT_TRUE (looktest::near (strong.withAlpha ((juce::uint8) 255), shade, 8));
    }
}

TEST (ShadowComponent, LeftSideIsConstantAlongY)
{
    const auto image = paintShadow (0, 1.0f);
    // Visits rows 0, 13, 26 and 39, so the first and last are both included.
    for (int y = 0; y < 40; y += 13)
        EXPECT_EQ (image.getPixelAt (50, y).getAlpha(), image.getPixelAt (50, 20).getAlpha()) << y;
}

TEST (ShadowComponent, OpacityScalesTheStartAndBadValuesPaintNothing)
{
    EXPECT_NEAR (paintShadow (0, 0.5f).getPixelAt (0, 20).getAlpha(), 128, 3);
    EXPECT_GE (paintShadow (0, 1.5f).getPixelAt (0, 20).getAlpha(), 250);
    EXPECT_TRUE (looktest::anyInkBounds (paintShadow (0, -1.0f)).isEmpty());
    // There is no side 7, and it draws nothing instead of falling back to one of the four.
    EXPECT_TRUE (looktest::anyInkBounds (paintShadow (7, 1.0f)).isEmpty());
}
