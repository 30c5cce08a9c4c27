#pragma once

#include "ui/look/WaveformMessageView.h"

// Drawing of the waveform view's message.
class WaveformComponentLookAndFeelMethods
{
public:
    virtual ~WaveformComponentLookAndFeelMethods() = default;
    virtual void drawWaveformMessage (juce::Graphics&, WaveformMessageView& waveform) = 0;
};
