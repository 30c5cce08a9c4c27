/*
 * Builds a handle's icon in the look-and-feel colour, stretches it over the top 16 pixels and
 * draws the edge line beneath it.
 */
#include "ui/waveform/EdgeHandle.h"

#include "ui/look/IconImage.h"

EdgeHandle::EdgeHandle (const juce::String& iconPath, int width, int colour, bool lineOnRightEdge, bool partOnly)
    : iconWidth (width)
    , colourId (colour)
    , lineOnRight (lineOnRightEdge)
{
    setInterceptsMouseClicks (false, false);
    IconImage image (iconPath);
    if (partOnly)
    {
        image.setPartColour ("background", findColour (colourId));
        icon = image.createCopy();
    }
    else
    {
        icon = image.createRecolouredCopy (findColour (colourId));
    }
    // Without an icon the handle still works and shows just its line.
    if (icon != nullptr)
        addAndMakeVisible (*icon);
}

EdgeHandle::~EdgeHandle() = default;

void EdgeHandle::resized()
{
    if (icon != nullptr)
        icon->setTransformToFit ({ 0.0f, 0.0f, (float) iconWidth, 16.0f }, juce::RectanglePlacement::stretchToFit);
}

void EdgeHandle::paint (juce::Graphics& g)
{
    g.setColour (findColour (colourId));
    // A handle lower than 16 pixels gets a line of height 0, not a negative one.
    const int top = juce::jmin (getHeight(), 16);
    g.fillRect (lineOnRight ? getWidth() - 1 : 0, top, 1, getHeight() - top);
}
