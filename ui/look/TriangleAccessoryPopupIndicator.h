#pragma once

#include "ui/look/AccessoryPopupIndicator.h"

// A small triangle with a rounded tip, its base on the popup body's edge and
// its tip pointing away from the body, towards the anchor.
class TriangleAccessoryPopupIndicator : public AccessoryPopupIndicator
{
public:
    enum Side
    {
        topSide = 0,
        rightSide = 1,
        bottomSide = 2,
        leftSide = 3
    };

    // For one popup position (0..11); its side is position / 3.
    explicit TriangleAccessoryPopupIndicator (int position);
    ~TriangleAccessoryPopupIndicator() override;

    juce::Rectangle<int> getBounds() const override;
    juce::Rectangle<int> getSeamBounds() const override;
    juce::Path getPath() const override;

    int getSide() const { return side; }

private:
    int side;
    juce::Rectangle<int> box, seam;
    juce::Path path;
};
