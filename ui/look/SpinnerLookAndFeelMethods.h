#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing of the busy spinner's two shapes. The spinner is a
// juce::Component; a colour set on it for spinnerOuter or spinnerInner
// (its own colour) wins over the look-and-feel's.
class SpinnerLookAndFeelMethods
{
public:
    virtual ~SpinnerLookAndFeelMethods() = default;
    virtual void drawSpinnerOuter (juce::Graphics&, juce::Component& spinner, const juce::Path&, const juce::AffineTransform&) = 0;
    virtual void drawSpinnerInner (juce::Graphics&, juce::Component& spinner, const juce::Path&, const juce::AffineTransform&) = 0;
};
