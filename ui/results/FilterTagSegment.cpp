/*
 * Draws one segment of a filter tag, a text with a close button and, for the CollectionFilters
 * kind, an icon in front. The kind given at construction decides colours, icon and width. The
 * owner asks getIdealWidth for the width, and resized then spends it on the same margins, so the
 * two must change together. A click on the button calls onClose and nothing more; taking the
 * segment away is left to the receiver.
 */
#include "ui/results/FilterTagSegment.h"

#include "ui/look/ColourIds.h"
#include "ui/results/FilterTagKind.h"

#include <cmath>

namespace
{
const juce::String closeIconPath ("icons/Close_Filter_Tag_Icon.svg");
}

FilterTagSegment::FilterTagSegment (const juce::String& value, int tagKind, std::function<void()> closer)
    : kind (tagKind)
    , onClose (std::move (closer))
    , label (value, tagKind == CollectionFilters ? ::ColourIds::textC : ::ColourIds::selectedText)
{
    setHelpEntry ("01003");

    label.setFont (juce::Font (14.0f));
    // Full scale keeps the text from being squeezed, which would not match the unscaled width that
    // getIdealWidth measures.
    label.setMinimumHorizontalScale (1.0f);
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    if (kind == CollectionFilters)
    {
        icon = std::make_unique<Icon> ("icons/Collection_Stack.svg", ::ColourIds::dimText);
        addAndMakeVisible (*icon);
    }

    closeButton.setIcon (closeIconPath, true);
    closeButton.setContentColourId (kind == CollectionFilters ? ::ColourIds::collectionFilterCloseIcon : ::ColourIds::filterTagCloseIcon, ColouredButton::All);
    closeButton.addListener (this);
    addAndMakeVisible (closeButton);
}

FilterTagSegment::~FilterTagSegment() { closeButton.removeListener (this); }

void FilterTagSegment::setText (const juce::String& text) { label.setText (text, juce::dontSendNotification); }

int FilterTagSegment::getIdealWidth() const
{
    // resized takes 12 + 6 + 16 = 34 pixels around the label and 12 + 5 = 17 more for the icon, so
    // both constants leave the text 5 spare pixels: 39 - 34 and 56 - 51.
    return (int) std::ceil (label.getFont().getStringWidthFloat (label.getText())) + (kind == CollectionFilters ? 56 : 39);
}

void FilterTagSegment::buttonClicked (juce::Button* clicked)
{
    if (clicked == &closeButton && onClose)
        onClose();
}

void FilterTagSegment::paint (juce::Graphics& g)
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    g.setColour (findColour (::ColourIds::backgroundC));
    // This shape is one pixel wider at each end than the fill drawn over it, which leaves a thin
    // rim.
    g.fillRoundedRectangle (0.0f, -1.0f, W, H + 2.0f, (H + 2.0f) / 2.0f);

    if (kind == CollectionFilters)
        g.setColour (findColour (::ColourIds::backgroundA));
    else
        g.setColour (findColour (::ColourIds::selectedText).withAlpha ((juce::uint8) 0x59));
    g.fillRoundedRectangle (1.0f, 0.0f, W - 2.0f, H, H / 2.0f);
}

void FilterTagSegment::resized()
{
    auto area = getLocalBounds();
    area.removeFromLeft (12);
    area.removeFromRight (6);

    auto buttonArea = area.removeFromRight (16);
    closeButton.setBounds (buttonArea.withSizeKeepingCentre (buttonArea.getWidth(), juce::jmin (16, area.getHeight())));

    if (icon != nullptr)
    {
        auto iconArea = area.removeFromLeft (12);
        icon->setBounds (iconArea.withSizeKeepingCentre (iconArea.getWidth(), juce::jmin (12, area.getHeight())));
        area.removeFromLeft (5);
    }

    label.setBounds (area);
}
