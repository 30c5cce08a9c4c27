#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing of the message dialog's rounded background.
class MessageDialogLookAndFeelMethods
{
public:
    virtual ~MessageDialogLookAndFeelMethods() = default;
    virtual void drawMessageDialogBackground (juce::Graphics&, int w, int h, juce::Colour fill, juce::Colour outline) = 0;
};
