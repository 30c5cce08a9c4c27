/*
 * Connects three buttons to the playback sources and to the state of the selected clip. A click
 * leads to play, stop, a reverse flag kept in the clip, or a loop flag kept here; play turns clip
 * state into a start position, direction, range and fades before it starts the transport. The end
 * of a playback comes back the other way: a timer polls a flag on the looping source, then stops,
 * rewinds and broadcasts. The sources and the clip are held as plain pointers that may be null, so
 * the methods check them before use. The button states are set from the transport, the clip and
 * the loop flag by updateButtonStates.
 */
#include "ui/waveform/TransportComponent.h"

#include "core/VeskLogger.h"
#include "playback/ClipModel.h"
#include "playback/FadeSettings.h"
#include "playback/LoopingAudioSource.h"
#include "playback/ReversibleAudioTransportSource.h"
#include "ui/look/ColourIds.h"
#include "ui/look/LevelMeterPanel.h"
#include "ui/waveform/StripLayout.h"
#include "ui/waveform/WaveformHelp.h"
#include "ui/look/Tooltip.h"

namespace
{
} // namespace

TransportComponent::TransportComponent (VeskSoundLoader* loader)
    : UpdatesFromSelectedClip (loader)
{
    playButton.setIcons ("icons/Stop_Icon.svg", "icons/Play_Icon.svg", "icons/Play_Disabled_Icon.svg");
    playButton.setCornerRadius (2, 16);
    playButton.setBackgroundColourId (::ColourIds::disabledContent, ColouredButton::Off);
    playButton.setBackgroundColourId (::ColourIds::headerBackground, ColouredButton::OffHover);
    playButton.setBackgroundColourId (::ColourIds::transparentFill, ColouredButton::Disabled);
    playButton.setContentColourId (::ColourIds::headerBackground, ColouredButton::Disabled);
    playButton.getProperties().set ("iconHeight", 16);
    playButton.resized();
    playButton.getProperties().set ("iconDisabledHeight", 32);
    playButton.resized();
    // A click must not flip this button by itself: its state shows whether the transport is
    // playing, and updateButtonStates sets it.
    playButton.setClickingTogglesState (false);
    playButton.setDescription ("Play Stop");
    playButton.setTooltip ("Play");
    setWaveformHelp (playButton, "03006", "Play/Stop", "Toggles the audio playback.");

    reverseButton.setIcon ("icons/Reverse_Icon.svg", true);
    reverseButton.setClickingTogglesState (true);
    reverseButton.setDescription ("Reverse");
    reverseButton.setTooltip (Tooltip::getHelpText (9));
    setWaveformHelp (reverseButton, "03007", "Reverse", "Reverses the audio playback.");

    loopButton.setIcon ("icons/Loop_Icon.svg", true);
    loopButton.setClickingTogglesState (true);
    loopButton.setDescription ("Loop");
    loopButton.setTooltip ("Loop");
    setWaveformHelp (loopButton, "03008", "Loop",
                     "Loops the audio playback. This will cause the playback to automatically loop back to the beginning (or loop start marker) when it "
                     "reaches the end of the sound (or a loop end marker).");

    for (auto* b : { &playButton, &reverseButton, &loopButton })
    {
        b->addListener (this);
        addAndMakeVisible (b);
    }
    updateButtonStates();
    // Polls the end-of-range flag of the looping source every 30 milliseconds; timerCallback does
    // the rest.
    startTimer (30);
}

TransportComponent::~TransportComponent()
{
    stopTimer();
    // Detaches the level source only if the transport still uses this one, since it is a member
    // and dies with the bar. A transport set here must therefore outlive the bar or be replaced
    // through setTransportSources first.
    if (transportSource != nullptr && transportSource->getLevelMeterSource() == &levelSource)
        transportSource->setLevelMeterSource (nullptr);
}

void TransportComponent::setLevelMeter (LevelMeterPanel* panel)
{
    if (panel != nullptr)
        panel->getMeter().setMeterSource (&levelSource);
}

bool TransportComponent::hasReadyClip() const { return clip != nullptr && clip->isReady(); }

