#pragma once

class CollectionTreeRowView;

// The state of a drag over the collection tree, as its drop overlay paints it.
struct CollectionDropState
{
    CollectionTreeRowView* rowUnderPointer = nullptr;
    int targetRowIndex = -1; // -1: no row targeted; 0: before the first row
    bool useHighlightColour = false; // dropTargetHighlight rather than dropTargetHighlightAlt
    bool dropAfterLast = false;
    bool dropBeforeFirst = false;
};
