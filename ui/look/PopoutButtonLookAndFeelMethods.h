#pragma once

#include <juce_graphics/juce_graphics.h>

class PopoutButton;

// Drawing of the drop-down button: its arrow and its text.
class PopoutButtonLookAndFeelMethods
{
public:
    virtual ~PopoutButtonLookAndFeelMethods() = default;
    virtual void drawPopoutButtonArrow (juce::Graphics&, PopoutButton& button, const juce::Path& arrow) = 0;
    virtual void drawPopoutButtonText (juce::Graphics&, PopoutButton& button) = 0;
};
