/*
 * Checks the value scale and layout of the zoom slider, and paints the download progress icon to
 * compare single pixels of its ring.
 */
#include "ui/look/ColourIds.h"
#include "ui/waveform/WaveformDownloadProgressIcon.h"
#include "ui/waveform/ZoomSliderComponent.h"

#include "../LookTestHelpers.h"

#include <gtest/gtest.h>

TEST (ZoomSlider, MiddleIsOneAndEndsAreZeroAndTen)
{
    looktest::DefaultLookAndFeel lf;
    ZoomSliderComponent zoom;
    zoom.setSize (24, 200);
    auto& s = zoom.getSlider();
    EXPECT_DOUBLE_EQ (s.getValue(), 1.0);
    // The scale is uneven: the lower half of the track covers 0 to 1 and the upper half 1 to 10.
    EXPECT_NEAR (s.proportionOfLengthToValue (0.5), 1.0, 1e-9);
    EXPECT_DOUBLE_EQ (s.proportionOfLengthToValue (0.0), 0.0);
    EXPECT_DOUBLE_EQ (s.proportionOfLengthToValue (1.0), 10.0);
    EXPECT_TRUE (s.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (s.getDoubleClickReturnValue(), 1.0);
    // The slider lies between two 13-pixel strips: 200 - 2 * 13 = 174, and the lower icon starts
    // at 13 + 174 = 187.
    EXPECT_EQ (zoom.slider.getBounds(), juce::Rectangle<int> (0, 13, 24, 174));
    EXPECT_EQ (zoom.zoomOutIcon.getBounds(), juce::Rectangle<int> (5, 187, 13, 13));
}

TEST (DownloadProgressIcon, RingFillsClockwiseWithAMinimumSliver)
{
    looktest::DefaultLookAndFeel lf;
    WaveformDownloadProgressIcon icon;
    icon.setSize (54, 72);
    EXPECT_EQ (WaveformDownloadProgressIcon::ringBox (54, 72), juce::Rectangle<float> (14.0f, 20.0f, 26.0f, 26.0f));

    // An opaque accent, whatever skin the look-and-feel holds.
    lf.lf.setColour (::ColourIds::selectedItem, juce::Colour (0xff20c040));
    const auto accent = juce::Colour (0xff20c040);
    // Paints afresh for each probe. Angles are in radians clockwise from the top, so 3.0 is just
    // short of the bottom and 5.5 is about 0.875 of a turn.
    auto ringPixel = [&] (float progress, float angle)
    {
        icon.setProgress (progress);
        const auto image = looktest::paint (icon);
        // The pixel whose centre lies on the middle of the ring (outer
        // radius 13 around the centre 27, 33; inner 10.4).
        const auto p = juce::Point<float> (27.0f, 33.0f).getPointOnCircumference (11.7f, angle).toInt();
        return image.getPixelAt (p.x, p.y);
    };
    const auto sliver = ringPixel (0.0f, 0.0f); // the 0.01 turn is under a pixel wide there
    // The sliver covers its pixel partly, so the test asks for a green lead instead of the exact
    // accent.
    EXPECT_GT (sliver.getGreen(), sliver.getRed() + 20);
    EXPECT_FALSE (looktest::near (ringPixel (0.0f, 3.0f), accent, 8));
    EXPECT_TRUE (looktest::near (ringPixel (1.0f, 3.0f), accent, 8));
    // Progress above 1 must look like a full ring.
    EXPECT_TRUE (looktest::near (ringPixel (1.5f, 5.5f), accent, 8));
}
