/*
 * Checks the waveform view against numbers worked out by hand: the spacing of ruler ticks, the
 * layout, the mapping between time and pixels, channel labels, vertical zoom, and the banner shown
 * when a sound cannot be loaded. Tests on a loaded ten-second tone share a fixture, while those
 * without a clip or with a sound that fails to load build their own rig. Banners, button clicks
 * and thumbnail reading need the message loop, so their results are waited for before they are
 * compared.
 */
#include "WaveformTestSupport.h"

#include "core/OptionKeys.h"
#include "core/Options.h"

#include "../LookTestHelpers.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvanta::test;

namespace
{
class WaveformViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        file = writeToneWav (rig.folder.getChildFile ("Door.wav"), 10.0);
        ASSERT_TRUE (rig.load (localSoundFor (file, 10.0)));
    }

    looktest::DefaultLookAndFeel lf;
    WaveformRig rig;
    juce::File file;
};
} // namespace

TEST (WaveformTickRule, IntervalsAreOneTwoOrFiveTimesAPowerOfTen)
{
    struct Case
    {
        double span;
        int width;
        double interval;
        int subdivisions;
    };
    // 0.8 s over 511 pixels: 51 pixels hold 0.08 s; 25 s: 51 pixels hold 2.5 s.
    for (auto c : { Case { 0.8, 511, 0.1, 2 }, Case { 25.0, 511, 5.0, 5 }, Case { 10.0, 511, 1.0, 2 }, Case { 1.5, 511, 0.2, 2 } })
    {
        // The interval is the smallest allowed step not below the time in 51 pixels. A width of
        // 511 has 510 steps between its first and last column, so 10 s give exactly 1.0, which is
        // kept, while 1.5 s give 0.15, which goes up to 0.2. The interval with a leading 5 is
        // split into five, the others into two.
        const auto rule = WaveformComponent::tickRule (c.span, c.width);
        EXPECT_NEAR (rule.first, c.interval, 1e-12) << c.span;
        EXPECT_EQ (rule.second, c.subdivisions) << c.span;
    }
}

TEST (WaveformTickRule, SpanOfNoTimeHasNoTicks)
{
    for (double span : { 0.0, -1.0 })
        EXPECT_EQ (WaveformComponent::tickRule (span, 511).first, 0.0) << span;
    // One column leaves no distance to spread the time over, so even a span of 3 s gets 0.
    EXPECT_EQ (WaveformComponent::tickRule (3.0, 1).first, 0.0);
}

// From the bottom edge up: one free pixel, the one-pixel line, the ruler's
// 16 pixels, 4 free pixels, then the overlay; the content area starts 22
// pixels down and ends where the overlay ends. 330 high puts the ruler at
// y 312.
TEST_F (WaveformViewTest, TheBottomLineAndTheRulerStackUpFromTheBottomEdge)
{
    auto& v = *rig.view;
    // A height of 200 puts the line at y 198, the ruler at 182 and the overlay's bottom at 178,
    // which leaves 156 for the content. Ruler and thumbnail share the 24-pixel side margins, so
    // their times line up; the zoom slider fills the right margin.
    for (int height : { 330, 200 })
    {
        v.setBounds (0, 0, 1600, height);
        const auto line = v.getBottomLine().getBounds();
        const auto ruler = v.getTimeRuler().getBounds();
        const auto overlay = v.getFadeOverlay().getBounds();
        EXPECT_EQ (line, juce::Rectangle<int> (0, height - 2, 1600, 1)) << height;
        EXPECT_EQ (ruler, juce::Rectangle<int> (24, line.getY() - 16, 1600 - 48, 16)) << height;
        EXPECT_EQ (overlay, juce::Rectangle<int> (0, 4, 1600, ruler.getY() - 4 - 4)) << height;
        EXPECT_EQ (v.getThumbnail().getBounds(), juce::Rectangle<int> (24, 22, 1600 - 48, overlay.getBottom() - 22)) << height;
        EXPECT_EQ (v.getZoomSlider().getBounds(), juce::Rectangle<int> (1600 - 24, 22, 24, overlay.getBottom() - 22)) << height;
    }
    v.setBounds (0, 0, 1600, 330);
    EXPECT_EQ (v.getTimeRuler().getY(), 312);
}

TEST_F (WaveformViewTest, ZeroLengthVisibleRangeLeavesTheRulerWithoutTicks)
{
    // An empty range gives the interval 0, which stands for no ticks, and the ruler then paints
    // nothing.
    rig.view->setVisibleRange ({ 3.0, 3.0 });
    EXPECT_EQ (rig.view->getTimeRuler().getTickInterval(), 0.0);
    EXPECT_TRUE (looktest::anyInkBounds (looktest::paint (rig.view->getTimeRuler())).isEmpty());
}

