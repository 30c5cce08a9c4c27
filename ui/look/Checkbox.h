#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A toggle drawn entirely by the look-and-feel's checkbox drawing: a box, a
// tick while it is on, and the label text.
class Checkbox : public juce::Button
{
public:
    explicit Checkbox (const juce::String& labelText);
    ~Checkbox() override;

    const juce::String& getLabelText() const { return labelText; }
    const juce::Path& getTickShape() const { return tick; }

    void enablementChanged() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    float fontSize = -1.0f;
    juce::Path tick;
    juce::String labelText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Checkbox)
};
