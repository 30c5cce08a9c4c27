/*
 * Moves nodes within the collections tree and keeps the values derived from their position in
 * step. Property writes can skip one listener, but adding or removing a child cannot, so those run
 * under a depth counter that listeners query through isPlacing. appendUnder combines the pieces:
 * detach, append, then refresh the id and the lists.
 */
#include "collections/sync/SyncTreeEdits.h"

#include "core/CollectionInfo.h"
#include "core/CollectionInfoFields.h"

namespace F = CollectionInfoFields;

namespace SyncTreeEdits
{
namespace
{
// A count, not a flag, because placements nest: appendUnder raises it to 1 and detach to 2, and
// when detach returns it must still be 1 for the append.
int placementDepth = 0; // message thread only
}

ScopedPlacement::ScopedPlacement() { ++placementDepth; }
ScopedPlacement::~ScopedPlacement() { --placementDepth; }
bool isPlacing() { return placementDepth > 0; }

void detach (juce::ValueTree node)
{
    const ScopedPlacement placing;
    if (auto parent = node.getParent(); parent.isValid())
        parent.removeChild (node, nullptr);
}

void set (juce::ValueTree node, const juce::Identifier& property, const juce::var& value, juce::ValueTree::Listener* excluded)
{
    // An absent property is written even if its value would equal the void that getProperty
    // returns.
    if (node.hasProperty (property) && node.getProperty (property) == value)
        return;

    if (excluded != nullptr)
        node.setPropertyExcludingListener (excluded, property, value, nullptr);
    else
        node.setProperty (property, value, nullptr);
}

juce::int64 recomputeUniqueId (juce::ValueTree node, juce::ValueTree::Listener* excluded)
{
    const auto hash = (juce::int64) CollectionInfo::hashPath (CollectionInfo::getCollectionPathOf (node));
    const auto current = (juce::int64) node.getProperty (F::uniqueId, (juce::int64) 0);
    // A detached node, or a path hash of 0, keeps the id it has.
    if (hash != 0 && hash != current && node.getParent().isValid())
    {
        set (node, F::uniqueId, hash, excluded);
        return hash;
    }
    return current;
}

void rebuildChildLists (juce::ValueTree parent, juce::ValueTree::Listener* excluded)
{
    juce::Array<juce::var> ids, uniqueIds;
    for (const auto& child : parent)
    {
        ids.add (child.getProperty (F::id).toString());
        // Hashed from the child's present path, not read from its stored "uniqueId", which may be
        // out of date.
        uniqueIds.add (juce::String (CollectionInfo::hashPath (CollectionInfo::getCollectionPathOf (child))));
    }
    set (parent, F::children, ids, excluded);
    set (parent, F::childUniqueIds, uniqueIds, excluded);
}

void appendUnder (juce::ValueTree parent, juce::ValueTree child, juce::ValueTree::Listener* excluded)
{
    const ScopedPlacement placing;
    detach (child);
    parent.appendChild (child, nullptr);
    // Has to follow the append, since the path depends on the new parent.
    recomputeUniqueId (child, excluded);
    rebuildChildLists (parent, excluded);
}
} // namespace SyncTreeEdits
