/*
 * Passes JUCE's visible-area notification on to a replaceable callback, skipping it when empty.
 */
#include "ui/look/ChildViewport.h"

ChildViewport::ChildViewport() = default;

ChildViewport::~ChildViewport() = default;

void ChildViewport::visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea)
{
    if (onVisibleAreaChanged)
        onVisibleAreaChanged (newVisibleArea);
}
