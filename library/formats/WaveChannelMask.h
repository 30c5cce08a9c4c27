#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace formats
{
// The WAVE_FORMAT_EXTENSIBLE speaker mask: bit n stands for the speaker
// position that JUCE numbers n + 1 (front left, front right, front centre,
// LFE, back left, back right, ... top back right), for the 18 positions the
// mask defines.
class WaveChannelMask
{
public:
    // The layout of a mask; a disabled set when the mask is 0 or does not
    // describe exactly numChannels channels.
    static juce::AudioChannelSet toChannelSet (juce::uint32 mask, int numChannels);

    // The mask of a layout; 0 for mono, stereo, discrete layouts and layouts
    // with positions the mask has no bit for.
    static juce::uint32 fromChannelSet (const juce::AudioChannelSet& layout);
};
} // namespace formats
