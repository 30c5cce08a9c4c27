#pragma once

#include <juce_graphics/juce_graphics.h>

// Where an anchored popup was placed, and what its drawing needs: the result
// of placing an accessory popup around its anchor. An empty placement has
// zero bounds and draws nothing.
struct AccessoryPopupPlacement
{
    int position = -1;
    int indicatorKind = 0;
    bool onDesktop = true;
    juce::Rectangle<int> bounds; // the whole popup in the window's coordinates
    juce::Rectangle<int> bodyBounds; // the body, inside the popup
    juce::Rectangle<int> indicatorBounds; // the arrow's box, inside the popup
    juce::Rectangle<int> seamBounds; // where arrow and body meet: never outlined
    juce::Path outline; // body with the arrow added
    int backgroundColourId = 0; // 0: not filled
    int outlineColourId = 0; // 0: not outlined
    float outlineThickness = 1.0f; // 0 or less: not outlined
};
