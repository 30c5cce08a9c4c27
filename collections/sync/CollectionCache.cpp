/*
 * Builds the in-memory collections tree from the store and turns later edits of it into sync
 * states. Loading keys the saver's flat lists by uniqueId, then walks the stored child lists
 * breadth first to hang each node under its parent, while deleted nodes go to a separate flat
 * tree. From then on the tree callbacks filter out changes that are not edits, mark the node, stop
 * its handler and ask for a sync pass. The counter silenced, raised during loads and deletions, is
 * what separates the cache's own writes from edits. The user tree must be rebuilt before the
 * system tree, which asks it for its starting key.
 */
#include "collections/sync/CollectionCache.h"

#include "cloud/account/ConnectionTracker.h"
#include "cloud/account/VeskAuth.h"
#include "collections/sync/CollectionStates.h"
#include "collections/sync/CollectionSyncHandler.h"
#include "collections/sync/SyncTreeEdits.h"
#include "core/CollectionInfoFields.h"
#include "core/ValueTreeJson.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"

#include <deque>
#include <set>

namespace F = CollectionInfoFields;
using SyncState = CollectionSyncHandler::SyncState;

namespace
{
// A node without a uniqueId gets the key "0", the same key from which the walk over the user's
// collections starts.
juce::String keyOf (const juce::ValueTree& node) { return juce::String ((juce::int64) node.getProperty (F::uniqueId, (juce::int64) 0)); }

// A fresh root: the collection defaults plus the given identity.
void resetRoot (juce::ValueTree root, const juce::String& name, const juce::String& id, const juce::String& userId)
{
    // The tree arrives by value, but a juce::ValueTree is a handle to a shared node, so the
    // caller's node is emptied and refilled in place and views that hold it stay connected.
    root.removeAllProperties (nullptr);
    root.removeAllChildren (nullptr);
    CollectionInfo info (root);
    info.setDefaults();
    info.setName (name);
    info.setUserLibId (id);
    info.setUserId (userId);
    // Stays true until the rebuild that called this has placed its last node and sets it to false.
    root.setProperty (F::isLoading, true, nullptr);
}

// Properties whose change is book-keeping, never a user's edit.
bool isBookkeeping (const juce::Identifier& property)
{
    // Holds addresses of the shared identifiers, so nothing is copied. A property added here no
    // longer triggers a sync when it changes; syncState has to stay, because the listeners write
    // it themselves and would otherwise react to their own mark.
    static const juce::Identifier* const ignored[] = { &F::syncState, &F::version, &F::searched,    &F::targeted,    &F::expanded,   &F::children,  &F::readers,
                                                       &F::writers,   &F::admins,  &F::teamReaders, &F::teamWriters, &F::teamAdmins, &F::teamAccess };
    for (const auto* id : ignored)
        if (*id == property)
            return true;
    return false;
}
} // namespace

//==============================================================================
juce::ValueTree findDescendantWithProperty (const juce::ValueTree& tree, const juce::Identifier& property, const juce::String& value)
{
    if (! tree.isValid())
        return {};
    // The hasProperty test keeps a node that lacks the property from matching an empty value.
    if (tree.hasProperty (property) && tree.getProperty (property).toString() == value)
        return tree;
    for (const auto& child : tree)
        if (auto found = findDescendantWithProperty (child, property, value); found.isValid())
            return found;
    return {};
}

//==============================================================================
CollectionCache::CollectionCache (CollectionCacheSaver& store, QfnApiClient* client)
    : saver (&store)
    , apiClient (client)
{
    // The singleton may be absent, here as well as in the destructor, and the cache then works
    // without a summary of its states.
    if (auto* states = CollectionStates::getInstance())
    {
        addChangeListener (states);
        states->setCache (this);
    }
}

CollectionCache::~CollectionCache()
{
    stopTimer();
    if (auto* states = CollectionStates::getInstance())
    {
        removeChangeListener (states);
        states->forgetCache (this);
    }
    if (listeningToTree)
        collectionsTree.removeListener (this);

    // Handlers still waiting for replies keep themselves alive through their
    // callbacks; they must not report to a cache that has gone.
    for (auto* map : { &activeHandlers, &retiredHandlers })
        for (auto& [key, handler] : *map)
        {
            // Unsubscribed before the cancel, so nothing the handler sends from then on can reach
            // this object while it is being destroyed.
            handler->removeChangeListener (this);
            handler->cancel();
        }
}

