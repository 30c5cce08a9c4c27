/*
 * Checks the editor for a clip's speed and the player's gain. Speed is shown either as percent or
 * as semitones, but it is stored once, as the clip's transposition, so a change of the percent
 * slider goes into the clip and comes back converted. The semitone slider follows the clip's
 * property through the message loop, so tests wait for it. Gain goes to the audio player and not
 * into the clip.
 */
#include "playback/ClipModel.h"
#include "playback/ReversibleAudioTransportSource.h"
#include "ui/waveform/ClipParameterEditor.h"

#include "../LookTestHelpers.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Sets the path, length and channel count, which are enough for the clip to report itself ready.
// These tests write no file at that path.
ClipModel readyClip()
{
    VeskSound s;
    s.setProperty ("filePath", "/tmp/clip.wav");
    s.setProperty ("durationSeconds", 4.0);
    s.setProperty ("channelNumber", "2");
    return ClipModel (s);
}

double transposition (ClipModel& c) { return (double) c.state.getProperty (ClipModel::baseTranspositionId); }

// The editor is declared last because it takes the owner and the player. It is therefore destroyed
// first, while both and the look and feel still exist.
struct EditorRig
{
    EditorRig() { editor.setSize (900, 20); }
    looktest::DefaultLookAndFeel lf;
    juce::AudioSourcePlayer player;
    juce::Component owner;
    ClipParameterEditor editor { &owner, player };
};
} // namespace

TEST (ClipParameterEditor, PercentAndSemitonesConvertWithTheEditorsConstant)
{
    // The constant is a rounded twelfth root of 2, so an octave comes out slightly above 200 %.
    // The tolerance of 1e-9 is tight enough to tell that value from exactly 200.
    EXPECT_DOUBLE_EQ (ClipParameterEditor::percentFromSemitones (12.0), std::pow (1.0594630944, 12.0) * 100.0);
    EXPECT_GT (ClipParameterEditor::percentFromSemitones (12.0), 200.0);
    EXPECT_NEAR (ClipParameterEditor::percentFromSemitones (12.0), 200.00000009220855, 1e-9);
    // The way back gives whole octaves exactly: 12 * log2 (0.5) = -12. The two directions are
    // therefore not perfect inverses of each other.
    EXPECT_DOUBLE_EQ (ClipParameterEditor::semitonesFromPercent (50.0), -12.0);
    EXPECT_DOUBLE_EQ (ClipParameterEditor::semitonesFromPercent (400.0), 24.0);
    EXPECT_NEAR (ClipParameterEditor::semitonesFromPercent (10.0), -39.86, 0.01);
}

TEST (ClipParameterEditor, WithoutAClipSpeedChangesNothing)
{
    EditorRig rig;
    EXPECT_DOUBLE_EQ (rig.editor.getPercentSlider().getValue(), 100.0);
    // The synchronous notification runs the slider's listener at once. With no clip to hold the
    // new speed, the update puts the slider back to 100.
    rig.editor.getPercentSlider().setValue (200.0, juce::sendNotificationSync);
    rig.editor.updateFromClip();
    EXPECT_DOUBLE_EQ (rig.editor.getPercentSlider().getValue(), 100.0);
}

TEST (ClipParameterEditor, PercentSliderWritesTheTranspositionAndShowsItBack)
{
    EditorRig rig;
    auto clip = readyClip();
    ASSERT_TRUE (clip.isReady());
    rig.editor.selectedClipChanged (&clip);

    rig.editor.getPercentSlider().setValue (50.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (transposition (clip), -12.0);
    // 50 % is stored as -12 semitones and converted back with the rounded constant, so the slider
    // ends slightly below 50.
    EXPECT_NEAR (rig.editor.getPercentSlider().getValue(), 49.99999997694786, 1e-9);

    rig.editor.getPercentSlider().setValue (400.0, juce::sendNotificationSync);
    // 24 semitones convert back to a little over 400 %, which the slider's maximum cuts to exactly
    // 400.
    EXPECT_DOUBLE_EQ (transposition (clip), 24.0);
    EXPECT_DOUBLE_EQ (rig.editor.getPercentSlider().getValue(), 400.0); // held at the maximum
}

// Speeds below 25 % lie beyond the semitone slider's range (-24 st): the
// slider shows its limit, and the clip, which playback and export read,
// keeps the speed chosen, also once the message loop has delivered the
// property's change to the semitone slider.
TEST (ClipParameterEditor, ASpeedBelowTheSemitoneRangeIsKeptAfterTheMessageLoopRuns)
{
    EditorRig rig;
    auto clip = readyClip();
    rig.editor.selectedClipChanged (&clip);

    // As transpositions these are about -39.86, -119.59 and -24.71 semitones, so all of them lie
    // below the slider's -24.
    for (double percent : { 10.0, 0.1, 24.0 })
    {
        // Each round starts again from 0 semitones. Otherwise the slider would still stand at -24
        // from the round before, and the wait below would end without a new change having arrived.
        rig.editor.getPercentSlider().setValue (100.0, juce::sendNotificationSync);
        ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return rig.editor.getSemitoneSlider().getValue() == 0.0; }, 5000));

        rig.editor.getPercentSlider().setValue (percent, juce::sendNotificationSync);
        ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return rig.editor.getSemitoneSlider().getValue() == -24.0; }, 5000)) << percent;
        // The loop runs on after the slider has reached its limit, so that a late write of -24
        // into the clip would be caught below. At 10 % it would turn the speed into 25 %.
        ASSERT_TRUE (orvanta::test::pumpPostedMessages());
        ASSERT_TRUE (orvanta::test::pumpPostedMessages());

        // The clip's transposition is the chosen speed: 2 ^ (t / 12) of it.
        EXPECT_NEAR (std::pow (2.0, transposition (clip) / 12.0), percent / 100.0, 1e-9) << percent;
        // The tolerance grows with the value, as the speeds tested range from 0.1 to 24 %.
        EXPECT_NEAR (rig.editor.getPercentSlider().getValue(), percent, percent * 1e-6) << percent;

        // Playback: the transport plays the clip's transposition as its speed.
        juce::AudioBuffer<float> audio (1, 1000);
        audio.clear();
        juce::MemoryAudioSource memory (audio, false);
        ReversibleAudioTransportSource transport;
        // The source and the device both run at 1000 Hz, so the resampling ratio contains no rate
        // conversion and is the speed alone: 0.1 for 10 %.
        transport.setSource (&memory, 0, nullptr, 1000.0, 1);
        transport.prepareToPlay (256, 1000.0);
        transport.setPitch (transposition (clip));
        EXPECT_NEAR (transport.getResamplingRatio(), percent / 100.0, 1e-9) << percent;
        // Lets go of the memory source before it leaves the scope.
        transport.setSource (nullptr);
    }
}

