#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A positionable source that can also be read backwards.
class ReversingPositionableAudioSource : public juce::PositionableAudioSource
{
public:
    ~ReversingPositionableAudioSource() override;

    virtual void setReversed (bool shouldBeReversed) = 0;
    virtual bool isReversed() const = 0;
};
