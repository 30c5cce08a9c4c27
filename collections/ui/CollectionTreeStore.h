#pragma once

#include "core/CollectionInfo.h"
#include "core/VeskSound.h"

#include <functional>

class CollectionCache;
class VeskDatabase;

// What the collection tree operations write: the collection documents of
// the local store, the sound membership, and the collection cache's
// deletion of synced collections. The panel writes here first and edits
// the collection value tree only when the write succeeded.
class CollectionTreeStore
{
public:
    virtual ~CollectionTreeStore() = default;

    // A record without id when the store refused.
    virtual CollectionInfo createNewUserCollection (const juce::String& name, const CollectionInfo& parent, const juce::String& watchedPath) = 0;
    virtual bool moveUserCollection (CollectionInfo& collection, const CollectionInfo& newParent, int index) = 0;
    // The new id, empty on failure; copy receives the new record.
    virtual juce::String copyUserCollection (const CollectionInfo& collection, const CollectionInfo& newParent, CollectionInfo& copy, int index,
                                             const juce::String& name, bool keepSync) = 0;
    virtual bool renameUserCollection (const CollectionInfo& collection, const juce::String& newName) = 0;
    virtual void deleteUserCollection (const CollectionInfo& collection) = 0;
    virtual void saveUserCollection (const CollectionInfo& collection) = 0;
    virtual void removeSoundsByIdFromCollectionAsync (const CollectionInfo& collection, const juce::StringArray& soundIds) = 0;
    virtual void removeSoundsByIdFromCollection (const CollectionInfo& collection, const juce::StringArray& soundIds, bool markForSync) = 0;
    virtual void addOrUpdateSounds (const CollectionInfo& collection, const juce::Array<VeskSound>& sounds) = 0;
    virtual void addSoundsToCollection (const CollectionInfo& collection, const juce::Array<VeskSound>& sounds, bool recordForSync) = 0;
    // Marks a synced collection and its descendants deleted and leaves the
    // deletion at the service to the sync.
    virtual void deleteCloudCollection (juce::ValueTree node) = 0;
};

// The store of the running application: the database object's collection
// documents, and the collection cache through a function the owner sets.
class DatabaseCollectionTreeStore : public CollectionTreeStore
{
public:
    DatabaseCollectionTreeStore (VeskDatabase& database, CollectionCache& cache);
    explicit DatabaseCollectionTreeStore (VeskDatabase& database);

    // The collection cache's deleteCloudCollection (bound by the first constructor).
    std::function<void (juce::ValueTree)> onDeleteCloudCollection = [] (juce::ValueTree) {};

    CollectionInfo createNewUserCollection (const juce::String& name, const CollectionInfo& parent, const juce::String& watchedPath) override;
    bool moveUserCollection (CollectionInfo& collection, const CollectionInfo& newParent, int index) override;
    juce::String copyUserCollection (const CollectionInfo& collection, const CollectionInfo& newParent, CollectionInfo& copy, int index,
                                     const juce::String& name, bool keepSync) override;
    bool renameUserCollection (const CollectionInfo& collection, const juce::String& newName) override;
    void deleteUserCollection (const CollectionInfo& collection) override;
    void saveUserCollection (const CollectionInfo& collection) override;
    void removeSoundsByIdFromCollectionAsync (const CollectionInfo& collection, const juce::StringArray& soundIds) override;
    void removeSoundsByIdFromCollection (const CollectionInfo& collection, const juce::StringArray& soundIds, bool markForSync) override;
    void addOrUpdateSounds (const CollectionInfo& collection, const juce::Array<VeskSound>& sounds) override;
    void addSoundsToCollection (const CollectionInfo& collection, const juce::Array<VeskSound>& sounds, bool recordForSync) override;
    void deleteCloudCollection (juce::ValueTree node) override { onDeleteCloudCollection (node); }

private:
    VeskDatabase& database;
};