TEST_F (WaveformViewTest, TimeMappingUsesTwentyFourPixelMargins)
{
    auto& v = *rig.view;
    EXPECT_EQ (v.timeToX (0.0), 24);
    EXPECT_EQ (v.timeToX (10.0), 1600 - 24);
    // 1600 less two margins leaves 1552 pixels for 10 s, so half the time lies 776 pixels in.
    EXPECT_EQ (v.timeToX (5.0), 24 + 776);
    EXPECT_DOUBLE_EQ (v.xToTime (24.0 + 776.0), 5.0);

    // An empty range has no length to divide by; the times before, at and after it all map to the
    // right margin.
    v.setVisibleRange ({ 4.0, 4.0 });
    for (double t : { 0.0, 4.0, 9.0 })
        EXPECT_EQ (v.timeToX (t), 1600 - 24);

    v.setVisibleRange ({ 0.0, 10.0 });
    // The two margins use up all 48 pixels, so the positions map to the end of the visible range.
    v.setSize (48, 330);
    for (double x : { 0.0, 24.0, 40.0 })
        EXPECT_DOUBLE_EQ (v.xToTime (x), 10.0);
}

TEST (WaveformView, WithoutAClipTheMappingAnswersTheMargin)
{
    // Nothing is loaded into this rig, so there is no range to map with: a time answers 24 and a
    // position 0.0.
    WaveformRig rig;
    EXPECT_EQ (rig.view->timeToX (3.0), 24);
    EXPECT_EQ (rig.view->xToTime (500.0), 0.0);
}

TEST_F (WaveformViewTest, DragOverlayIsCentredOnTheSelection)
{
    rig.clearSelection();
    auto& overlay = rig.view->getDragOverlay();
    // The size is unchanged, so the layout is asked for directly; without a selection the overlay
    // takes the full 1552 pixels.
    rig.view->resized();
    EXPECT_EQ (overlay.getSelectionWidth(), 1600 - 48);
    EXPECT_EQ (overlay.getBoundsInParent().getCentreX(), 800);

    // 0.2 s is about 31 pixels: the overlay keeps 80 pixels around its middle.
    rig.setSelection (5.0, 5.2);
    const auto mid = (rig.view->timeToX (5.0) + rig.view->timeToX (5.2)) / 2;
    EXPECT_LT (overlay.getSelectionWidth(), 80);
    EXPECT_EQ (overlay.getWidth(), 80);
    // 5.0 s lies at x 800 and 5.2 s at 831, so the middle is 815; the tolerance of 1 covers the
    // halving in whole pixels.
    EXPECT_NEAR (overlay.getBoundsInParent().getCentreX(), mid, 1);
    EXPECT_TRUE (overlay.getHasSelection());
}

TEST_F (WaveformViewTest, ChannelNamesFillGapsWithNumbersAndAreNotRebuiltWhenUnchanged)
{
    auto& v = *rig.view;
    v.setChannels ({ true, true, true, true }, { "L", "", "C" });
    juce::StringArray texts;
    for (auto* l : v.getChannelLabels())
        texts.add (l->getText());
    // Numbers count from 1: an empty name and a name missing at the end both fall back to the
    // channel's number.
    EXPECT_EQ (texts, juce::StringArray ({ "L", "2", "C", "4" }));

    v.setChannels ({ true, true }, { "L", "R" });
    auto* first = v.getChannelLabels()[0];
    EXPECT_EQ (first->getText(), "L");
    v.setChannels ({ true, true }, { "L", "R" });
    // Compares the pointers: unchanged names and flags must leave the same label object in place.
    EXPECT_EQ (v.getChannelLabels()[0], first);
}

TEST_F (WaveformViewTest, ZoomFactorStaysWhenAnotherSoundIsSelected)
{
    rig.view->getZoomSlider().getSlider().setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.view->getThumbnail().getVerticalZoom(), 3.0f);
    const auto other = writeToneWav (rig.folder.getChildFile ("Other.wav"), 2.0);
    ASSERT_TRUE (rig.load (localSoundFor (other, 2.0)));
    EXPECT_FLOAT_EQ (rig.view->getThumbnail().getVerticalZoom(), 3.0f);
}

