#pragma once

#include "core/CollectionInfo.h"
#include "core/VeskSound.h"

#include <juce_core/juce_core.h>

#include <functional>

// What the collection cache needs of a store: loading, saving, moving and
// deleting collections, and the sound bookkeeping of cloud sync. Every list
// is flat; the cache builds its tree from the records' children lists.
// Before the store is ready the reading calls return empty lists or a
// record without id, and the writing calls do nothing.
//
// Threads: every call on the message thread.
class CollectionCacheSaver
{
public:
    virtual ~CollectionCacheSaver() = default;

    virtual bool moveCollection (CollectionInfo collection, CollectionInfo& newParent) = 0;
    virtual juce::Array<CollectionInfo> getUserCollections() = 0;
    virtual juce::Array<CollectionInfo> getSystemCollections() = 0;
    virtual bool deleteCollection (CollectionInfo& collection) = 0;
    virtual void saveCollection (CollectionInfo& collection) = 0;
    // The callback runs before the call returns.
    virtual void getNextBatchOfSoundsToSync (juce::String collectionId, std::function<void (juce::Array<VeskSound> batch, bool done)> callback) = 0;
    virtual void resetSyncBatch (juce::String collectionId) = 0;
    virtual void addOrUpdateSounds (CollectionInfo collection, juce::Array<VeskSound> sounds, bool flushNow) = 0;
    virtual void removeSoundsFromCollection (CollectionInfo collection, juce::StringArray soundIds) = 0;
    // Mode 1: the sounds are now synced with the collection; any other: they need to be synced.
    virtual void updateMetadataSyncState (juce::Array<VeskSound> sounds, CollectionInfo collection, int mode, bool purgeUnused) = 0;
    virtual bool isReady() = 0;
    virtual CollectionInfo getRootCollection() = 0;
    virtual bool createRootCollections() = 0;
};
