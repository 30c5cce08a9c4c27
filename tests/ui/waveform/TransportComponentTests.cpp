/*
 * Drives the transport through a rig, mostly with a loaded ten-second tone, and checks where
 * playback starts, when it ends and which edits reach the running source. Positions are read from
 * the transport source itself and not only from what the component reports. They are compared
 * while the audio device is stopped, which keeps the position where play() put it. Tests that need
 * playback to advance start the device and run the message loop.
 */
#include "WaveformTestSupport.h"

#include "core/VeskLogger.h"
#include "playback/LoopingAudioSource.h"
#include "playback/ReversibleAudioTransportSource.h"
#include "ui/look/LevelMeterPanel.h"
#include "ui/look/LookAndFeelCache.h"

#include "../LookTestHelpers.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

using namespace orvanta::test;

namespace
{
struct Counter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

class TransportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto file = writeToneWav (rig.folder.getChildFile ("Door.wav"), 10.0);
        // A failed assertion in SetUp() keeps the test body from running on a rig without a sound.
        ASSERT_TRUE (rig.load (localSoundFor (file, 10.0)));
    }

    double position() { return rig.audio.transportSource->getCurrentPosition(); }

    looktest::DefaultLookAndFeel lf;
    WaveformRig rig;
};
} // namespace

TEST (TransportComponent, PlayWithoutSourcesLogsAndPlaysNothing)
{
    TransportComponent transport (nullptr);
    transport.play();
    EXPECT_FALSE (transport.isPlaying());
    EXPECT_TRUE (VeskLogger::getInstance().getLogFile().loadFileAsString().contains ("TransportComponent::play:\tInvalid or missing transport source..."));
    // A click sent by triggerClick() is handled by the message loop, so the loop has to run before
    // its effect, here none, can be judged.
    transport.playButton.triggerClick();
    pumpFor (20);
    EXPECT_FALSE (transport.playButton.getToggleState());
}

TEST_F (TransportTest, ValidSelectionStartsAtItsStartOrReversedAtItsEnd)
{
    rig.setSelection (2.0, 5.0);
    // 3.1 lies inside the selection, yet play() jumps back to the start at 2.0 and does not resume
    // from here.
    rig.audio.transportSource->setPosition (3.1);
    rig.transport.play();
    EXPECT_TRUE (rig.transport.isPlaying());
    EXPECT_NEAR (position(), 2.0, 1e-3);
    EXPECT_DOUBLE_EQ (rig.transport.getStartPosition(), 2.0);
    EXPECT_DOUBLE_EQ (rig.audio.loopingSource->getRangeStartSeconds(), 2.0);
    EXPECT_DOUBLE_EQ (rig.audio.loopingSource->getRangeEndSeconds(), 5.0);

    rig.startDevice();
    rig.transport.stop();
    // Stopped again before the next play(), so no audio is pulled and the position can be compared
    // with 5.0.
    rig.stopDevice();
    rig.clip().state.setProperty (ClipModel::reverseId, true, nullptr);
    rig.audio.transportSource->setPosition (3.1);
    rig.transport.play();
    EXPECT_NEAR (position(), 5.0, 1e-3);
    EXPECT_DOUBLE_EQ (rig.transport.getStartPosition(), 5.0);
    EXPECT_TRUE (rig.audio.transportSource->isReversed());
}

TEST_F (TransportTest, WithoutSelectionPlayStartsAtTheCurrentPosition)
{
    rig.clearSelection();
    rig.audio.transportSource->setPosition (3.1);
    rig.transport.play();
    EXPECT_NEAR (position(), 3.1, 1e-3);
    EXPECT_NEAR (rig.transport.getStartPosition(), 3.1, 1e-3);
}

TEST_F (TransportTest, WithoutSelectionAtZeroReversedPlayStartsAtTheDuration)
{
    rig.clearSelection();
    rig.clip().state.setProperty (ClipModel::reverseId, true, nullptr);
    // Reversed playback from 0 would have nothing left to play, so play() moves to the end at 10.0
    // first.
    rig.audio.transportSource->setPosition (0.0);
    rig.transport.play();
    EXPECT_NEAR (position(), 10.0, 1e-3);
    EXPECT_DOUBLE_EQ (rig.transport.getStartPosition(), 10.0);
}

