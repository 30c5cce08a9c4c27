/*
 * Moves the window by adding the pointer's whole offset since mouse down to the bounds the window
 * had then.
 */
#include "ui/results/PanelPlacemat.h"

PanelPlacemat::PanelPlacemat() = default;
PanelPlacemat::~PanelPlacemat() = default;

void PanelPlacemat::mouseDown (const juce::MouseEvent&)
{
    if (auto* peer = getPeer())
    {
        windowBoundsAtMouseDown = peer->getBounds();
        dragging = true;
    }
}

void PanelPlacemat::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    if (auto* peer = getPeer())
    {
        // Screen positions are needed: this component travels with the window, so positions
        // relative to it would shift during the drag.
        const auto offset = e.getScreenPosition() - e.getMouseDownScreenPosition();
        peer->setBounds (windowBoundsAtMouseDown.translated (offset.x, offset.y), false);
    }
}

void PanelPlacemat::mouseUp (const juce::MouseEvent&) { dragging = false; }

void PanelPlacemat::mouseDoubleClick (const juce::MouseEvent&)
{
    if (auto* peer = getPeer())
        peer->setFullScreen (! peer->isFullScreen());
}