TEST (WaveformViewBanner, MovedLocalFileShowsItsQuotedPathWithRelinkAndRemap)
{
    looktest::DefaultLookAndFeel lf;
    WaveformRig rig;
    int command = 0;
    rig.view->performCommand = [&] (int id) { command = id; };
    const auto gone = rig.folder.getChildFile ("Moved Away/Door.wav");
    rig.load (localSoundFor (gone, 3.0));
    pumpUntil ([&] { return rig.view->getMessagePanel().isVisible(); }, 2000);

    auto& panel = rig.view->getMessagePanel();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.title, "\"" + gone.getFullPathName() + "\"");
    EXPECT_EQ (panel.subtitle, "Could not be found.");
    EXPECT_TRUE (panel.getBody().getText().startsWith ("Use REMAP to map the source folder"));
    EXPECT_EQ (panel.getBody().getNumAttributes(), 5);
    EXPECT_TRUE (rig.view->getRelinkButton().isVisible());
    EXPECT_TRUE (rig.view->getRemapButton().isVisible());
    EXPECT_EQ (rig.view->getMessageTitle(), panel.title);
    // 1600 x 330: the content area is 286 high from y 22, the button row its
    // lowest 57 pixels moved 10 down; the buttons meet at the middle.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 22, 1600, 286));
    // The row spans y 261 to 318, and 24-pixel buttons centred in it start at 277. Each button is
    // 80 wide and stays 10 pixels clear of the middle at 800.
    EXPECT_EQ (rig.view->getRelinkButton().getBounds(), juce::Rectangle<int> (710, 277, 80, 24));
    EXPECT_EQ (rig.view->getRemapButton().getBounds(), juce::Rectangle<int> (810, 277, 80, 24));

    rig.view->getRelinkButton().triggerClick();
    pumpUntil ([&] { return command != 0; }, 2000);
    EXPECT_EQ (command, WaveformComponent::relinkCommand);
    // Relink stores the whole path of the missing file, name included.
    EXPECT_EQ (Options::getValue (OptionKeys::optionRelinkFolder), gone.getFullPathName());
}

TEST (WaveformViewBanner, CloudFailureShowsUnableToLoadPreviewWithoutButtons)
{
    looktest::DefaultLookAndFeel lf;
    WaveformRig rig;
    VeskSound s;
    s.setProperty ("veskUUID", "cloud-x");
    s.setProperty ("filePath", "Cloud");
    // Points at the local machine and a port where no server is expected, so the request fails
    // without any outside network.
    s.setProperty ("previewUrl", "http://127.0.0.1:1/preview.wav");
    s.setProperty ("durationSeconds", 2.0);
    s.setProperty ("sampleRate", 48000);
    s.setProperty ("channelNumber", "2");
    rig.load (s);
    pumpUntil ([&] { return rig.view->getMessagePanel().isVisible(); }, 5000);

    EXPECT_EQ (rig.view->getMessagePanel().title, "Unable to Load Preview.");
    EXPECT_EQ (rig.view->getMessagePanel().subtitle,
               "Please ensure proper internet access and if this issue persists, send us feedback through the help menu.");
    EXPECT_FALSE (rig.view->getRelinkButton().isVisible());
    EXPECT_FALSE (rig.view->getRemapButton().isVisible());
}

TEST (WaveformViewBanner, ExistingButUnreadableFileIsUnableToLoadPreview)
{
    looktest::DefaultLookAndFeel lf;
    WaveformRig rig;
    const auto bad = rig.folder.getChildFile ("Broken.wav");
    bad.replaceWithText ("this is no audio");
    rig.load (localSoundFor (bad, 1.0));
    pumpUntil ([&] { return rig.view->getMessagePanel().isVisible(); }, 5000);
    // The path is right and the content is wrong, so this shows the same title as a failed cloud
    // preview and offers no relink.
    EXPECT_EQ (rig.view->getMessagePanel().title, "Unable to Load Preview.");
    EXPECT_FALSE (rig.view->getRelinkButton().isVisible());
}

TEST_F (WaveformViewTest, LoadedSoundShowsTheWaveformAndNoBanner)
{
    // A late banner would appear during this wait; checking at once could miss it.
    pumpFor (50);
    EXPECT_FALSE (rig.view->getMessagePanel().isVisible());
    EXPECT_TRUE (rig.view->getThumbnail().isVisible());
    EXPECT_FALSE (rig.view->getThumbnail().isEmpty());
    EXPECT_TRUE (rig.view->getZoomSlider().isVisible());
    EXPECT_EQ (rig.view->getVisibleRange(), juce::Range<double> (0.0, 10.0));
}

TEST_F (WaveformViewTest, FileCopiedWhileTheThumbnailReadItIsReadAgainWhole)
{
    // The first load copies the file into the cache while the thumbnail
    // already reads it; the finished copy is read once more.
    auto& thumbnail = rig.view->getThumbnail();
    ASSERT_TRUE (pumpUntil ([&] { return thumbnail.getNumThumbnails() == 1 && thumbnail.getThumbnail (0)->isFullyLoaded(); }, 10000));
    float lo = 0.0f, hi = 0.0f;
    // Reads from 8 to 9 s, near the end of the file, where a thumbnail made from a partial copy
    // could lack the tone.
    thumbnail.getThumbnail (0)->getApproximateMinMax (8.0, 9.0, 0, lo, hi);
    EXPECT_GT (hi, 0.05f);
}
