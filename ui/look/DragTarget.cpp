/*
 * Stacks two icons of the same drawing in different colours and swaps their visibility, so one
 * shows at a time.
 */
#include "ui/look/DragTarget.h"

#include "ui/look/ColourIds.h"

DragTarget::DragTarget()
    : normal ("icons/Drag_Target_Large.svg", ::ColourIds::dragTargetIcon)
    , highlighted ("icons/Drag_Target_Large.svg", ::ColourIds::dragTargetIconStrong)
{
    addAndMakeVisible (normal);
    addChildComponent (highlighted);
}

DragTarget::~DragTarget() = default;

void DragTarget::setHighlighted (bool shouldBeHighlighted)
{
    highlighted.setVisible (shouldBeHighlighted);
    normal.setVisible (! shouldBeHighlighted);
}

void DragTarget::resized()
{
    normal.setBounds (getLocalBounds());
    // Sized even while hidden, so a swap needs no new layout.
    highlighted.setBounds (getLocalBounds());
}
