#pragma once

#include "scan/FolderWatcher.h"

// The watcher's collections made and deleted in the store directly, for a
// watcher that is not given the collection tree: a folder's collection is
// created in the system store below its parent (or the existing one found)
// and queued for a scan; a deleted collection takes its descendants with it.
// Message thread.
class StoreWatchedFolderCollections : public WatchedFolderCollections
{
public:
    StoreWatchedFolderCollections (VeskDatabase& database, FolderWatcher& watcher);

    void createWatchedFolderCollection (const juce::File& folder, const juce::String& parentId) override;
    void deleteWatchedCollection (const juce::String& id) override;

private:
    VeskDatabase& database;
    FolderWatcher& watcher;
};
