/*
 * Wraps an IconImage in a component: a change of colour ids or skin goes through updateDrawable,
 * which recolours, takes a fresh copy and swaps it in as the child.
 */
#include "ui/look/Icon.h"

Icon::Icon (const juce::String& relativePath, int colourIdToUse)
    : image (relativePath)
    , colourId (colourIdToUse)
{
    setInterceptsMouseClicks (false, false);
    updateDrawable();
}

Icon::~Icon() = default;

void Icon::setColourId (int newColourId)
{
    colourId = newColourId;
    updateDrawable();
}

void Icon::setPartColourIds (const std::map<juce::String, int>& newPartColourIds)
{
    partColourIds = newPartColourIds;
    updateDrawable();
}

void Icon::updateDrawable()
{
    if (drawable != nullptr)
        removeChildComponent (drawable.get());

    // An id of 0 or more wins and the part map is ignored; part colours are written into the
    // image's source and so reach the copy taken below.
    if (colourId >= 0)
        image.setColour (findColour (colourId));
    else
        for (const auto& [partId, partColourId] : partColourIds)
            image.setPartColour (partId, findColour (partColourId));

    drawable = image.createCopy();

    if (drawable != nullptr)
        addAndMakeVisible (drawable.get());

    // The new drawable has no fitting transform yet, and the bounds may not change again to
    // trigger one.
    resized();
}

void Icon::lookAndFeelChanged() { updateDrawable(); }

void Icon::resized()
{
    if (drawable != nullptr && getWidth() > 0 && getHeight() > 0)
        drawable->setTransformToFit (getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}
