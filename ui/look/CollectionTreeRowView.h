#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the look-and-feel reads of a row of the collection tree: the row
// component implements it for its tree item.
class CollectionTreeRowView : public juce::Component
{
public:
    ~CollectionTreeRowView() override = default;

    // The corner mask of the row's background: bit 0 top-left, bit 1
    // top-right, bit 2 bottom-left, bit 3 bottom-right.
    virtual int getRoundedCorners (bool forDropTarget) const = 0;

    virtual bool hasTreeItem() const = 0;
    virtual int getItemDepth() const = 0;
    virtual int getItemHeight() const = 0;
    virtual bool isItemSelected() const = 0;
    virtual bool isItemExpanded() const = 0;
    virtual bool itemHasCollapsedDescendants() const = 0;
    // The row's own height (depth above 0) plus, when expanded, its children's.
    virtual int getItemTotalVisibleHeight() const = 0;
    virtual bool isRowMouseOver() const = 0;
};
