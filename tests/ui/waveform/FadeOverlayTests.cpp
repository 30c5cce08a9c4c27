/*
 * Checks the mouse gestures on the waveform: selecting, cropping, fading, clicking to play and
 * zooming. Each test loads a 10 s tone into a rig, turns times into pixel positions, sends mouse
 * events to the overlay and reads the result from the clip's state or the transport. The height of
 * the mouse matters too: y = 10 lies in the top band with the fade flags, y = 100 in the area for
 * selecting and cropping.
 */
#include "WaveformTestSupport.h"

#include "playback/ReversibleAudioTransportSource.h"

#include "../LookTestHelpers.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

using namespace orvanta::test;

namespace
{
class FadeOverlayTest : public ::testing::Test
{
protected:
    // The load is asserted because the tests read the rig's clip and view straight away.
    void SetUp() override
    {
        const auto file = writeToneWav (rig.folder.getChildFile ("Door.wav"), 10.0);
        ASSERT_TRUE (rig.load (localSoundFor (file, 10.0)));
    }

    FadeOverlay& overlay() { return rig.view->getFadeOverlay(); }
    // The position of a time on screen: 24 px are left free on both sides of 1600, so 10 s cover
    // 1552 px and 2 s lie at 334.4. The distances below use the full width instead, so a handle
    // dragged by 1 s moves 160 px, not 155.2.
    float x (double t) { return (float) (24.0 + t * (1600.0 - 48.0) / 10.0); }
    // A horizontal distance of dt seconds as the overlay's drags count it.
    float dx (double seconds) { return (float) (seconds * overlay().getWidth() / 10.0); }
    // Reads a number from the clip's state, where the selection and the visible range are both
    // kept.
    double sel (const juce::Identifier& id) { return (double) rig.clip().state.getProperty (id); }
    double fadeIn() { return (double) rig.clip().getFadeIn().getProperty (FadeSettings::fadeDurationId); }
    double fadeOut() { return (double) rig.clip().getFadeOut().getProperty (FadeSettings::fadeDurationId); }
    bool valid() { return sel (ClipModel::selectionValidId) != 0.0; }

    looktest::DefaultLookAndFeel lf;
    WaveformRig rig;
};
} // namespace

TEST_F (FadeOverlayTest, SmallDragsSelectNothingAndALongerOneReplacesTheSelection)
{
    rig.setSelection (6.0, 8.0, 0.3, 0.2);
    auto& o = overlay();
    const juce::Point<float> from (x (1.0), 100.0f);
    o.mouseDown (mouseEvent (o, from, from));
    // 0.005 s is less than one pixel here (about 0.8), so the press counts as a click so far and
    // the old selection stays.
    o.mouseDrag (mouseEvent (o, { x (1.005), 100.0f }, from));
    EXPECT_DOUBLE_EQ (sel (ClipModel::selectionStartId), 6.0); // 0.005 s selects nothing
    EXPECT_TRUE (valid());

    // The same press goes on, so the new selection starts where the button went down and not where
    // the drag became long enough.
    o.mouseDrag (mouseEvent (o, { x (1.5), 100.0f }, from));
    o.mouseUp (mouseEvent (o, { x (1.5), 100.0f }, from, {}));
    EXPECT_TRUE (valid());
    EXPECT_NEAR (sel (ClipModel::selectionStartId), 1.0, 1e-6);
    EXPECT_NEAR (sel (ClipModel::selectionEndId), 1.5, 1e-6);
    // The old fades of 0.3 and 0.2 s belonged to the replaced selection and go with it.
    EXPECT_EQ (fadeIn(), 0.0);
    EXPECT_EQ (fadeOut(), 0.0);
    EXPECT_FALSE (rig.transport.isPlaying()); // a drag is no click
}

