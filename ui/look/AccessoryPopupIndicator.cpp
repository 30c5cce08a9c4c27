/*
 * Returns empty shapes, so placement code can treat a popup without an arrow like any other.
 */
#include "ui/look/AccessoryPopupIndicator.h"

AccessoryPopupIndicator::~AccessoryPopupIndicator() = default;

juce::Rectangle<int> AccessoryPopupIndicator::getBounds() const { return {}; }

juce::Rectangle<int> AccessoryPopupIndicator::getSeamBounds() const { return {}; }

juce::Path AccessoryPopupIndicator::getPath() const { return {}; }
