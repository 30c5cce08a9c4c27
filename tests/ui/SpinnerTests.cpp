/*
 * Checks how the spinner turns and scales its picture, when it leaves the transforms alone, and
 * what it paints. The picture is 24 x 24 and has an outer and an inner shape, each with its own
 * angle, colour and transform. Setting an angle works out that shape's transform from the current
 * size, so the tests set size and visibility first and the angle after them. An identity transform
 * is the sign that nothing was worked out.
 */
#include "LookTestHelpers.h"
#include "support/TestSupport.h"

#include "ui/look/Spinner.h"

#include <gtest/gtest.h>

using namespace ColourIds;

namespace
{
bool isIdentity (const juce::AffineTransform& t) { return t.isIdentity(); }

// transformPoint writes into its arguments; x and y are copies here, so the caller's values stay.
juce::Point<float> apply (const juce::AffineTransform& t, float x, float y)
{
    t.transformPoint (x, y);
    return { x, y };
}

// The slack covers the rounding in sine and cosine at a quarter turn.
void expectNear (juce::Point<float> a, juce::Point<float> b)
{
    EXPECT_NEAR (a.x, b.x, 1e-3f);
    EXPECT_NEAR (a.y, b.y, 1e-3f);
}
} // namespace

TEST (Spinner, TakesTheShapesAndTheViewBoxOfItsPicture)
{
    Spinner spinner;
    EXPECT_EQ (spinner.getPictureBounds(), juce::Rectangle<int> (0, 0, 24, 24));
    EXPECT_TRUE (spinner.isAnimating());
    EXPECT_TRUE (isIdentity (spinner.getOuterTransform()));
    EXPECT_EQ (Spinner::outerPeriodMs, 1000);
    EXPECT_EQ (Spinner::innerPeriodMs, 666);
}

TEST (Spinner, TransformTurnsAboutTheCentreAndScalesToTheSize)
{
    Spinner spinner;
    spinner.setVisible (true);

    // The picture's own size: rotation in place at scale 1.
    spinner.setSize (24, 24);
    spinner.setOuterAngle (0.0);
    expectNear (apply (spinner.getOuterTransform(), 12.0f, 0.0f), { 12.0f, 0.0f });
    spinner.setOuterAngle (juce::MathConstants<double>::halfPi);
    // A quarter turn about (12, 12) takes the top middle to the right middle: clockwise, as y
    // grows downwards.
    expectNear (apply (spinner.getOuterTransform(), 12.0f, 0.0f), { 24.0f, 12.0f });
    expectNear (apply (spinner.getOuterTransform(), 12.0f, 12.0f), { 12.0f, 12.0f });

    // Twice the size: twice as large, still centred.
    spinner.setSize (48, 48);
    spinner.setInnerAngle (0.0);
    // The scale is 48 / 24 = 2, so (12, 0) lands on (24, 0).
    expectNear (apply (spinner.getInnerTransform(), 12.0f, 0.0f), { 24.0f, 0.0f });
    expectNear (apply (spinner.getInnerTransform(), 24.0f, 24.0f), { 48.0f, 48.0f });

    // Smaller than the picture: a scale of 0, nothing visible.
    spinner.setSize (20, 20);
    spinner.setInnerAngle (0.0);
    // The scale drops to 0 and not to 20 / 24, so opposite corners fall on the same point.
    expectNear (apply (spinner.getInnerTransform(), 24.0f, 24.0f), apply (spinner.getInnerTransform(), 0.0f, 0.0f));
}

TEST (Spinner, DoesNothingWhileHiddenOrEmpty)
{
    Spinner spinner;
    spinner.setSize (48, 48);
    spinner.setOuterAngle (1.0);
    EXPECT_TRUE (isIdentity (spinner.getOuterTransform())) << "not visible";

    spinner.setVisible (true);
    spinner.setSize (0, 48);
    // Visible now, but without width, so the angle is passed over again.
    spinner.setOuterAngle (1.0);
    EXPECT_TRUE (isIdentity (spinner.getOuterTransform()));
}

TEST (Spinner, PaintsBothShapesInItsColours)
{
    looktest::DefaultLookAndFeel look;
    Spinner spinner;
    spinner.setVisible (true);
    spinner.setSize (24, 24);
    // At angle 0 and the picture's own size, picture coordinates are pixel coordinates, which is
    // what lets the points below be read straight from the picture.
    spinner.setOuterAngle (0.0);
    spinner.setInnerAngle (0.0);

    EXPECT_EQ (spinner.getOuterColour(), look.lf.findColour (spinnerOuter));
    spinner.setOuterColour (juce::Colour (0xFFFF0000U));
    spinner.setInnerColour (juce::Colour (0xFF00FF00U));
    EXPECT_EQ (spinner.getOuterColour(), juce::Colour (0xFFFF0000U));
    EXPECT_EQ (spinner.getInnerColour(), juce::Colour (0xFF00FF00U));

    const auto image = looktest::paint (spinner);
    EXPECT_EQ (image.getPixelAt (22, 8), juce::Colour (0xFFFF0000U)); // inside the outer arc
    EXPECT_EQ (image.getPixelAt (8, 15), juce::Colour (0xFF00FF00U)); // inside the inner arc
}

TEST (Spinner, AMissingOrEmptyPicturePaintsNothing)
{
    looktest::DefaultLookAndFeel look;
    // Both shapes are present with real paths, so only the zero size can keep this picture from
    // showing.
    looktest::ImageFixture zeroSized (R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="0" viewBox="0 0 0 0">)"
                                      R"(<path id="outerpath" d="M0 0 L10 0 L10 10 Z"/><path id="innerpath" d="M0 0 L5 0 L5 5 Z"/></svg>)");
    looktest::ImageFixture empty ("");

    for (const auto& path : { juce::String ("icons/no-such-spinner.svg"), zeroSized.relativePath, empty.relativePath })
    {
        Spinner spinner (path);
        spinner.setVisible (true);
        spinner.setSize (24, 24);
        // Angles other than 0, so a transform worked out by mistake could not pass for the
        // identity.
        spinner.setOuterAngle (1.0);
        spinner.setInnerAngle (2.0);

        EXPECT_TRUE (isIdentity (spinner.getOuterTransform())) << path;
        EXPECT_TRUE (isIdentity (spinner.getInnerTransform())) << path;
        EXPECT_TRUE (looktest::anyInkBounds (looktest::paint (spinner)).isEmpty()) << path;
    }
}

TEST (Spinner, KeepsTurningWhileItLives)
{
    Spinner spinner;
    spinner.setVisible (true);
    spinner.setSize (24, 24);
    // No angle is set here and the scale is 1, so only the spinner's own turning can move the
    // transforms away from the identity. The wait ends at its limit too, and the checks after it
    // then tell which shape stood still.
    orvanta::test::pumpUntil ([&] { return ! spinner.getOuterTransform().isIdentity() && ! spinner.getInnerTransform().isIdentity(); }, 2000);
    EXPECT_FALSE (spinner.getOuterTransform().isIdentity());
    EXPECT_FALSE (spinner.getInnerTransform().isIdentity());
}
