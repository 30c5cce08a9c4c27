/*
 * An interface that LoadingBar looks for on its current look-and-feel; its paint calls the
 * background first and then the moving segment on top.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Drawing of the indeterminate loading bar (a juce::Component).
class LoadingBarLookAndFeelMethods
{
public:
    virtual ~LoadingBarLookAndFeelMethods() = default;
    virtual void drawLoadingBarBackground (juce::Graphics&, juce::Component& bar, int x, int y, int w, int h) = 0;
    virtual void drawLoadingBarProgress (juce::Graphics&, juce::Component& bar, int x, int y, int w, int h) = 0;
};
