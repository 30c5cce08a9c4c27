#pragma once

#include <juce_graphics/juce_graphics.h>

// The arrow on an anchored popup's edge. This base is the popup without an
// arrow: its box, seam and path are all empty. Boxes are given at origin 0,0;
// the popup moves them to where the arrow sits.
class AccessoryPopupIndicator
{
public:
    virtual ~AccessoryPopupIndicator();

    // The arrow's box for its side.
    virtual juce::Rectangle<int> getBounds() const;
    // The strip, relative to the box, where arrow and body meet; the outline
    // is not drawn there.
    virtual juce::Rectangle<int> getSeamBounds() const;
    // The arrow's outline, relative to the box.
    virtual juce::Path getPath() const;
};
