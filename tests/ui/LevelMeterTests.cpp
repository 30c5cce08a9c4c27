/*
 * Checks the level meter component together with its kit look and its level source. Test audio is
 * measured into a source, the meter reads that source, and the look supplies both the drawing and
 * the rectangles that clicks are tested against. The tests paint into images or call mouseDown
 * directly, then inspect pixels, clip flags, maxima and listener calls. Where a test attaches its
 * own look, it detaches it again before returning.
 */
#include "ui/levelmeter/LevelMeter.h"
#include "ui/levelmeter/LevelMeterLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}

// Starts from a cleared, transparent image of the component's size, so c must have been given a
// size first.
juce::Image paintMeter (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

// Feeds one block with a channel for each level, e.g. { 1.0f, 1.0f } gives two clipped channels.
// Every sample of a channel is the same, so its peak and its RMS both equal the level's magnitude.
void fill (levelmeter::LevelMeterSource& source, std::initializer_list<float> levels)
{
    juce::AudioBuffer<float> buffer ((int) levels.size(), 64);
    int c = 0;
    for (auto level : levels)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c++), level, 64);
    source.measureBlock (buffer);
}

// Records the channel of each clip-light click in order, so the array size doubles as the call
// count.
struct CountingListener : levelmeter::LevelMeter::Listener
{
    void clipLightClicked (levelmeter::LevelMeter*, int channel, juce::ModifierKeys) override { clipChannels.add (channel); }
    juce::Array<int> clipChannels;
};
} // namespace

TEST (LevelMeter, DefaultsToTheMinimalTypeAndTheKitLook)
{
    levelmeter::LevelMeter meter;
    EXPECT_EQ (meter.getMeterFlags(), (int) levelmeter::LevelMeter::Minimal);
    EXPECT_EQ (meter.getMeterSource(), nullptr);

    // A plain look-and-feel does not draw meters: the meter falls back to
    // the kit's own look and paints its background.
    juce::LookAndFeel_V4 plain;
    meter.setLookAndFeel (&plain);
    meter.setSize (40, 100);
    const auto image = paintMeter (meter);
    EXPECT_EQ (image.getPixelAt (20, 50), juce::Colour (0xFF050A29U));
    // plain was declared after meter and is destroyed first, so the meter must let go of it here.
    meter.setLookAndFeel (nullptr);
}

TEST (LevelMeter, KitLookFillsABarUpToTheLevel)
{
    levelmeter::LevelMeterLookAndFeel lnf;
    // With all three gradient stops equal, a lit pixel has the same colour at any height.
    lnf.setColour (levelmeter::LevelMeter::gradientLowColourId, juce::Colours::lime);
    lnf.setColour (levelmeter::LevelMeter::gradientMidColourId, juce::Colours::lime);
    lnf.setColour (levelmeter::LevelMeter::gradientMaxColourId, juce::Colours::lime);
    // Rebuilds the gradients from the colours just set, so it has to follow them.
    lnf.updateMeterGradients();

    levelmeter::LevelMeterSource source;
    fill (source, { 0.1f }); // -20 dB: three quarters of the -80 dB scale

    levelmeter::LevelMeter meter;
    meter.setLookAndFeel (&lnf);
    meter.setMeterSource (&source);
    meter.setSize (20, 122);
    const auto image = paintMeter (meter);

    // Bar: 22 px below the top for the clip light, 100 px high.
    const auto bar =
        lnf.getMeterBarBounds (lnf.getMeterBounds (meter.getLocalBounds().toFloat(), levelmeter::LevelMeter::Minimal, 1, 0), levelmeter::LevelMeter::Minimal);
    // The bar is inset 2 px at each side, 20 - 4 = 16, and 122 - 22 leaves a height of 100.
    EXPECT_EQ (bar, juce::Rectangle<float> (2.0f, 22.0f, 16.0f, 100.0f));
    // (-20 + 80) / 80 = 0.75, so 75 px are lit, from y = 47 down to 122. y = 60 lies inside that
    // part and y = 40 above it.
    EXPECT_EQ (image.getPixelAt (10, 60), juce::Colours::lime);
    EXPECT_NE (image.getPixelAt (10, 40), juce::Colours::lime);
    meter.setLookAndFeel (nullptr);
}

