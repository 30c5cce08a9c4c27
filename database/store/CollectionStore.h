#pragma once

#include "core/CloudSourceInfo.h"
#include "core/CollectionInfo.h"
#include "core/VeskSound.h"
#include "database/driver/Client.h"
#include "database/driver/Cursor.h"
#include "database/driver/Database.h"
#include "database/driver/Document.h"
#include "database/driver/DocumentElement.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

class VeskDatabase;

// The collection documents of the current database: the signed-in user's
// store (the user's collections collection) and the system store
// ("system"), their form and the conversions to and from the collection
// record; creating, saving, reading, renaming, moving, copying and deleting
// collections; the membership of sounds in collections ("userLib") and the
// sync bookkeeping of cloud collections ("collectionsToSync").
//
// A collection is found by its "userLibId"; its "uniqueId" (decimal text)
// is the hash of its position in the tree, and a parent lists its children
// twice, in step: ids in "children", uniqueIds in "childUniqueIds".
//
// Threads: the message thread, with the object's own client, except the
// operations that take a client (their caller's thread) and the pool
// wrapper. The long sound clean-ups run as persisted jobs on the operations
// pool.
class CollectionStore
{
public:
    explicit CollectionStore (VeskDatabase& owner);
    ~CollectionStore();

    //==============================================================================
    // The document form.
    static driver::Document writeCollectionDocument (const CollectionInfo& collection);
    CollectionInfo readCollectionDocument (const driver::Document& document);
    juce::StringArray getStringArrayForElement (const driver::DocumentElement& element);

    // Whole-store reads.
    juce::Array<CollectionInfo> getSystemCollectionsWithClient (driver::Client& client);
    juce::Array<CollectionInfo> getUserCollections();
    juce::Array<CloudSourceInfo> getCloudSourceInfo();
    juce::Array<CollectionInfo> getSystemCollections();
    CollectionInfo getRootCollection();

    //==============================================================================
    // Creating, saving and reading.
    CollectionInfo createNewUserCollection (const juce::String& name, const CollectionInfo& parent, const juce::String& watchedPath);
    bool saveUserCollection (const CollectionInfo& collection, bool includeDescendants, bool matchIdOnly);
    CollectionInfo getUserCollectionById (const juce::String& id);
    juce::Array<CollectionInfo> getCollectionsByIdsWithClient (const juce::StringArray& ids, driver::Client& client);
    juce::Array<VeskSound> getSoundsInCollectionWithClient (const juce::String& collectionId, driver::Client& client);
    juce::Array<CollectionInfo> getCollectionsByIds (const juce::StringArray& ids);

    //==============================================================================
    // Renaming, moving, copying and deleting.
    bool renameUserCollection (const CollectionInfo& collection, const juce::String& newName);
    bool moveUserCollection (CollectionInfo& collection, const CollectionInfo& newParent, int position);
    std::string copyUserCollection (const CollectionInfo& source, const CollectionInfo& destinationParent, CollectionInfo& copyTree, int position,
                                    const juce::String& name, bool markForSync);
    bool deleteUserCollection (const CollectionInfo& collection);

    // The collection cache's save and move.
    void saveCollection (CollectionInfo& collection);
    bool moveCollection (CollectionInfo collection, CollectionInfo& newParent);

    //==============================================================================
    // Sound membership.
    void addSoundsToCollection (const CollectionInfo& collection, juce::Array<VeskSound> sounds, bool markForSync);
    void removeSoundRecordsFromCollection (const CollectionInfo& collection, juce::Array<VeskSound> sounds, bool markForSync);
    void removeSoundsByIdFromCollection (const CollectionInfo& collection, const juce::StringArray& soundIds, bool markForSync);
    void removeSoundsByIdFromCollectionAsync (const CollectionInfo& collection, const juce::StringArray& soundIds);
    void deleteUnusedSoundsPermanently();

    //==============================================================================
    // Sync bookkeeping.
    using SyncBatchCallback = std::function<void (juce::Array<VeskSound> batch, bool done)>;
    bool isReady() const;
    void updateMetadataSyncState (const juce::Array<VeskSound>& sounds, const CollectionInfo& collection, int mode, bool purgeUnused);
    void getNextBatchOfSoundsToSync (const juce::String& collectionId, const SyncBatchCallback& callback);
    void resetSyncBatch (const juce::String& collectionId);
    void addOrUpdateSounds (const CollectionInfo& collection, juce::Array<VeskSound> sounds, bool flushNow);
    bool hasSyncCursor (const juce::String& collectionId) const { return syncCursors.count (collectionId.toStdString()) > 0; }
    // Lets go of the open sync cursors (before the object's own client goes).
    void releaseSyncCursors() { syncCursors.clear(); }
    static constexpr int syncBatchSize = 100;

    // The store that holds a collection of this kind.
    std::string storeNameFor (bool systemCollection) const;

private:
    // Runs f with the current database through the object's own client; false when there is none.
    bool withCurrentDatabase (const std::function<void (driver::Database&)>& f);
    bool hasMainClient() const;
    bool startupReached (int state) const;
    void postCollectionsChanged();

    VeskDatabase& database;
    std::map<std::string, std::shared_ptr<driver::Cursor>> syncCursors;
    std::shared_ptr<bool> lifetime = std::make_shared<bool> (true); // expires with this object

    JUCE_DECLARE_NON_COPYABLE (CollectionStore)
};