void TransportComponent::setTransportSources (ReversibleAudioTransportSource* transport, LoopingAudioSource* looping)
{
    transportSource = transport;
    loopingSource = looping;
    if (transportSource != nullptr)
        transportSource->setLevelMeterSource (&levelSource);
    updateButtonStates();
}

bool TransportComponent::isPlaying() const { return transportSource != nullptr && transportSource->isPlaying(); }

// Starts playback, or restarts it when it is already running. The sources get direction, range and
// fades before start, so that the first block is played with the current settings.
void TransportComponent::play()
{
    if (transportSource == nullptr)
    {
        VeskLogger::getInstance().logError ("TransportComponent::play:", "Invalid or missing transport source...");
        return;
    }
    if (! hasReadyClip())
    {
        VeskLogger::getInstance().logError ("TransportComponent::play:", "Invalid or missing clip...");
        return;
    }

    // Remembered before stop, because a restart keeps the current position while a fresh start
    // with a selection jumps to the selection.
    const bool wasPlaying = transportSource->isPlaying();
    if (wasPlaying)
        stop();

    const bool selectionValid = (bool) clip->state.getProperty (ClipModel::selectionValidId);
    const bool reversed = (bool) clip->state.getProperty (ClipModel::reverseId);
    // Reversed playback begins at the far end. For a clip of 10 seconds with a selection from 2 to
    // 5, forward starts at 2 and reversed at 5; without a selection they start at 0 and 10.
    const double rangeStart = reversed ? (selectionValid ? (double) clip->state.getProperty (ClipModel::selectionEndId) : clip->getDurationSeconds())
                                       : (selectionValid ? (double) clip->state.getProperty (ClipModel::selectionStartId) : 0.0);

    if (! wasPlaying && selectionValid)
    {
        setStartPosition (rangeStart);
        transportSource->setPosition (rangeStart);
        transportSource->setReversed (reversed);
    }
    else
    {
        transportSource->setReversed (reversed);
        if (selectionValid)
        {
            // Reached only on a restart: the start position moves to the selection, but the
            // transport is not repositioned here.
            setStartPosition (rangeStart);
        }
        else
        {
            const double position = transportSource->getCurrentPosition();
            // Exactly 0.0 counts as not positioned yet, so reversed playback jumps to the end of
            // the clip. Any other position is kept and becomes the new start position.
            if (position == 0.0)
            {
                setStartPosition (rangeStart);
                transportSource->setPosition (rangeStart);
            }
            else
            {
                setStartPosition (position);
            }
        }
    }

    updatePlayRange();
    transportSource->start();
    updateButtonStates();
    playStartBroadcaster.sendChangeMessage();
}

void TransportComponent::stop()
{
    if (transportSource != nullptr && transportSource->isPlaying())
    {
        transportSource->stop();
        updateButtonStates();
    }
}

// Flips the flag in the clip only. This class passes the direction to the transport in play.
void TransportComponent::toggleReverse()
{
    if (hasReadyClip())
        clip->state.setProperty (ClipModel::reverseId, ! (bool) clip->state.getProperty (ClipModel::reverseId), nullptr);
    updateButtonStates();
}

// Hands loop flag, play range and fade lengths to the looping source together. A fade without a
// stored duration counts as 0 seconds.
void TransportComponent::updatePlayRange()
{
    if (! hasReadyClip() || loopingSource == nullptr)
        return;

    loopingSource->setLoopEnabled (loopOn);
    loopingSource->setPlayRange (clip->getRangeStart(), clip->getRangeEnd());
    loopingSource->setFadeLengths ((double) clip->getFadeIn().getProperty (FadeSettings::fadeDurationId, 0.0),
                                   (double) clip->getFadeOut().getProperty (FadeSettings::fadeDurationId, 0.0));
}

