#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing of a draggable panel separator (a juce::Component).
class SeparatorComponentLookAndFeelMethods
{
public:
    virtual ~SeparatorComponentLookAndFeelMethods() = default;
    virtual void drawSeparator (juce::Graphics&, juce::Component& separator, int x, int y, int w, int h) = 0;
};