TEST (LevelMeter, ClickOnAClipLightClearsThatChannelAndTellsListeners)
{
    levelmeter::LevelMeterLookAndFeel lnf;
    levelmeter::LevelMeterSource source;
    fill (source, { 1.0f, 1.0f });

    levelmeter::LevelMeter meter;
    meter.setLookAndFeel (&lnf);
    meter.setMeterSource (&source);
    meter.setSize (40, 100);

    CountingListener listener;
    meter.addListener (&listener);
    // Adding a listener twice must not double its calls, and a null listener must do no harm when
    // a click is reported.
    meter.addListener (&listener);
    meter.addListener (nullptr);

    // x = 30 is in the right half of the 40 px meter, which belongs to channel 1; y = 5 is within
    // the clip-light strip.
    meter.mouseDown (pressAt (meter, { 30.0f, 5.0f }));
    EXPECT_TRUE (source.getClipFlag (0));
    EXPECT_FALSE (source.getClipFlag (1));
    ASSERT_EQ (listener.clipChannels.size(), 1) << "registered once";
    EXPECT_EQ (listener.clipChannels[0], 1);

    // Below the clip lights nothing is hit.
    meter.mouseDown (pressAt (meter, { 10.0f, 60.0f }));
    EXPECT_TRUE (source.getClipFlag (0));
    EXPECT_EQ (listener.clipChannels.size(), 1);

    meter.removeListener (&listener);
    meter.mouseDown (pressAt (meter, { 10.0f, 5.0f }));
    // The meter clears the flag itself; no listener has to be registered for it.
    EXPECT_FALSE (source.getClipFlag (0));
    EXPECT_EQ (listener.clipChannels.size(), 1);
    meter.setLookAndFeel (nullptr);
}

TEST (LevelMeter, MaxNumberOnlyOutsideTheMinimalStyle)
{
    levelmeter::LevelMeterLookAndFeel lnf;
    const juce::Rectangle<float> meterBounds (0.0f, 0.0f, 20.0f, 100.0f);
    EXPECT_TRUE (lnf.getMeterMaxNumberBounds (meterBounds, levelmeter::LevelMeter::Minimal).isEmpty());
    // The number takes the bottom 16 px, 100 - 16 = 84, with the same 2 px side inset as the bar.
    EXPECT_EQ (lnf.getMeterMaxNumberBounds (meterBounds, levelmeter::LevelMeter::Default), juce::Rectangle<float> (2.0f, 84.0f, 16.0f, 16.0f));

    levelmeter::LevelMeterSource source;
    fill (source, { 0.5f });
    levelmeter::LevelMeter meter (levelmeter::LevelMeter::Default);
    meter.setLookAndFeel (&lnf);
    meter.setMeterSource (&source);
    meter.setSize (28, 108); // inner bounds 20 x 100 inside a 4 px border

    // Less the 4 px border this is (10, 91) in the inner bounds, inside the number's 84 to 100
    // range, so the click resets the stored maximum of 0.5.
    meter.mouseDown (pressAt (meter, { 14.0f, 95.0f }));
    EXPECT_FLOAT_EQ (source.getMaxOverallLevel (0), 0.0f);
    meter.setLookAndFeel (nullptr);
}

TEST (LevelMeter, FloorDependsOnTheReductionFlag)
{
    EXPECT_FLOAT_EQ (levelmeter::LevelMeterLookAndFeel::getFloorDb (levelmeter::LevelMeter::Minimal), -80.0f);
    // The flags are bits that combine: adding Reduction to a style raises the floor.
    EXPECT_FLOAT_EQ (levelmeter::LevelMeterLookAndFeel::getFloorDb (levelmeter::LevelMeter::Minimal | levelmeter::LevelMeter::Reduction), -30.0f);
    // Zero gain has no finite decibel value and 1e-9 would be -180 dB; both are held at the floor.
    EXPECT_FLOAT_EQ (levelmeter::LevelMeterLookAndFeel::gainToDb (0.0f, -80.0f), -80.0f);
    EXPECT_FLOAT_EQ (levelmeter::LevelMeterLookAndFeel::gainToDb (1e-9f, -80.0f), -80.0f);
    EXPECT_NEAR (levelmeter::LevelMeterLookAndFeel::gainToDb (0.1f, -80.0f), -20.0f, 1e-4f);
}
