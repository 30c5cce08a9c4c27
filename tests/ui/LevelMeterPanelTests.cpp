/*
 * Checks the panel that hosts a level meter and connects it to the shared look-and-feel cache. The
 * panel gives the meter its look and its full area, passes the channel count to that look, and
 * widens a click on one clip light to all channels. Clicks are made up and handed straight to the
 * meter's mouseDown.
 */
#include "LookTestHelpers.h"

#include "ui/look/LevelMeterPanel.h"
#include "ui/look/LookAndFeelCache.h"
#include "ui/look/VeskLevelMeterLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Builds a single left click at p, in c's own coordinates, with no drag.
juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}
} // namespace

TEST (LevelMeterPanel, HostsTheMeterInTheLevelMeterLook)
{
    LookAndFeelCache cache;
    LevelMeterPanel panel (cache);
    auto& meter = panel.getMeter();

    EXPECT_EQ (&meter.getLookAndFeel(), cache.getLookAndFeel (LookAndFeelType::LevelMeter));
    EXPECT_EQ (meter.getMeterFlags(), 0x20);
    EXPECT_EQ (meter.getParentComponent(), &panel);
    EXPECT_TRUE (meter.isVisible());

    panel.setSize (64, 200);
    EXPECT_EQ (meter.getBounds(), juce::Rectangle<int> (0, 0, 64, 200));
}

TEST (LevelMeterPanel, ChannelCountGoesToTheMeterLook)
{
    LookAndFeelCache cache;
    LevelMeterPanel panel (cache);
    // Casting to a reference throws if the cached look has another type, so the test fails at this
    // point.
    auto& lnf = dynamic_cast<VeskLevelMeterLookAndFeel&> (*cache.getLookAndFeel (LookAndFeelType::LevelMeter));

    panel.setChannelCount (1);
    EXPECT_EQ (lnf.getNumChannels(), 1);
    // Repeating the same count must leave the look unchanged, and zero is accepted too.
    panel.setChannelCount (1);
    EXPECT_EQ (lnf.getNumChannels(), 1);
    panel.setChannelCount (0);
    EXPECT_EQ (lnf.getNumChannels(), 0);
}

TEST (LevelMeterPanel, AClipLightClickClearsEveryChannel)
{
    LookAndFeelCache cache;
    LevelMeterPanel panel (cache);
    panel.setSize (64, 200);

    levelmeter::LevelMeterSource source;
    panel.getMeter().setMeterSource (&source);

    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    // Exactly 1.0 already counts as clipping. The other channel clips on a negative sample, so the
    // magnitude decides.
    buffer.setSample (0, 1, 1.0f);
    buffer.setSample (1, 2, -1.2f);
    source.measureBlock (buffer);
    ASSERT_TRUE (source.getClipFlag (0));
    ASSERT_TRUE (source.getClipFlag (1));

    // The clip light of channel 0 lies at the top of the meter's left half.
    panel.getMeter().mouseDown (pressAt (panel.getMeter(), { 16.0f, 5.0f }));
    EXPECT_FALSE (source.getClipFlag (0));
    // A bare meter clears only the channel that was hit; the panel is what extends the click to
    // channel 1.
    EXPECT_FALSE (source.getClipFlag (1));
}
