#pragma once

#include "playback/ReversibleAudioTransportSource.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

// The audio device's entry into the playback chain, for the component that
// owns the device callback: clears every output channel first (the device
// hands over buffers with undefined contents), then, when the chain has a
// transport, passes the block to the source player under the player lock.
// Start and stop go to the player unchanged, without the lock.
class PlaybackDeviceCallback : public juce::AudioIODeviceCallback
{
public:
    using TransportGetter = std::function<ReversibleAudioTransportSource*()>;

    PlaybackDeviceCallback (juce::AudioSourcePlayer& playerToUse, juce::CriticalSection& playerLockToUse, TransportGetter transportGetter);

    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // Run on the audio thread after each block that reached the player (the
    // owner updates its meter display state there).
    std::function<void (ReversibleAudioTransportSource&)> afterBlock;

private:
    juce::AudioSourcePlayer& player;
    juce::CriticalSection& playerLock;
    TransportGetter getTransport;
};
