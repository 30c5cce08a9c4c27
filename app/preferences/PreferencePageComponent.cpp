/*
 * Gives the settings pages shared helpers: setting up child controls, joining and leaving the
 * options store, and cutting a page's bounds into strips from the top down.
 */
#include "app/preferences/PreferencePageComponent.h"

#include "core/Options.h"
#include "ui/look/Checkbox.h"
#include "ui/look/RectangleContainer.h"

void PreferencePageComponent::addCheckbox (Checkbox& box, juce::Button::Listener& listener)
{
    box.setDescription (box.getLabelText());
    box.addListener (&listener);
    addAndMakeVisible (box);
}

void PreferencePageComponent::addSeparator (RectangleContainer& separator)
{
    separator.setBackgroundColour (juce::Colours::white.withAlpha ((juce::uint8) 13));
    addAndMakeVisible (separator);
}

void PreferencePageComponent::startListeningToOptions()
{
    if (auto* options = Options::getInstance())
        options->addListener (this);
}

void PreferencePageComponent::stopListeningToOptions()
{
    if (auto* options = Options::getInstance())
        options->removeListener (this);
}

juce::Rectangle<int> PreferencePageComponent::takeStrip (juce::Rectangle<int>& remaining, int gap, int height)
{
    remaining.removeFromTop (gap);
    return remaining.removeFromTop (height);
}

juce::Rectangle<int> PreferencePageComponent::centredIn (juce::Rectangle<int> cell, int width, int height)
{
    // Capping the size at the cell keeps both offsets from going negative, so the box stays
    // inside. A height of 12 in a cell of 28 gives an offset of 8; a height of 40 becomes 28 with
    // offset 0.
    const int w = juce::jmin (width, cell.getWidth()), h = juce::jmin (height, cell.getHeight());
    return { cell.getX() + (cell.getWidth() - w) / 2, cell.getY() + (cell.getHeight() - h) / 2, w, h };
}
