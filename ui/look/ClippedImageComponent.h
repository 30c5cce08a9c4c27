#pragma once

#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Shows a bitmap (artwork, a dialog picture) placed within its bounds and
// clipped to a path.
class ClippedImageComponent : public juce::Component, public SettableHelpInfoClient
{
public:
    ClippedImageComponent();
    ~ClippedImageComponent() override;

    void setImage (const juce::Image& newImage);
    void setClipPath (const juce::Path& newClipPath);
    void setPlacement (juce::RectanglePlacement newPlacement);

    const juce::Image& getImage() const { return image; }

    // Where the image is drawn: the placement applied to the image's size
    // within the local bounds.
    juce::Rectangle<float> getImageBounds() const;

    void paint (juce::Graphics& g) override;

private:
    juce::Image image;
    juce::RectanglePlacement placement { juce::RectanglePlacement::centred };
    juce::Path clipPath;

    JUCE_DECLARE_NON_COPYABLE (ClippedImageComponent)
};
