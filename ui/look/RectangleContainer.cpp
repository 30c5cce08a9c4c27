/*
 * Stores a background colour as a component property and passes its full area to the look-and-feel
 * for drawing.
 */
#include "ui/look/RectangleContainer.h"

RectangleContainer::RectangleContainer() { setInterceptsMouseClicks (false, false); }

RectangleContainer::~RectangleContainer() = default;

void RectangleContainer::setBackgroundColour (juce::Colour colour)
{
    // Opaque red is stored as "ffff0000"; leading zeros are not kept, so transparent black becomes
    // "0".
    getProperties().set ("backgroundColour", juce::String::toHexString (colour.getARGB()));
    repaint();
}

void RectangleContainer::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel()))
        lf->drawRectangleContainer (g, *this, 0, 0, getWidth(), getHeight(), (int) cornerSize);
}