juce::String CollectionCache::signedInUserId()
{
    if (auto* auth = VeskAuth::getInstance())
        return auth->getUser().id;
    return {};
}

CollectionInfo CollectionCache::getCollectionsTree()
{
    // A tree without children counts as not loaded, so the first call after clear reads the store
    // again.
    if (collectionsTree.getNumChildren() == 0)
        loadCollections();

    if (! listeningToTree)
    {
        // Added after the load, and once only, since clear resets the flag together with the
        // listener.
        collectionsTree.addListener (this);
        listeningToTree = true;
    }
    return CollectionInfo (collectionsTree);
}

void CollectionCache::clear()
{
    stopTimer();
    cancelAllSyncHandlers();

    // Has to happen before the member is given a new node: the listener is attached to the member,
    // not to the node, and would follow it to the fresh tree.
    if (listeningToTree)
        collectionsTree.removeListener (this);
    listeningToTree = false;

    // These are new nodes, not emptied ones. A node handed out earlier is no longer the cache's
    // tree, so its holder has to call getCollectionsTree again.
    collectionsTree = juce::ValueTree (F::collections);
    systemCollectionsTree = juce::ValueTree (F::collections);
    pendingDeletionTree = juce::ValueTree (F::collections);
}

//==============================================================================
// Loading.

void CollectionCache::loadCollections()
{
    // Raises the counter instead of setting a flag, so a load started inside a pass that is
    // already silenced does not end the silence too early.
    const juce::ScopedValueSetter<int> quiet (silenced, silenced + 1);
    lastRemovedChildId.clear();

    // The order matters: this empties collectionsTree, which also detaches the system tree, and
    // the next step asks the fresh root for the uniqueId of its syc child.
    rebuildUserCollections();
    rebuildSystemCollections();
    collectDeletedCollections();

    // Online, the sync pass attaches the system tree when the reply lists syc. Offline no reply
    // will come, so it is attached here.
    if (OfflineMode::isOffline() && ! containsSystemCollections())
        attachSystemCollections();
}

bool CollectionCache::containsSystemCollections() const
{
    // Climbs from the system tree towards the root, comparing nodes by identity, so it holds at
    // whatever depth the tree is attached.
    for (auto node = systemCollectionsTree.getParent(); node.isValid(); node = node.getParent())
        if (node == collectionsTree)
            return true;
    return false;
}

void CollectionCache::attachSystemCollections()
{
    // A value tree node can have one parent only, so it must leave the old one before it is
    // appended.
    if (auto parent = systemCollectionsTree.getParent(); parent.isValid())
        parent.removeChild (systemCollectionsTree, nullptr);
    collectionsTree.appendChild (systemCollectionsTree, nullptr);
    CollectionInfo system (systemCollectionsTree);
    // Done after the append because the uniqueId depends on the position in the tree; the parent's
    // child lists are refreshed afterwards so that they carry the new value.
    system.updateUniqueId (true);
    CollectionInfo (collectionsTree).updateChildIds();
    systemCollectionsTree.setProperty (F::id, CollectionIds::syc, nullptr);
    systemCollectionsTree.setProperty (F::userLibId, CollectionIds::syc, nullptr);
}

CollectionCache::CollectionMap CollectionCache::getUserCollectionsByUniqueId()
{
    CollectionMap map;
    for (auto& collection : saver->getUserCollections())
        map.emplace (keyOf (collection.tree), collection); // the first one wins
    return map;
}

CollectionCache::CollectionMap CollectionCache::getSystemCollectionsByUniqueId()
{
    CollectionMap map;
    for (auto& collection : saver->getSystemCollections())
        map.emplace (keyOf (collection.tree), collection);
    return map;
}

