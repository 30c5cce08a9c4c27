/*
 * Converts between mask and layout by shifting one place between bit and channel number; what
 * cannot be converted whole gives an empty result, not a partial one.
 */
#include "library/formats/WaveChannelMask.h"

namespace formats
{
juce::AudioChannelSet WaveChannelMask::toChannelSet (juce::uint32 mask, int numChannels)
{
    if (mask == 0)
        return {};

    juce::AudioChannelSet set;

    for (int bit = 0; bit < 18; ++bit)
        if ((mask & (1u << bit)) != 0)
            set.addChannel ((juce::AudioChannelSet::ChannelType) (bit + 1));

    // Mask 0x3f holds six speakers, so it is refused for a two-channel file.
    if (set.size() != numChannels)
        return {};

    return set;
}

juce::uint32 WaveChannelMask::fromChannelSet (const juce::AudioChannelSet& layout)
{
    if (layout == juce::AudioChannelSet::mono() || layout == juce::AudioChannelSet::stereo() || layout.isDiscreteLayout())
        return 0;

    juce::uint32 mask = 0;

    for (auto type : layout.getChannelTypes())
    {
        auto n = (int) type;

        if (n < 1 || n > 18)
            return 0;

        // 5.1 has types 1 to 6 and becomes 0x3f.
        mask |= 1u << (n - 1);
    }

    return juce::countNumberOfBits (mask) == layout.size() ? mask : 0;
}
} // namespace formats
