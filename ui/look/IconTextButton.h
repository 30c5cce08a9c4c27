#pragma once

#include "ui/look/Icon.h"

// A rounded pill with an icon followed by the button text, for actions such
// as removing all filters. Its "backgroundColour" and "textColour"
// properties are colour ids; a background of alpha 0 draws no pill.
class IconTextButton : public juce::TextButton
{
public:
    IconTextButton (const juce::String& iconPath, const juce::String& buttonName);
    ~IconTextButton() override;

    Icon& getIcon() { return icon; }

    void resized() override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Colour getBackground() const;

    Icon icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconTextButton)
};