// Takes the node out of whatever tree holds it, so a deleted collection is never shown and pending
// at once. Its uniqueId changes with the new parent, which is why later lookups among pending
// deletions also go by id.
void CollectionCache::addToPendingDeletion (juce::ValueTree node)
{
    if (auto parent = node.getParent(); parent.isValid())
        parent.removeChild (node, nullptr);
    pendingDeletionTree.appendChild (node, nullptr);
    CollectionInfo (node).updateUniqueId (true);
    CollectionInfo (pendingDeletionTree).updateChildIds();
}

namespace
{
// Breadth first over a stored hierarchy from one key: each key once; visit
// gets the stored node of a key the map holds, with the parent its children
// go under (the tree node of that uniqueId, else the tree's root), and
// returns the keys to take after it.
template <typename Visit>
void walkStored (const std::map<juce::String, CollectionInfo>& map, const juce::String& firstKey, juce::ValueTree tree, Visit&& visit)
{
    std::deque<juce::String> queue { firstKey };
    std::set<juce::String> processed;

    while (! queue.empty())
    {
        const auto key = queue.front();
        queue.pop_front();
        // A key that comes up again, through a second parent or a cycle in the stored lists, is
        // dropped here, which guarantees that the walk ends.
        if (! processed.insert (key).second)
            continue;

        // A child list may name a collection the store does not hold; such a key ends its branch
        // without an error.
        const auto found = map.find (key);
        if (found == map.end())
            continue;

        // Searched anew for each key, because visits move nodes as the walk goes on. The first key
        // normally has no node of its own yet, so its children go directly under the tree's root.
        auto parent = findDescendantWithProperty (tree, F::uniqueId, key);
        for (const auto& next : visit (found->second.tree, parent.isValid() ? parent : tree))
            queue.push_back (next);
    }
}

// The child placed last under parent, its uniqueId and the parent's lists updated.
void appendChildUpdatingIds (juce::ValueTree parent, juce::ValueTree child)
{
    if (auto oldParent = child.getParent(); oldParent.isValid())
        oldParent.removeChild (child, nullptr);
    parent.appendChild (child, nullptr);
    CollectionInfo (child).updateUniqueId (true);
    CollectionInfo (parent).updateChildIds();
}

// Whether a stored child would close a loop: it is the node or one of the
// node's ancestors in the tree built so far.
bool closesLoop (const juce::ValueTree& node, juce::int64 childUniqueId)
{
    auto& log = VeskLogger::getInstance();
    for (auto current = node; current.isValid() && current.getProperty (F::id).toString().isNotEmpty();)
    {
        // Example: node 7 lies under node 5 and lists 5 as a child. The climb compares 7, then 5,
        // finds the match and returns true, so the caller skips that child. The climb ends at the
        // first node without an id.
        if ((juce::int64) current.getProperty (F::uniqueId, (juce::int64) 0) == childUniqueId)
        {
            log.logError ("CollectionCache::rebuildUserCollections:",
                          "Detected infinite loop, child is being added to itself as a descendant. childId:" + juce::String (childUniqueId));
            return true;
        }

        current = current.getParent();
        if (current.isValid() && current.getProperty (F::uniqueId) == node.getProperty (F::uniqueId))
        {
            log.logError ("CollectionCache::rebuildUserCollections:",
                          "Detected infinite loop, node found itself as an ancestor. parentId: " + node.getProperty (F::id).toString());
            return false;
        }
    }
    return false;
}
} // namespace