// Notifications are suppressed because these calls mirror state; a notification would come back
// through buttonClicked as if the user had clicked. Without a transport or a ready clip the
// buttons keep their last state.
void TransportComponent::updateButtonStates()
{
    if (transportSource == nullptr || ! hasReadyClip())
        return;
    playButton.setToggleState (transportSource->isPlaying(), juce::dontSendNotification);
    loopButton.setToggleState (loopOn, juce::dontSendNotification);
    reverseButton.setToggleState ((bool) clip->state.getProperty (ClipModel::reverseId), juce::dontSendNotification);
}

void TransportComponent::setStartPosition (double seconds)
{
    // The flag makes the very first call broadcast even for 0.0, which equals the initial value of
    // startPosition.
    if (hasStartPosition && startPosition == seconds)
        return;
    startPosition = seconds;
    hasStartPosition = true;
    startPositionBroadcaster.sendChangeMessage();
}

void TransportComponent::performTransportCommand (const juce::String& command)
{
    if (command == "play")
        play();
    else if (command == "stop")
        stop();
    updateButtonStates();
}

void TransportComponent::selectedClipChanged (ClipModel* newClip)
{
    if (newClip == nullptr || ! newClip->isReady())
        return;
    clip = newClip;
    clip->state.addListener (this);
    repaint();
}

void TransportComponent::selectedClipCleared() { clip = nullptr; }

void TransportComponent::buttonClicked (juce::Button* button)
{
    if (transportSource == nullptr)
        return;

    if (button == &playButton)
    {
        // Decided by the transport and not by the toggle state of the button, which is only a
        // copy.
        if (transportSource->isPlaying())
            stop();
        else
            play();
    }
    else if (button == &loopButton)
    {
        loopOn = ! loopOn;
        // Passed on at once, so that a loop change also reaches a playback that is already
        // running.
        if (loopingSource != nullptr)
            loopingSource->setLoopEnabled (loopOn);
    }
    else if (button == &reverseButton)
    {
        toggleReverse();
    }
    updateButtonStates();
}

// Handles the end of a playback. The flag is cleared before anything else so that one end is
// handled once.
void TransportComponent::timerCallback()
{
    if (loopingSource == nullptr || ! loopingSource->endOfRangeReached)
        return;

    loopingSource->endOfRangeReached = false;
    if (transportSource != nullptr)
    {
        if (transportSource->isPlaying())
        {
            transportSource->stop();
            updateButtonStates();
        }
        // The fade-out block that the device renders after the stop reads
        // the range end once more and raises the flag again: it belongs to
        // the playback that has just ended.
        loopingSource->endOfRangeReached = false;
        // Back to 0.0, the value that play reads as a start from the beginning, or from the end
        // when reversed.
        transportSource->setPosition (0.0);
    }
    endOfPlayBroadcaster.sendChangeMessage();

    if (hasReadyClip() && ! (bool) clip->state.getProperty (ClipModel::selectionValidId) && transportSource != nullptr)
    {
        transportSource->setPosition (0.0);
        updateButtonStates();
    }
}

void TransportComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Fade lengths can change during playback and are handed over at once. Changes of other clip
    // properties are ignored here; play reads them when it starts.
    if (property == FadeSettings::fadeDurationId)
        updatePlayRange();
}

void TransportComponent::resized()
{
    const int H = getHeight();
    StripLayout strip (0, getWidth(), H);
    // Centres a square of fixed size in its slot. In a narrow bar the slot shrinks, down to zero
    // width, but the button keeps its size.
    auto place = [] (juce::Component& c, juce::Rectangle<int> slot, int size, int y)
    { c.setBounds (slot.getX() + (int) std::floor ((slot.getWidth() - size) / 2.0), y, size, size); };

    // The fixed gaps and slots put Play at x 12, Reverse at 67 and Loop at 112. In a bar 50 high
    // Play sits at y 9 and the small buttons at y 17.
    strip.take (12);
    place (playButton, strip.take (32), 32, (int) std::floor ((H - 32) / 2.0));
    strip.take (23);
    const int smallY = (int) std::floor ((H - 16) / 2.0);
    place (reverseButton, strip.take (16), 16, smallY);
    strip.take (29);
    place (loopButton, strip.take (16), 16, smallY);
}
