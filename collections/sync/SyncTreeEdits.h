#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Writes into the collections tree made by the sync itself (the cache's pass
// and the handlers). Property writes leave out one listener, the cache's
// own edit reaction, so that book-keeping never reads as a user's edit.
namespace SyncTreeEdits
{
// Sets the property when its value differs, telling every listener but
// excluded (which may be null).
void set (juce::ValueTree node, const juce::Identifier& property, const juce::var& value, juce::ValueTree::Listener* excluded);

// Recomputes "uniqueId" from the node's position (as
// CollectionInfo::updateUniqueId with force) and returns it.
juce::int64 recomputeUniqueId (juce::ValueTree node, juce::ValueTree::Listener* excluded);

// Rebuilds "children" and "childUniqueIds" from the child nodes, in order.
void rebuildChildLists (juce::ValueTree parent, juce::ValueTree::Listener* excluded);

// While one of these lives, child nodes added or removed are the sync's own
// placements, which the cache's edit reaction ignores.
struct ScopedPlacement
{
    ScopedPlacement();
    ~ScopedPlacement();
};
bool isPlacing();

// Detaches the node from its parent, if it has one, as a placement.
void detach (juce::ValueTree node);

// Detaches child from any parent and appends it to parent, then recomputes
// the child's "uniqueId" and the parent's child lists.
void appendUnder (juce::ValueTree parent, juce::ValueTree child, juce::ValueTree::Listener* excluded);
} // namespace SyncTreeEdits