TEST (ClipParameterEditor, SemitoneViewShowsTheTransposition)
{
    EditorRig rig;
    auto clip = readyClip();
    rig.editor.selectedClipChanged (&clip);
    // Writes to the clip's state directly, as a change from outside the editor would.
    clip.state.setProperty (ClipModel::baseTranspositionId, 12.0, nullptr);
    orvanta::test::pumpUntil ([&] { return rig.editor.getSemitoneSlider().getValue() == 12.0; }, 1000);
    // The number of decimals depends on the value: 12.0 is shown with one, -0.5 with two.
    EXPECT_EQ (rig.editor.getSemitoneSlider().getTextFromValue (12.0), "12.0 st");
    EXPECT_EQ (rig.editor.getSemitoneSlider().getTextFromValue (-0.5), "-0.50 st");
    rig.editor.updateFromClip();
    EXPECT_NEAR (rig.editor.getPercentSlider().getValue(), 200.00000009220855, 1e-9);
}

TEST (ClipParameterEditor, GainSliderSetsThePlayerGainAndAQuietPlayerShowsTheMinimum)
{
    EditorRig rig;
    rig.editor.getGainSlider().setValue (-6.0, juce::sendNotificationSync);
    // -6 dB is a gain of 10 ^ (-0.3), about 0.501.
    EXPECT_NEAR (rig.player.getGain(), std::pow (10.0, -6.0 * 0.05), 1e-6);

    // A gain of 0 has no finite level in dB, and 0.0001 is -80 dB, so both lie below the slider's
    // minimum of -70.
    for (float gain : { 0.0f, 0.0001f })
    {
        rig.player.setGain (gain);
        rig.editor.updateFromClip();
        EXPECT_DOUBLE_EQ (rig.editor.getGainSlider().getValue(), -70.0) << gain;
        // If the update notified the slider's listener, the player would get the gain of -70 dB,
        // about 0.0003, and a muted player would no longer be silent.
        EXPECT_FLOAT_EQ (rig.player.getGain(), gain); // no notification changed it back
    }
}

TEST (ClipParameterEditor, RightClickOnASpeedSliderSwitchesTheView)
{
    EditorRig rig;
    auto clip = readyClip();
    rig.editor.selectedClipChanged (&clip);
    EXPECT_TRUE (rig.editor.isShowingPercent());

    // Calls the editor's mouseDown directly and names the clicked slider as the event's component,
    // which is how the editor can tell the sliders apart.
    auto rightClick = [&] (juce::Component& c)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        rig.editor.mouseDown (juce::MouseEvent (source, {}, juce::ModifierKeys::rightButtonModifier, 1.0f, 0, 0, 0, 0, &c, &c, now, {}, now, 1, false));
    };
    rightClick (rig.editor.getPercentSlider());
    EXPECT_FALSE (rig.editor.isShowingPercent());
    EXPECT_TRUE (rig.editor.getSemitoneSlider().isVisible());
    EXPECT_FALSE (rig.editor.getPercentSlider().isVisible());
    rightClick (rig.editor.getSemitoneSlider());
    EXPECT_TRUE (rig.editor.isShowingPercent());
    // The gain slider has no second view, so a right click on it leaves the speed display as it
    // is.
    rightClick (rig.editor.getGainSlider());
    EXPECT_TRUE (rig.editor.isShowingPercent());
}
