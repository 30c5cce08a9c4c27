#pragma once

#include <juce_core/juce_core.h>

// What a row of the collection tree reports to its item: the user's
// requests made through the row's controls.
class CollectionTreeItemListener
{
public:
    virtual ~CollectionTreeItemListener() = default;

    virtual void searchToggled (bool shouldBeSearched) = 0;
    virtual void expandToggled (bool shouldBeExpanded) = 0;
    virtual void targetRequested (bool shouldBeTargeted) = 0;
    virtual void renameRequested (const juce::String& newName) = 0;
};
