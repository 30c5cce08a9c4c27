#pragma once

#include "ui/look/CollectionDropState.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the look-and-feel reads of the drop overlay laid over the collection
// tree: the overlay component implements it.
class CollectionDropTargetView : public juce::Component
{
public:
    ~CollectionDropTargetView() override = default;

    // The total visible height of the tree's root item, and the tree's height.
    virtual int getRootItemTotalVisibleHeight() const = 0;
    virtual int getTreeHeight() const = 0;
};