TEST_F (FadeOverlayTest, FadeInStopsWhereTheFadeOutBegins)
{
    rig.setSelection (2.0, 4.0, 0.0, 1.5);
    auto& o = overlay();
    // The flag lies just right of the selection's start, so the press is 5 px inside it.
    const juce::Point<float> flag (x (2.0) + 5.0f, 10.0f);
    ASSERT_EQ (o.getRegionAt (flag), FadeOverlay::Region::fadeInFlag);
    drag (o, flag, { { flag.x + 1000.0f, 10.0f } });
    // The drag asks for over 6 s, but the selection is 2 s long and the fade-out takes 1.5 of
    // them, which leaves 0.5. The fade-out itself must not give way.
    EXPECT_NEAR (fadeIn(), 0.5, 1e-6);
    EXPECT_NEAR (fadeOut(), 1.5, 1e-9);
}

TEST_F (FadeOverlayTest, ShrinkingTheSelectionShortensTheFadeOut)
{
    rig.setSelection (2.0, 4.0, 0.8, 0.5);
    auto& o = overlay();
    const juce::Point<float> handle (x (4.0), 100.0f);
    ASSERT_EQ (o.getRegionAt (handle), FadeOverlay::Region::cropEnd);
    drag (o, handle, { { handle.x - dx (1.0), 100.0f } });
    EXPECT_NEAR (sel (ClipModel::selectionEndId), 3.0, 1e-5);
    EXPECT_NEAR (fadeIn(), 0.8, 1e-9);
    // The selection shrinks from 2 s to 1 s. The fade-in keeps its 0.8, so only 0.2 of the
    // fade-out's 0.5 still fits.
    EXPECT_NEAR (fadeOut(), 0.2, 1e-5);
}

TEST_F (FadeOverlayTest, CropStartDraggedBeyondTheEndKeepsTheLastPositiveLength)
{
    rig.setSelection (2.0, 4.0);
    auto& o = overlay();
    const juce::Point<float> handle (x (2.0), 100.0f);
    ASSERT_EQ (o.getRegionAt (handle), FadeOverlay::Region::cropStart);
    // The first move takes the start to 3.5. The second would take it to 7, past the end at 4, and
    // is ignored, so the start stays at 3.5 instead of being pushed against the end.
    drag (o, handle, { { handle.x + dx (1.5), 100.0f }, { handle.x + dx (5.0), 100.0f } });
    EXPECT_TRUE (valid());
    EXPECT_NEAR (sel (ClipModel::selectionStartId), 3.5, 1e-5);
    EXPECT_DOUBLE_EQ (sel (ClipModel::selectionEndId), 4.0);
    EXPECT_GE (fadeIn(), 0.0);
    EXPECT_GE (fadeOut(), 0.0);
}

TEST_F (FadeOverlayTest, ClickWhileStoppedClearsTheSelectionAndPlaysFromTheClick)
{
    rig.setSelection (6.0, 8.0, 0.3, 0.2);
    click (overlay(), { x (3.0), 100.0f });
    EXPECT_FALSE (valid());
    EXPECT_EQ (fadeIn(), 0.0);
    EXPECT_EQ (fadeOut(), 0.0);
    EXPECT_TRUE (rig.transport.isPlaying());
    // The click sets the start position as well as the playing position, so both are checked. The
    // tolerance of 1 ms leaves room for rounding to whole samples.
    EXPECT_NEAR (rig.transport.getStartPosition(), 3.0, 1e-3);
    EXPECT_NEAR (rig.audio.transportSource->getCurrentPosition(), 3.0, 1e-3);
    EXPECT_TRUE (overlay().anchorCursor.isVisible());
}

TEST_F (FadeOverlayTest, ClickWhilePlayingJumpsThere)
{
    rig.transport.play();
    ASSERT_TRUE (rig.transport.isPlaying());
    // Playback goes on during the jump, and the start position moves along to 7 s.
    click (overlay(), { x (7.0), 100.0f });
    EXPECT_TRUE (rig.transport.isPlaying());
    EXPECT_NEAR (rig.audio.transportSource->getCurrentPosition(), 7.0, 1e-3);
    EXPECT_NEAR (rig.transport.getStartPosition(), 7.0, 1e-3);
}

