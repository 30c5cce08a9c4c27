/*
 * Turns each device callback into silence first, then a block from the player, then a call to the
 * owner's hook. The transport is only looked up to decide whether to play and to be handed to that
 * hook; the audio itself comes through the player.
 */
#include "playback/PlaybackDeviceCallback.h"

PlaybackDeviceCallback::PlaybackDeviceCallback (juce::AudioSourcePlayer& playerToUse, juce::CriticalSection& playerLockToUse, TransportGetter transportGetter)
    : player (playerToUse)
    , playerLock (playerLockToUse)
    , getTransport (std::move (transportGetter))
{
}

void PlaybackDeviceCallback::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
                                                               int numOutputChannels, int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // Silence first: returning early must never leave what the device had
    // in its buffers playing.
    for (int c = 0; c < numOutputChannels; ++c)
        if (outputChannelData[c] != nullptr)
            juce::FloatVectorOperations::clear (outputChannelData[c], numSamples);

    // Asked afresh for every block, so the owner may add or remove the transport between blocks.
    // An empty getter counts as no transport.
    auto* transport = getTransport != nullptr ? getTransport() : nullptr;
    if (transport == nullptr)
        return;

    {
        const juce::ScopedLock sl (playerLock);
        player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels, numSamples, context);
    }

    // The player lock has been released by now, so the hook runs without it.
    if (afterBlock != nullptr)
        afterBlock (*transport);
}

void PlaybackDeviceCallback::audioDeviceAboutToStart (juce::AudioIODevice* device) { player.audioDeviceAboutToStart (device); }

void PlaybackDeviceCallback::audioDeviceStopped() { player.audioDeviceStopped(); }
