/*
 * Stores an image, a placement and a clip path, and repaints when they change. Painting and
 * getImageBounds apply the same placement to the same bounds, so the reported rectangle is where
 * the image lands before clipping.
 */
#include "ui/look/ClippedImageComponent.h"

ClippedImageComponent::ClippedImageComponent() = default;
ClippedImageComponent::~ClippedImageComponent() = default;

void ClippedImageComponent::setImage (const juce::Image& newImage)
{
    image = newImage;
    repaint();
}

void ClippedImageComponent::setClipPath (const juce::Path& newClipPath)
{
    // Setting an equal path again costs no repaint.
    if (newClipPath == clipPath)
        return;

    clipPath = newClipPath;
    repaint();
}

void ClippedImageComponent::setPlacement (juce::RectanglePlacement newPlacement)
{
    placement = newPlacement;
    repaint();
}

juce::Rectangle<float> ClippedImageComponent::getImageBounds() const
{
    if (! image.isValid())
        return {};

    return placement.appliedTo (image.getBounds().toFloat(), getLocalBounds().toFloat());
}

void ClippedImageComponent::paint (juce::Graphics& g)
{
    // An empty path means no clipping, not an image that is hidden entirely.
    if (! clipPath.isEmpty())
        g.reduceClipRegion (clipPath);

    if (image.isValid() && ! g.isClipEmpty())
        g.drawImage (image, getLocalBounds().toFloat(), placement);
}