void CollectionCache::rebuildUserCollections()
{
    resetRoot (collectionsTree, CollectionIds::root, CollectionIds::mongoRootCollection, signedInUserId());

    auto map = getUserCollectionsByUniqueId();
    if (! map.empty())
    {
        auto storeRoot = saver->getRootCollection();
        if (! storeRoot.isValid() && saver->createRootCollections())
            storeRoot = saver->getRootCollection();
    }

    // Starts at the record stored under key "0". If there is none, the walk ends at once and the
    // tree keeps only its root.
    walkStored (map, "0", collectionsTree,
                [&] (juce::ValueTree node, juce::ValueTree parent)
                {
        juce::StringArray next;
        // An empty children list makes the node a leaf, even when childUniqueIds still has
        // entries.
        if (getStringArrayProperty (node, F::children).isEmpty())
            return next;

        for (const auto& childText : getStringArrayProperty (node, F::childUniqueIds))
        {
            // Going through a number gives the text the same form as the map's keys.
            const auto childUniqueId = childText.getLargeIntValue();
            const auto child = map.find (juce::String (childUniqueId));
            // A child skipped here is not queued either, so its own descendants are reached only
            // if another parent lists it.
            if (closesLoop (node, childUniqueId) || child == map.end())
                continue;

            auto childNode = child->second.tree;
            // Taken before the node is placed, since placing updates its uniqueId while the map is
            // still keyed by the stored one. Deleted children are queued too: their live
            // descendants are visited, and as the deleted node is not in this tree, they land
            // directly under the root.
            next.add (keyOf (childNode));
            // Example: a collection stored as 4 HierarchyChanged is above 3 NeedsToSync and not
            // Synced, so it comes back as 3.
            const auto state = (int) childNode.getProperty (F::syncState, 0);

            if (state == SyncState::Deleted)
            {
                addToPendingDeletion (childNode);
                continue;
            }
            // A collection left in a step of a sync is synced again from the start.
            if (state > SyncState::NeedsToSync && state != SyncState::Synced)
                childNode.setProperty (F::syncState, (int) SyncState::NeedsToSync, nullptr);
            // The first parent met wins.
            if (! childNode.getParent().isValid())
                appendChildUpdatingIds (parent, childNode);
        }
        return next;
    });

    collectionsTree.setProperty (F::isLoading, false, nullptr);
}

void CollectionCache::rebuildSystemCollections()
{
    resetRoot (systemCollectionsTree, CollectionIds::systemCollectionsName, CollectionIds::syc, F::system);

    auto map = getSystemCollectionsByUniqueId();
    // The stored syc record is found through the uniqueId that a child with this id has under the
    // user root, so no separate lookup by name is needed.
    const auto sycKey = juce::String (CollectionInfo (collectionsTree).getUniqueIdForChild (CollectionIds::syc));

    walkStored (map, sycKey, systemCollectionsTree,
                [&] (juce::ValueTree node, juce::ValueTree parent)
                {
        if (node.getProperty (F::id).toString() == CollectionIds::syc)
        {
            // Replaces all properties of the root, including isLoading, which therefore has to be
            // set again right after. The defaults from resetRoot remain only when the store has no
            // syc record.
            systemCollectionsTree.copyPropertiesFrom (node, nullptr);
            systemCollectionsTree.setProperty (F::isLoading, true, nullptr);
        }

        juce::StringArray next;
        for (const auto& childText : getStringArrayProperty (node, F::childUniqueIds))
        {
            const auto childKey = juce::String (childText.getLargeIntValue());
            // Queued without checking the map; walkStored drops keys it cannot find. Unlike in the
            // user's walk, a child listed by two parents ends up under the one visited last.
            next.add (childKey);

            if (auto child = map.find (childKey); child != map.end())
            {
                if ((int) child->second.tree.getProperty (F::syncState, 0) == SyncState::Deleted)
                    addToPendingDeletion (child->second.tree);
                else
                    appendChildUpdatingIds (parent, child->second.tree);
            }
        }
        return next;
    });

    systemCollectionsTree.setProperty (F::isLoading, false, nullptr);
}

void CollectionCache::collectDeletedCollections()
{
    // Picks up deleted collections that the walk from the root did not reach, for example because
    // no parent lists them.
    for (auto& [key, collection] : getUserCollectionsByUniqueId())
        if (collection.getSyncState() == SyncState::Deleted)
            addToPendingDeletion (collection.tree);
}

//==============================================================================
// Edit reactions.

void CollectionCache::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    // A move arrives as a removal followed by an addition, so the id is kept for
    // valueTreeChildAdded to compare.
    if (silenced == 0 && ! SyncTreeEdits::isPlacing())
        lastRemovedChildId = child.getProperty (F::id).toString();
}

void CollectionCache::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (silenced > 0 || SyncTreeEdits::isPlacing())
    {
        lastRemovedChildId.clear();
        return;
    }
    // Example: removing "a" and then adding "a" is a move and marks the node; adding "b" instead
    // is not, and has no effect here. The id is cleared either way, so one removal explains at
    // most one addition.
    const bool moved = child.getProperty (F::id).toString() == lastRemovedChildId;
    lastRemovedChildId.clear();
    if (moved)
        valueTreeHierarchyChanged (child);
}

