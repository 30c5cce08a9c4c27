#pragma once

#include "ui/look/IconImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A collection's icon: an SVG from the images folder (white on a rounded
// colour chip when the chip is on), or an image downloaded for a catalogue
// collection. It takes no mouse clicks.
class CustomCollectionIcon : public juce::Component
{
public:
    static inline const juce::String stackIconPath { "icons/Collection_Stack.svg" };

    explicit CustomCollectionIcon (bool withColourChip);
    ~CustomCollectionIcon() override;

    void setColour (juce::Colour newColour);
    juce::Colour getColour() const noexcept { return colour; }
    void setIcon (const juce::String& path);
    void setImage (const juce::Image& image, const juce::String& address);
    void clear();

    const juce::String& getIconPath() const noexcept { return iconPath; }
    const juce::String& getImageAddress() const noexcept { return imageAddress; }
    bool isShowingImage() const noexcept { return imageDrawable != nullptr; }
    juce::Drawable* getIconDrawable() const noexcept { return iconDrawable.get(); }
    juce::DrawableImage* getImageDrawable() const noexcept { return imageDrawable.get(); }
    // The area the icon or the image is fitted into.
    juce::Rectangle<int> getIconArea() const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::Colour colour { 0x10000001 };
    bool colourChip = false;
    juce::String iconPath, imageAddress;
    std::unique_ptr<juce::Drawable> iconDrawable;
    std::unique_ptr<juce::DrawableImage> imageDrawable;

    JUCE_DECLARE_NON_COPYABLE (CustomCollectionIcon)
};
