/*
 * Declares a component that keeps a styled string beside the line layout computed from it, so
 * painting needs no layout work.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows a styled text, word-wrapped at the component's width.
class AttributedTextComponent : public juce::Component
{
public:
    AttributedTextComponent();
    ~AttributedTextComponent() override;

    void setText (const juce::AttributedString& newText);
    const juce::AttributedString& getText() const { return text; }
    const juce::TextLayout& getLayout() const { return layout; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::AttributedString text;
    // Derived from text and the current width, so it has to be rebuilt when either changes.
    juce::TextLayout layout;

    JUCE_DECLARE_NON_COPYABLE (AttributedTextComponent)
};
