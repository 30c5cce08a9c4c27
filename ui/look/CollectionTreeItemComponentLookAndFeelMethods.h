#pragma once

#include "ui/look/CollectionTreeRowView.h"

// Drawing of a collection tree row's background.
class CollectionTreeItemComponentLookAndFeelMethods
{
public:
    virtual ~CollectionTreeItemComponentLookAndFeelMethods() = default;
    virtual void drawTreeItemBackground (juce::Graphics&, CollectionTreeRowView& row, int cornerSize) = 0;
};
