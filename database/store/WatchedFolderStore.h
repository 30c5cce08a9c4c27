#pragma once

#include "core/CollectionInfo.h"
#include "database/driver/Client.h"

#include <juce_core/juce_core.h>

#include <utility>

class VeskDatabase;

// Small services of the store for other parts of the application: the
// collection documents of watched folders found by path (in "system",
// "watchedPath" compared exactly, with case), and the clean-up of sound
// documents that have no file path.
//
// Threads: the folder lookups run on the caller's thread and use only the
// client they are given; the clean-up runs on the message thread with the
// object's own client.
class WatchedFolderStore
{
public:
    explicit WatchedFolderStore (VeskDatabase& owner);

    // The collections of the folders, and the folders (in their order) that have none.
    std::pair<juce::Array<CollectionInfo>, juce::StringArray> findCollectionsForFoldersWithMissingWithClient (const juce::StringArray& folders,
                                                                                                              driver::Client& client);
    // The folder's collection; a default record (empty id) when none.
    CollectionInfo findCollectionForFolderWithClient (const juce::String& folder, driver::Client& client);

    // Deletes the sound documents whose "filePath" is null or missing.
    void deleteEntriesWithInvalidKeys();

private:
    VeskDatabase& database;

    JUCE_DECLARE_NON_COPYABLE (WatchedFolderStore)
};
