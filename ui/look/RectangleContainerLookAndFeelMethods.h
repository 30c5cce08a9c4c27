#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing of a background rectangle panel (a juce::Component whose colour
// comes from its "backgroundColourId" or "backgroundColour" property).
class RectangleContainerLookAndFeelMethods
{
public:
    virtual ~RectangleContainerLookAndFeelMethods() = default;
    virtual void drawRectangleContainer (juce::Graphics&, juce::Component& container, int x, int y, int w, int h, int cornerSize) = 0;
};
