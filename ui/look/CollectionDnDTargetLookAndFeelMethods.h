/*
 * Declares the interface through which a look-and-feel paints drop feedback, given the overlay, a
 * target row, the drag state and the row's height and depth.
 */
#pragma once

#include "ui/look/CollectionDropTargetView.h"
#include "ui/look/CollectionTreeRowView.h"

// Drawing of the drag-and-drop feedback over the collection tree.
class CollectionDnDTargetLookAndFeelMethods
{
public:
    virtual ~CollectionDnDTargetLookAndFeelMethods() = default;
    virtual void drawDropTargetOverlay (juce::Graphics&, CollectionDropTargetView& overlay, CollectionTreeRowView* targetRow, const CollectionDropState& state,
                                        int rowHeight, int rowDepth) = 0;
};
