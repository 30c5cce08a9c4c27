#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing of one text cell of the search-results table with the search
// terms marked.
class ResultsListCellLookAndFeelMethods
{
public:
    virtual ~ResultsListCellLookAndFeelMethods() = default;
    virtual void drawResultsCell (juce::Graphics&, const juce::String& text, const juce::Rectangle<float>& area, const juce::Colour& textColour) = 0;
};
