#pragma once

#include "core/CollectionInfo.h"

#include <juce_events/juce_events.h>

#include <optional>
#include <vector>

// What the import panel reads of the collections panel, the collection
// cache and the folder watcher. The main component implements it over its
// own parts.
class ImportCollectionsAccess
{
public:
    // One item of the collections panel's tree.
    struct Item
    {
        juce::int64 uniqueId = 0;
        bool heading = false;
        int access = 0;
        int depth = 0; // number of item ancestors
        bool watchedFolder = false;
    };

    virtual ~ImportCollectionsAccess() = default;

    // The root of the collection cache's tree.
    virtual CollectionInfo getCollectionsTree() = 0;
    // The first item whose "targeted" flag is set, if any.
    virtual std::optional<Item> getTargetedItem() = 0;
    // The items selected in the collections panel's tree, in its order.
    virtual std::vector<Item> getSelectedItems() = 0;
    // Whether the folder lies in (or is) a watched folder.
    virtual bool isWatchedPath (const juce::File& folder) = 0;
    // The collection cache, which sends a change message on every change.
    virtual juce::ChangeBroadcaster* getCollectionCache() = 0;
};
