#pragma once

#include "platform/levelmeter/LevelMeterSource.h"
#include "playback/UpdatesFromSelectedClip.h"
#include "ui/look/ColouredButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ClipModel;
class LevelMeterPanel;
class LoopingAudioSource;
class ReversibleAudioTransportSource;

// The bar with Play/Stop, Reverse and Loop under the waveform. It is the one
// place that starts and stops playback of the selected clip: it hands the
// play range, fade lengths, direction and looping to the playback sources,
// owns the start position of playback, and tells the overlay through its
// broadcasters when the start position changes, playback starts and a
// one-shot playback has run to its end.
class TransportComponent :
    public juce::Component,
    public juce::Button::Listener,
    public juce::Timer,
    public juce::ValueTree::Listener,
    public UpdatesFromSelectedClip
{
public:
    explicit TransportComponent (VeskSoundLoader* loader);
    ~TransportComponent() override;

    void setTransportSources (ReversibleAudioTransportSource* transport, LoopingAudioSource* looping);

    // The output level meter that shows what the transport plays: the bar
    // hands its level source to the meter and to every transport it is given.
    void setLevelMeter (LevelMeterPanel* panel);
    levelmeter::LevelMeterSource& getLevelSource() { return levelSource; }

    void play();
    void stop();
    void toggleReverse();
    void updatePlayRange();
    void updateButtonStates();

    void setStartPosition (double seconds);
    double getStartPosition() const { return startPosition; }
    bool isPlaying() const;
    bool isLooping() const { return loopOn; }
    void performTransportCommand (const juce::String& command);

    void selectedClipChanged (ClipModel* clip) override;
    void selectedClipCleared() override;

    void buttonClicked (juce::Button* button) override;
    void timerCallback() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void resized() override;

    juce::ChangeBroadcaster startPositionBroadcaster;
    juce::ChangeBroadcaster endOfPlayBroadcaster;
    juce::ChangeBroadcaster playStartBroadcaster;

    ColouredButton playButton;
    ColouredButton loopButton;
    ColouredButton reverseButton;

private:
    bool hasReadyClip() const;

    ReversibleAudioTransportSource* transportSource = nullptr;
    LoopingAudioSource* loopingSource = nullptr;
    double startPosition = 0.0;
    bool hasStartPosition = false;
    ClipModel* clip = nullptr;
    bool loopOn = false;
    levelmeter::LevelMeterSource levelSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportComponent)
};
