#pragma once

#include "ui/look/MainLookAndFeel.h"

// The look of the collection sharing dialog: choices drawn as text with a
// trailing tick, switch toggles, and text editors with a focus ring.
class SharingLookAndFeel : public MainLookAndFeel
{
public:
    SharingLookAndFeel();
    ~SharingLookAndFeel() override;

    void refreshColours() override;

    void drawCheckboxBox (juce::Graphics&, juce::Button& checkbox) override;
    void drawCheckboxTick (juce::Graphics&, juce::Button& checkbox, const juce::Path& tick) override;
    void drawCheckboxText (juce::Graphics&, juce::Button& checkbox, const juce::String& text) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharingLookAndFeel)
};
