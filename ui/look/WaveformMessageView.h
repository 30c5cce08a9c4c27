#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the look-and-feel reads of the waveform view when it has no waveform
// to show: the view implements it.
class WaveformMessageView : public juce::Component
{
public:
    ~WaveformMessageView() override = default;

    virtual juce::String getMessageTitle() const = 0;
    virtual juce::String getMessageText() const = 0;
};
