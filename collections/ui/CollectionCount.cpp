/*
 * Lays out a fixed ten-pixel icon with a number to its right. When the component is too narrow for
 * either, that part overhangs both sides equally instead of being squeezed.
 */
#include "collections/ui/CollectionCount.h"

#include "ui/look/ColourIds.h"

CollectionCount::CollectionCount()
    : icon ("icons/Collection_Stack_Fill.svg", ::ColourIds::collectionCountText)
    , label ({}, ::ColourIds::collectionCountText)
{
    setInterceptsMouseClicks (false, false);
    label.setFont (juce::Font (13.0f));
    label.setBorderSize ({});
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (icon);
    addAndMakeVisible (label);
}

CollectionCount::~CollectionCount() = default;

void CollectionCount::setCount (int count)
{
    label.setText (juce::String (count), juce::dontSendNotification);
    // New text leaves the label's bounds alone, so the layout must run again.
    resized();
}

int CollectionCount::getTextWidth() const { return (int) std::ceil (label.getFont().getStringWidthFloat (label.getText())); }

void CollectionCount::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto iconX = w < 10 ? (w - 10) / 2 : 0;
    icon.setBounds (iconX, (h - 10) / 2, 10, 10);

    const auto textWidth = getTextWidth();
    const auto space = w - 13;
    // At width 20, a 15 pixel text has 7 pixels of space and shifts left by 4.
    const auto shift = space < textWidth ? (textWidth - space) / 2 : 0;
    label.setBounds (13 - shift, 0, textWidth, h);
}
