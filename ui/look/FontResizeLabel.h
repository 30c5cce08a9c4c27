#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A label whose bold font grows (from 8 px) until its text fills 80 % of
// the width or the font reaches 70 % of the height.
class FontResizeLabel : public juce::Component
{
public:
    FontResizeLabel();
    ~FontResizeLabel() override;

    void resized() override;

    // The inner label, through which callers set the text.
    juce::Label label;

private:
    JUCE_DECLARE_NON_COPYABLE (FontResizeLabel)
};
