/*
 * Fills its whole area with the textB colour and lets mouse clicks through to whatever lies
 * beneath.
 */
#include "ui/waveform/AnchorCursor.h"

#include "ui/look/ColourIds.h"

AnchorCursor::AnchorCursor() { setInterceptsMouseClicks (false, false); }

AnchorCursor::~AnchorCursor() = default;

void AnchorCursor::resized() {}

void AnchorCursor::paint (juce::Graphics& g) { g.fillAll (findColour (::ColourIds::textB)); }
