#include "collections/ui/CollectionTreeStore.h"

#include "collections/sync/CollectionCache.h"
#include "database/store/VeskDatabase.h"

DatabaseCollectionTreeStore::DatabaseCollectionTreeStore (VeskDatabase& db)
    : database (db)
{
}

CollectionInfo DatabaseCollectionTreeStore::createNewUserCollection (const juce::String& name, const CollectionInfo& parent, const juce::String& watchedPath)
{
    return database.createNewUserCollection (name, parent, watchedPath);
}

bool DatabaseCollectionTreeStore::moveUserCollection (CollectionInfo& collection, const CollectionInfo& newParent, int index)
{
    return database.moveUserCollection (collection, newParent, index);
}

juce::String DatabaseCollectionTreeStore::copyUserCollection (const CollectionInfo& collection, const CollectionInfo& newParent, CollectionInfo& copy,
                                                              int index, const juce::String& name, bool keepSync)
{
    return juce::String (database.copyUserCollection (collection, newParent, copy, index, name, keepSync));
}

bool DatabaseCollectionTreeStore::renameUserCollection (const CollectionInfo& collection, const juce::String& newName)
{
    return database.renameUserCollection (collection, newName);
}

void DatabaseCollectionTreeStore::deleteUserCollection (const CollectionInfo& collection) { database.deleteUserCollection (collection); }

void DatabaseCollectionTreeStore::saveUserCollection (const CollectionInfo& collection) { database.saveUserCollection (collection, false, false); }

void DatabaseCollectionTreeStore::removeSoundsByIdFromCollectionAsync (const CollectionInfo& collection, const juce::StringArray& soundIds)
{
    database.removeSoundsByIdFromCollectionAsync (collection, soundIds);
}

void DatabaseCollectionTreeStore::removeSoundsByIdFromCollection (const CollectionInfo& collection, const juce::StringArray& soundIds, bool markForSync)
{
    database.removeSoundsByIdFromCollection (collection, soundIds, markForSync);
}

void DatabaseCollectionTreeStore::addOrUpdateSounds (const CollectionInfo& collection, const juce::Array<VeskSound>& sounds)
{
    database.addOrUpdateSounds (collection, sounds, true);
}

void DatabaseCollectionTreeStore::addSoundsToCollection (const CollectionInfo& collection, const juce::Array<VeskSound>& sounds, bool recordForSync)
{
    database.addSoundsToCollection (collection, sounds, recordForSync);
}
