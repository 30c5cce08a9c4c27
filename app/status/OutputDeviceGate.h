#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

class ReversibleAudioTransportSource;
class StatusBar;

// Playback needs an open output device: while the device manager has none
// (a machine without a sound card, a sound server that is not running) the
// status bar says so and the transport refuses to start, so that no
// playing state is shown for a sound nobody hears. Follows the manager's
// change messages. Message thread.
class OutputDeviceGate : private juce::ChangeListener
{
public:
    // A null manager: no audio at all, the notice stays shown.
    OutputDeviceGate (juce::AudioDeviceManager* manager, ReversibleAudioTransportSource& transport, StatusBar& statusBar);
    ~OutputDeviceGate() override;

    bool hasOutputDevice() const;
    // Brings the status bar's notice up to date.
    void update();

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    juce::AudioDeviceManager* deviceManager;
    ReversibleAudioTransportSource& transport;
    StatusBar& statusBar;

    JUCE_DECLARE_NON_COPYABLE (OutputDeviceGate)
};
