/*
 * Declares the drawing call that MultilineLabel::paint() looks up in its look-and-feel by
 * dynamic_cast.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

class MultilineLabel;

// Drawing of the word-wrapped label.
class MultilineLabelLookAndFeelMethods
{
public:
    virtual ~MultilineLabelLookAndFeelMethods() = default;
    virtual void drawMultilineLabel (juce::Graphics&, MultilineLabel& label) = 0;
};