// Marks the parent whose children were reordered, not the child that moved.
void CollectionCache::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) { valueTreeHierarchyChanged (parent); }

void CollectionCache::valueTreeParentChanged (juce::ValueTree& node) { valueTreeHierarchyChanged (node); }

void CollectionCache::valueTreeHierarchyChanged (juce::ValueTree& node)
{
    // The cache's own loads and the synchronous part of a pass move nodes
    // too; those are not the user's edits. A pass whose request is still
    // out does not silence it: a move made meanwhile must reach the service.
    if (silenced > 0)
        return;

    CollectionInfo info (node);
    VeskLogger::getInstance().logInfo ("CollectionCache::valueTreeHierarchyChanged:", info.getName());

    // A new collection keeps its state, which a HierarchyChanged mark would overwrite.
    if (info.getSyncState() == SyncState::NewCollection)
        return;

    // Frees the collection's slot among the active handlers; while a handler is listed there, a
    // pass does not start another, and the new state would go unnoticed.
    stopSyncHandler (info.getId());
    node.setProperty (F::syncState, (int) SyncState::HierarchyChanged, nullptr);
    saver->saveCollection (info);
    syncWithCloud();
}

void CollectionCache::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (silenced > 0)
        return;

    CollectionInfo info (node);
    const auto id = info.getId();
    // These tests keep the roots, system collections and collections from other sources out of the
    // user's sync, whatever property changed.
    if (id == CollectionIds::mongoRootCollection || id == CollectionIds::syc)
        return;
    if (info.getUserId() == F::system)
        return;
    if (info.getSource() != SourceIds::localDatabaseSource)
        return;
    if (isBookkeeping (property))
        return;

    const auto state = info.getSyncState();
    // The mark for a move must survive a later rename: lowering it to NeedsToSync would let the
    // next pass put the collection back under the parent the service names.
    if (state == SyncState::HierarchyChanged)
        return;

    // States up to NeedsToSync are kept as they are and not saved here, but the handler is still
    // stopped and a pass requested. Writing syncState calls this listener again, and isBookkeeping
    // ends that second call.
    if (state > SyncState::NeedsToSync)
    {
        node.setProperty (F::syncState, (int) SyncState::NeedsToSync, nullptr);
        saver->saveCollection (info);
    }
    stopSyncHandler (id);
    syncWithCloud();
}

//==============================================================================
// Deleting.

void CollectionCache::deleteCloudCollection (juce::ValueTree node)
{
    {
        // Covers only the inner block, so the removals below are not taken for the first half of a
        // move.
        const juce::ScopedValueSetter<int> quiet (silenced, silenced + 1);
        std::deque<juce::ValueTree> queue { node };

        while (! queue.empty())
        {
            auto current = queue.front();
            queue.pop_front();

            CollectionInfo info (current);
            // Nodes without an id are not deleted themselves; the walk just passes through them to
            // their children.
            if (info.getId().isNotEmpty())
            {
                stopSyncHandler (info.getId());
                // Out of the tree first: the sync summary never counts a
                // deletion as a collection still to sync.
                if (auto parent = current.getParent(); parent.isValid())
                    parent.removeChild (current, nullptr);
                current.setProperty (F::syncState, (int) SyncState::Deleted, nullptr);
                // Saved while the node still has the uniqueId of its old place; the next call
                // updates it.
                saver->saveCollection (info);
                addToPendingDeletion (current);
            }

            // The children are still attached to the moved node, and each is taken out on its own
            // turn. Deleting A with child B and grandchild C leaves A, B and C side by side in the
            // pending tree.
            for (auto child : current)
                queue.push_back (child);
        }
        lastRemovedChildId.clear();
    }

    syncWithCloud();
}

std::shared_ptr<CollectionSyncHandler> CollectionCache::getActiveHandler (const juce::String& collectionId) const
{
    // Looks at active handlers only; one that was stopped and waits among the retired gives null.
    const auto found = activeHandlers.find (collectionId);
    return found != activeHandlers.end() ? found->second : nullptr;
}