TEST_F (TransportTest, EndOfRangeStopsOnTheNextTickAndFiresOnce)
{
    Counter ends;
    rig.transport.endOfPlayBroadcaster.addChangeListener (&ends);
    rig.setSelection (1.0, 1.2);
    rig.transport.play();
    rig.startDevice();
    ASSERT_TRUE (pumpUntil ([&] { return ends.count > 0; }, 5000));
    EXPECT_FALSE (rig.transport.isPlaying());
    EXPECT_FALSE (rig.transport.playButton.getToggleState());
    pumpFor (100);
    EXPECT_EQ (ends.count, 1);
    // The counter is a local of this test and the broadcaster belongs to the fixture, so the
    // counter has to be removed before it is destroyed.
    rig.transport.endOfPlayBroadcaster.removeChangeListener (&ends);

    // One timer callback after the flag is raised is enough.
    rig.stopDevice();
    rig.transport.play();
    rig.audio.loopingSource->endOfRangeReached = true;
    rig.startDevice();
    // Called directly, without running the message loop, so this one callback has to stop playback
    // and clear the flag.
    rig.transport.timerCallback();
    EXPECT_FALSE (rig.transport.isPlaying());
    EXPECT_FALSE (rig.audio.loopingSource->endOfRangeReached);
}

TEST_F (TransportTest, LoopAndReverseActOnTheRunningPlayback)
{
    rig.transport.play();
    rig.transport.loopButton.triggerClick();
    pumpUntil ([&] { return rig.transport.isLooping(); }, 1000);
    EXPECT_TRUE (rig.audio.loopingSource->isLoopEnabled());
    EXPECT_TRUE (rig.transport.loopButton.getToggleState());

    rig.transport.reverseButton.triggerClick();
    pumpUntil ([&] { return (bool) rig.clip().state.getProperty (ClipModel::reverseId); }, 1000);
    EXPECT_TRUE ((bool) rig.clip().state.getProperty (ClipModel::reverseId));
    EXPECT_TRUE (rig.transport.reverseButton.getToggleState());
    EXPECT_TRUE (rig.transport.isPlaying());
}

TEST_F (TransportTest, FadeChangesReachTheSourceAtOnceSelectionChangesOnlyAtPlay)
{
    rig.setSelection (2.0, 5.0);
    rig.transport.play();
    rig.clip().state.setProperty (ClipModel::selectionEndId, 6.0, nullptr);
    EXPECT_DOUBLE_EQ (rig.audio.loopingSource->getRangeEndSeconds(), 5.0);
    // The selection edit alone left the source ending at 5.0. The fade edit sends the selection's
    // end as well, so it carries the pending 6.0 along.
    rig.clip().getFadeIn().setProperty (FadeSettings::fadeDurationId, 0.5, nullptr);
    EXPECT_DOUBLE_EQ (rig.audio.loopingSource->getRangeEndSeconds(), 6.0);
}

TEST (TransportComponent, NarrowBarShrinksTheLaterSlots)
{
    TransportComponent transport (nullptr);
    transport.setSize (40, 40);
    // The play button keeps its 32 pixels from x 10 and ends at 42, beyond the bar's 40; the other
    // two both land on x 32.
    EXPECT_EQ (transport.playButton.getX(), 10);
    EXPECT_EQ (transport.reverseButton.getX(), 32);
    EXPECT_EQ (transport.loopButton.getX(), 32);
    EXPECT_EQ (transport.playButton.getWidth(), 32);
}

TEST_F (TransportTest, LevelMeterShowsWhatTheTransportPlays)
{
    LookAndFeelCache cache;
    LevelMeterPanel panel (cache);
    rig.transport.setLevelMeter (&panel);
    EXPECT_EQ (panel.getMeter().getMeterSource(), &rig.transport.getLevelSource());

    rig.clearSelection();
    rig.transport.play();
    // The level source moves once the device pulls audio through the transport; channel 0 of the
    // tone then has to pass 0.1.
    rig.startDevice();
    EXPECT_TRUE (pumpUntil ([&] { return rig.transport.getLevelSource().getMaxLevel (0) > 0.1f; }, 5000));
}
