#pragma once

#include "ui/look/IconImage.h"

#include <map>

// Shows one icon file, recoloured from a colour id (or, with a negative id,
// part by part from a map of part ids to colour ids), scaled to fit. It
// follows skin changes through lookAndFeelChanged and takes no clicks.
class Icon : public juce::Component
{
public:
    Icon (const juce::String& relativePath, int colourId);
    ~Icon() override;

    void setColourId (int newColourId);
    void setPartColourIds (const std::map<juce::String, int>& newPartColourIds);

    // Rebuilds the shown drawable from the icon with the current colours.
    void updateDrawable();

    juce::Drawable* getDrawable() const { return drawable.get(); }

    void lookAndFeelChanged() override;
    void resized() override;

private:
    IconImage image;
    int colourId;
    std::map<juce::String, int> partColourIds;
    std::unique_ptr<juce::Drawable> drawable;

    JUCE_DECLARE_NON_COPYABLE (Icon)
};
