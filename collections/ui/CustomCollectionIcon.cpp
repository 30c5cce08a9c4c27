/*
 * Holds one child drawable at a time, an icon or an image, and fits it into the area from
 * getIconArea. Both setters first call clear(), so the two kinds never coexist, and end with
 * resized(), because a new drawable has not been fitted yet. setIcon picks the glyph's colour from
 * the colour held at that moment, so setColour belongs before it; called later, it only repaints
 * the chip.
 */
#include "collections/ui/CustomCollectionIcon.h"

#include "collections/ui/RowIconCache.h"
#include "ui/look/ColourIds.h"

CustomCollectionIcon::CustomCollectionIcon (bool withColourChip)
    : colourChip (withColourChip)
{
    setInterceptsMouseClicks (false, false);
    setSize (16, 16);
}

CustomCollectionIcon::~CustomCollectionIcon() { clear(); }

void CustomCollectionIcon::setColour (juce::Colour newColour)
{
    if (newColour == colour)
        return;
    colour = newColour;
    repaint();
}

void CustomCollectionIcon::clear()
{
    if (iconDrawable != nullptr)
        removeChildComponent (iconDrawable.get());
    iconDrawable.reset();

    if (imageDrawable != nullptr)
    {
        imageAddress.clear();
        removeChildComponent (imageDrawable.get());
        imageDrawable.reset();
    }
}

void CustomCollectionIcon::setIcon (const juce::String& path)
{
    clear();
    iconPath = path;

    if (path.isNotEmpty())
    {
        iconDrawable = RowIconCache::copyOf (path);
        const auto isStack = path == stackIconPath;

        // With the chip on, the glyph is white, except for the stack icon with a fully transparent
        // colour, which has no chip painted behind it. With the chip off, other icons keep their
        // file's colours.
        if (colourChip)
            IconImage::recolour (*iconDrawable, (colour.getAlpha() > 0 || ! isStack) ? juce::Colours::white : findColour (::ColourIds::iconButtonDisabled));
        else if (isStack)
            IconImage::recolour (*iconDrawable, findColour (::ColourIds::iconButtonDisabled));
    }

    if (iconDrawable != nullptr)
    {
        iconDrawable->setName (path);
        iconDrawable->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (iconDrawable.get());
    }
    resized();
}

void CustomCollectionIcon::setImage (const juce::Image& image, const juce::String& address)
{
    // This also empties the previous image's address, so it must run before the new one is stored.
    clear();
    imageAddress = address;
    imageDrawable = std::make_unique<juce::DrawableImage> (image);
    imageDrawable->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (imageDrawable.get());
    resized();
}

juce::Rectangle<int> CustomCollectionIcon::getIconArea() const
{
    const auto w = getWidth(), h = getHeight();
    // At 16 by 16 with a chip, 12.8 is cut to 12, giving { 2, 2, 12, 12 }; an image without a chip
    // fills { 0, 0, 16, 16 }.
    const auto side = (colourChip || imageDrawable == nullptr) ? (int) ((float) w * 0.8f) : w;
    return { (w - side) / 2, (h - side) / 2, side, side };
}

void CustomCollectionIcon::resized()
{
    const auto area = getIconArea().toFloat();
    if (iconDrawable != nullptr && ! area.isEmpty())
        iconDrawable->setTransformToFit (area, juce::RectanglePlacement::centred);
    if (imageDrawable != nullptr && ! area.isEmpty())
        imageDrawable->setTransformToFit (area, juce::RectanglePlacement::centred);
}

void CustomCollectionIcon::paint (juce::Graphics& g)
{
    if (imageDrawable == nullptr && colourChip && colour.getAlpha() > 0)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 2.0f);
    }
}
