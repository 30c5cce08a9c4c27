#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing of the waveform thumbnail's background and its no-file message.
// The thumbnail is passed only to look up its colours.
class ThumbnailComponentLookAndFeelMethods
{
public:
    virtual ~ThumbnailComponentLookAndFeelMethods() = default;
    virtual void fillThumbnailBackground (juce::Graphics&) = 0;
    virtual void drawNoFileMessage (juce::Graphics&, juce::Component& thumbnail, int x, int y, int w, int h) = 0;
};