TEST_F (FadeOverlayTest, ClickOnAHandleKeepsTheSelectionAndPlaysFromItsStart)
{
    rig.setSelection (2.0, 4.0);
    click (overlay(), { x (4.0), 100.0f });
    EXPECT_TRUE (valid());
    EXPECT_TRUE (rig.transport.isPlaying());
    // The click is on the end handle at 4 s, yet playback starts at 2 s: on a handle the selection
    // decides, not the place clicked.
    EXPECT_NEAR (rig.audio.transportSource->getCurrentPosition(), 2.0, 1e-3);
}

TEST_F (FadeOverlayTest, WheelStepZoomsToFourFifthsAroundTheMouse)
{
    auto& o = overlay();
    const float mx = x (2.5);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    o.mouseWheelMove (mouseEvent (o, { mx, 100.0f }, { mx, 100.0f }, {}), wheel);
    const double vs = sel (ClipModel::viewStartId), ve = sel (ClipModel::viewEndId);
    // One step up shrinks the 10 s view to four fifths, 8 s. The mouse was a quarter of the way
    // along, so the view becomes 0.5 to 8.5, and (2.5 - 0.5) / 8 is again 0.25.
    EXPECT_NEAR (ve - vs, 8.0, 1e-6);
    EXPECT_NEAR ((2.5 - vs) / (ve - vs), 0.25, 1e-6); // the time under the mouse keeps its place
    EXPECT_EQ (rig.view->getVisibleRange(), juce::Range<double> (vs, ve));

    // Many steps never make the span shorter than 0.01 s.
    for (int i = 0; i < 60; ++i)
        o.mouseWheelMove (mouseEvent (o, { mx, 100.0f }, { mx, 100.0f }, {}), wheel);
    EXPECT_NEAR (sel (ClipModel::viewEndId) - sel (ClipModel::viewStartId), 0.01, 1e-9);
}

TEST_F (FadeOverlayTest, TopBandShowsTheFadeHandlesEvenWithoutFades)
{
    rig.setSelection (2.0, 4.0);
    auto& o = overlay();
    // With no fades set, the handles stay hidden until the mouse enters the top band, and they
    // hide again when it leaves the overlay.
    EXPECT_FALSE (o.fadeInHandle.isVisible());
    o.mouseMove (mouseEvent (o, { x (3.0), 10.0f }, { x (3.0), 10.0f }, {}));
    EXPECT_TRUE (o.fadeInHandle.isVisible());
    EXPECT_TRUE (o.fadeOutHandle.isVisible());
    o.mouseExit (mouseEvent (o, { x (3.0), -5.0f }, { x (3.0), -5.0f }, {}));
    EXPECT_FALSE (o.fadeInHandle.isVisible());
}

TEST_F (FadeOverlayTest, WithoutSelectionNothingIsDimmedAndTheAnchorShows)
{
    rig.clearSelection();
    auto& o = overlay();
    o.updateCursors(); // as every gesture ends
    EXPECT_FALSE (o.cropStartHandle.isVisible());
    EXPECT_FALSE (o.fadeInHandle.isVisible());
    EXPECT_TRUE (o.anchorCursor.isVisible());
    // The image starts transparent, so empty ink bounds prove that paint drew nothing at all.
    juce::Image image (juce::Image::ARGB, o.getWidth(), o.getHeight(), true);
    juce::Graphics g (image);
    o.paint (g);
    EXPECT_TRUE (looktest::anyInkBounds (image).isEmpty());

    rig.setSelection (2.0, 4.0);
    juce::Image dimmed (juce::Image::ARGB, o.getWidth(), o.getHeight(), true);
    juce::Graphics g2 (dimmed);
    o.paint (g2);
    // With 2 to 4 s selected, the pixel at 1 s has to be dimmed and the one at 3 s untouched. At y
    // = 10 even the time outside the selection stays undimmed.
    EXPECT_GT (dimmed.getPixelAt ((int) x (1.0), 100).getAlpha(), 200); // outside the selection
    EXPECT_EQ (dimmed.getPixelAt ((int) x (3.0), 100).getAlpha(), 0); // inside it
    EXPECT_EQ (dimmed.getPixelAt ((int) x (1.0), 10).getAlpha(), 0); // the top band stays clear
}
