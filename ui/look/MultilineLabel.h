#pragma once

#include "ui/look/MultilineLabelLookAndFeelMethods.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A word-wrapped label with a line limit that can tell how tall its text is
// at a given width, so that dialogs and panels can size rows to their text.
// Drawn by its look-and-feel; its "overrideColour" property holds the
// colour id of its text.
class MultilineLabel : public juce::Component, public juce::SettableTooltipClient
{
public:
    using LookAndFeelMethods = MultilineLabelLookAndFeelMethods;

    MultilineLabel();
    ~MultilineLabel() override;

    void setText (const juce::String& newText);
    void setFont (const juce::Font& newFont);
    void setJustification (int newJustification);
    void setMaxLines (int newMaxLines);
    void setOverrideColour (int colourId);

    const juce::String& getText() const { return text; }
    const juce::Font& getFont() const { return font; }
    int getJustification() const { return justification; }
    int getMaxLines() const { return maxLines; }

    // Height of the text laid out at this width within the line limit
    // (explicit line breaks always give a row each).
    int getTextHeight (int width) const;
    int getNumLines (int width) const;

    void paint (juce::Graphics& g) override;

private:
    juce::String text;
    int justification = juce::Justification::topLeft;
    int maxLines = 1;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE (MultilineLabel)
};
