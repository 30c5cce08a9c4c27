/*
 * Turns folders into stored collections and removes such collections with their descendants.
 * Creation first asks the watcher for an existing collection of the path, makes one through the
 * database if there is none, and hands either to the watcher for scanning. Deletion rebuilds the
 * subtree from ids before the database is asked to delete it. A failed creation throws, while a
 * failed deletion is logged.
 */
#include "scan/WatchedFolderCollections.h"

#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/store/VeskDatabase.h"

#include <stdexcept>
#include <utility>

StoreWatchedFolderCollections::StoreWatchedFolderCollections (VeskDatabase& store, FolderWatcher& owner)
    : database (store)
    , watcher (owner)
{
}

void StoreWatchedFolderCollections::createWatchedFolderCollection (const juce::File& folder, const juce::String& parentId)
{
    const auto path = folder.getFullPathName();
    auto collection = watcher.findCollectionForFolder (path);
    if (collection.getId().isEmpty())
    {
        const auto parents = database.getCollectionsByIds ({ parentId });
        if (parents.isEmpty())
            throw std::runtime_error (("no parent collection " + parentId).toStdString());

        // Watched folders live in the system store, below their parent.
        auto parent = CollectionInfo (parents.getReference (0).tree.createCopy());
        // The system user id goes onto a deep copy, so the tree in the parents array keeps its
        // own.
        parent.setUserId (CollectionInfoFields::system);
        collection = database.createNewUserCollection (folder.getFileName(), parent, path);
        if (collection.getId().isEmpty())
            throw std::runtime_error (("the store did not create the collection of " + path).toStdString());
        // Under a parent with the syc id the new collection stays where the database created it;
        // under another parent it is attached to the copy and then moved.
        if (parent.getId() != CollectionIds::syc)
        {
            parent.addChild (collection);
            database.moveUserCollection (collection, parent, -1);
        }
    }
    watcher.scanCollection (collection, true, true, true);
}

void StoreWatchedFolderCollections::deleteWatchedCollection (const juce::String& id)
{
    const auto found = database.getCollectionsByIds ({ id });
    bool deleted = false;
    if (! found.isEmpty())
    {
        // A record read from the store knows its children by id only: the
        // whole subtree is gathered so that it goes with the collection.
        CollectionInfo root (found.getReference (0).tree.createCopy());
        juce::Array<std::pair<juce::ValueTree, juce::StringArray>> pending { { root.tree, root.getChildIds() } };
        // Breadth-first walk: for a root with children A and B, where A has child C, the order is
        // root, A, B, C. A ValueTree is a shared handle, so appending to node also grows root.
        while (! pending.isEmpty())
        {
            auto [node, childIds] = pending.removeAndReturn (0);
            for (const auto& child : database.getCollectionsByIds (childIds))
            {
                auto childNode = child.tree.createCopy();
                node.appendChild (childNode, nullptr); // as stored: no uniqueId recomputed
                pending.add ({ childNode, child.getChildIds() });
            }
        }
        deleted = database.deleteUserCollection (root);
    }
    // An unknown id and a refusal by the database both end here.
    if (! deleted)
        VeskLogger::getInstance().logWarning ("StoreWatchedFolderCollections::deleteWatchedCollection:", "Failed to delete collection: " + id);
}
