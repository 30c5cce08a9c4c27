#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing of the checkbox: a box, a tick when ticked, and the label text.
// The checkbox is a juce::Button whose "fontSize" property sets the text
// height (absent or negative: the look-and-feel's default).
class CheckboxLookAndFeelMethods
{
public:
    virtual ~CheckboxLookAndFeelMethods() = default;
    virtual void drawCheckboxBox (juce::Graphics&, juce::Button& checkbox) = 0;
    virtual void drawCheckboxTick (juce::Graphics&, juce::Button& checkbox, const juce::Path& tick) = 0;
    virtual void drawCheckboxText (juce::Graphics&, juce::Button& checkbox, const juce::String& text) = 0;
};
