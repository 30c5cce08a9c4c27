#pragma once

#include "ui/look/PopoutButtonLookAndFeelMethods.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A text button with a small down-arrow at its right edge that opens a
// popup. Drawn by its look-and-feel; disabled, it shows no arrow.
// (juce::Button already carries the settable tooltip.)
class PopoutButton : public juce::Button
{
public:
    using LookAndFeelMethods = PopoutButtonLookAndFeelMethods;

    explicit PopoutButton (const juce::String& text);
    ~PopoutButton() override;

    const juce::Path& getArrowPath() const { return arrowPath; }

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Path arrowPath;

    JUCE_DECLARE_NON_COPYABLE (PopoutButton)
};
