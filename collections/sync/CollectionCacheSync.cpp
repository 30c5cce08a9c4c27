// The sync half of the collection cache: the periodic pass that pairs the
// service's collections with the local nodes and runs one handler each.

#include "collections/sync/CollectionCache.h"

#include "cloud/account/ConnectionTracker.h"
#include "collections/sync/CollectionSyncHandler.h"
#include "collections/sync/SyncTreeEdits.h"
#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"

#include <deque>
#include <set>

namespace F = CollectionInfoFields;
using SyncState = CollectionSyncHandler::SyncState;
using Status = QFN::APIClient::ResponseStatus;

namespace
{
// 0 stands for a node without a uniqueId, and the pass does not register such nodes for pairing.
juce::int64 uniqueIdOf (const juce::ValueTree& node) { return (juce::int64) node.getProperty (F::uniqueId, (juce::int64) 0); }

// A reply that lists no collections, or not the user's own section, says
// nothing about which local collections the service no longer has.
bool replyIsComplete (const UserCollectionsResponseInfo& reply)
{
    // Looks at the top level of the reply only, so the section has to be a direct child of the
    // collections node.
    return reply.collections.getNumChildren() > 0 && reply.collections.getChildWithProperty (F::id, CollectionIds::myc).isValid();
}
} // namespace

void CollectionCache::timerCallback() { syncWithCloud(); }

void CollectionCache::syncWithCloud()
{
    // Checked on each call, so timer ticks and edits while paused cost nothing and need no checks
    // of their own.
    if (! saver->isReady() || syncPaused)
        return;

    if (OfflineMode::isOffline())
    {
        VeskLogger::getInstance().logInfo ("CollectionCache::syncWithCloud:", "!!==== Syncing Paused (Offline) ====");
        // Without a pass, listeners would wait for the first result forever. They get one message
        // the first time; later offline ticks send nothing.
        if (firstRun)
        {
            firstRun = false;
            sendChangeMessage();
        }
        return;
    }

    if (apiClient == nullptr)
        return;

    // Counts instead of using a flag because a tick or an edit can send a second request before
    // the first is answered.
    ++passRequestsOut;
    // Example: 3 posts sent and 3 answered means settled. If an earlier pass sends a fourth before
    // this reply arrives, the sent count is 4 instead of 3 and the reply counts as stale. With 3
    // sent and 2 answered it is stale from the start.
    const bool settledAtRequest = hierarchyPostsSent == hierarchyPostsAnswered;
    const int postsAtRequest = hierarchyPostsSent;
    apiClient->getUserCollections (
        [this, settledAtRequest, postsAtRequest, token = std::weak_ptr<int> (lifetime)] (UserCollectionsResponseInfo reply, Status status)
        {
        // Must come before any use of a member: the token expires together with the cache, and
        // this would then point to a destroyed object.
        if (token.expired())
            return;
        passRequestsOut = juce::jmax (0, passRequestsOut - 1);
        runSyncRound (std::move (reply), status, settledAtRequest && hierarchyPostsSent == postsAtRequest);
    });
}

void CollectionCache::pauseSyncing (bool pause)
{
    VeskLogger::getInstance().logDebug ("CollcetionCache::pauseSyncing:", juce::String (pause ? "Pausing" : "Resuming") + " Collection Synchronization");
    syncPaused = pause;

    if (pause)
    {
        stopTimer();
        cancelAllSyncHandlers();
        return;
    }

    // Resuming while the timer runs only clears the flag; it neither restarts the period nor
    // starts an extra pass.
    if (! isTimerRunning())
    {
        startTimer (syncPeriodMs);
        syncWithCloud();
    }
}

//==============================================================================
CollectionCache::LocalMap CollectionCache::getLocalCollectionsForSync()
{
    LocalMap map;

    // Breadth first, registering each node under its uniqueId; the first node met with a given id
    // keeps the entry.
    auto walk = [] (const juce::ValueTree& root, LocalMap& into)
    {
        std::deque<juce::ValueTree> queue { root };
        juce::int64 previous = 0;
        bool hasPrevious = false;

        while (! queue.empty())
        {
            auto node = queue.front();
            queue.pop_front();
            const auto uniqueId = uniqueIdOf (node);

            if (hasPrevious && uniqueId == previous && uniqueId != 0)
                continue; // the same node twice in a row: its subtree too
            hasPrevious = true;
            previous = uniqueId;

            // A node without a uniqueId is left out, but its children are still visited.
            if (uniqueId != 0)
                into.emplace (uniqueId, node);
            for (const auto& child : node)
                queue.push_back (child);
        }
    };

    // Loads from the store first if the tree is empty, so a pass that comes before any view has
    // asked for the tree still has local nodes to pair.
    walk (getCollectionsTree().tree, map);

    LocalMap pending;
    walk (pendingDeletionTree, pending);
    // Collected separately and then assigned, so that a pending deletion replaces a live node with
    // the same uniqueId. Adding to the first map directly would keep the live node and hide the
    // deletion from the pairing.
    for (auto& [uniqueId, node] : pending)
        map[uniqueId] = node;

    return map;
}

juce::ValueTree CollectionCache::makeLocalForCloud (juce::ValueTree cloud, LocalMap& localMap)
{
    // Changes the reply's own node, before anything is merged from it. The edit listener ignores
    // other sources, so edits to a collection that kept this one would not start a sync.
    if (cloud.getProperty (F::source).toString() == SourceIds::col)
        cloud.setProperty (F::source, SourceIds::localDatabaseSource, nullptr);

    CollectionInfo cloudInfo (cloud);

    if (cloudInfo.getId() == CollectionIds::syc)
    {
        // The system section always maps to this one root and never to a new node.
        auto root = systemCollectionsTree;
        CollectionSyncHandler::mergeCloudInfo (cloudInfo, CollectionInfo (root), true, this);
        // Leaves the cache out of the notification but still informs other listeners, such as
        // views.
        root.setPropertyExcludingListener (this, F::isHeading, true, nullptr);
        root.setPropertyExcludingListener (this, F::userId, F::system, nullptr);

        // Until the system tree has been attached below a node with an id, the merge stays in
        // memory and nothing is saved here.
        if (auto parent = root.getParent(); parent.isValid() && parent.getProperty (F::id).toString().isNotEmpty())
        {
            root.setPropertyExcludingListener (this, F::id, CollectionIds::syc, nullptr);
            root.setPropertyExcludingListener (this, F::userLibId, CollectionIds::syc, nullptr);
            if (parent.getProperty (F::id).toString() == CollectionIds::mongoRootCollection)
            {
                SyncTreeEdits::rebuildChildLists (parent, this);
                CollectionInfo parentInfo (parent);
                saver->saveCollection (parentInfo);
            }
            CollectionInfo rootInfo (root);
            saver->saveCollection (rootInfo);
        }
        return root;
    }

    // Pairing goes from the exact position to the id alone: first the same uniqueId, then a
    // pending deletion, then the whole live tree, and only then a new node.
    if (auto found = localMap.find (cloudInfo.getUniqueId()); found != localMap.end())
        return found->second;

    // A node's uniqueId changes when it enters the pending tree, so a deleted collection can miss
    // the lookup above. Without this search by id it would be created again as new from the cloud.
    if (auto pending = findDescendantWithProperty (pendingDeletionTree, F::id, cloudInfo.getId()); pending.isValid())
        return pending;

    // A collection moved here since the service last placed it: its position,
    // and so its uniqueId, differ, but it is the same collection.
    if (cloudInfo.getId().isNotEmpty())
        if (auto moved = findDescendantWithProperty (collectionsTree, F::id, cloudInfo.getId()); moved.isValid())
            return moved;

    CollectionInfo made;
    CollectionSyncHandler::mergeCloudInfo (cloudInfo, made, false, this);
    // Set after the merge so that these values win over whatever the merge brought. The node
    // returned has no parent yet.
    made.tree.setProperty (F::version, (juce::int64) 0, nullptr);
    made.setUserId (signedInUserId());
    made.tree.setProperty (F::syncState, (int) SyncState::NewFromCloud, nullptr);
    return made.tree;
}

void CollectionCache::adoptCloudParent (juce::ValueTree cloud, juce::ValueTree local, LocalMap& localMap)
{
    const auto cloudParent = cloud.getParent();
    // Top entries of a reply whose parent has no id give no placement to follow.
    if (cloud.getProperty (F::id).toString().isEmpty() || cloudParent.getProperty (F::id).toString().isEmpty())
        return;

    const auto state = (int) local.getProperty (F::syncState, 0);
    // In these states the local side has something the service does not know yet, so its placement
    // must not override the local one.
    if (state == SyncState::NewCollection || state == SyncState::Deleted || state == SyncState::HierarchyChanged)
        return;
    if (local.getProperty (F::userId).toString() == F::system)
        return;

    const auto localParent = local.getParent();
    // Nothing to do when both sides agree on the parent. A node without a placed parent, such as
    // one just made for this reply, is left for its handler to place.
    if (uniqueIdOf (cloudParent) == uniqueIdOf (localParent) || localParent.getProperty (F::id).toString().isEmpty())
        return;

    auto parent = findDescendantWithProperty (collectionsTree, F::uniqueId, juce::String (uniqueIdOf (cloudParent)));
    // An unsuccessful search gives an invalid tree, whose id reads as empty, so this covers both a
    // missing parent and one without an id.
    if (parent.getProperty (F::id).toString().isNotEmpty())
    {
        SyncTreeEdits::appendUnder (parent, local, this);
        CollectionInfo parentInfo (parent), localInfo (local);
        // Both are saved because the move changes both: the parent's child lists and the node's
        // place.
        saver->saveCollection (parentInfo);
        saver->saveCollection (localInfo);
        return;
    }

    // The service names a parent that is not here yet: make it.
    juce::ValueTree made (F::collections);
    made.copyPropertiesFrom (cloudParent, nullptr);
    // The copied list describes the service's children, while this node starts with just the one
    // local child appended next.
    made.removeProperty (F::children, nullptr);
    SyncTreeEdits::appendUnder (made, local, this);
    made.setProperty (F::syncState, (int) SyncState::NewFromCloud, nullptr);
    // The new parent goes directly under the root, wherever the service has it.
    SyncTreeEdits::appendUnder (collectionsTree, made, this);
    localMap[uniqueIdOf (local)] = local;
}

void CollectionCache::startHandler (const juce::String& key, juce::ValueTree local, juce::ValueTree cloud, bool complete)
{
    auto handler = std::make_shared<CollectionSyncHandler> (this, saver, apiClient, CollectionInfo (local), CollectionInfo (cloud),
                                                            CollectionInfo (collectionsTree), complete);
    // Listener and table entry are both in place before start, so a handler that finishes quickly
    // is still heard and its entry found. Callers check first that the key is free, since an
    // existing entry would be replaced.
    handler->addChangeListener (this);
    activeHandlers[key] = handler;
    handler->start();
}

// A reply passed in directly counts as fresh, so the parents it names are adopted.
void CollectionCache::startSyncRound (UserCollectionsResponseInfo reply, Status status) { runSyncRound (std::move (reply), status, true); }

void CollectionCache::runSyncRound (UserCollectionsResponseInfo reply, Status status, bool replyIsFresh)
{
    if (status != Status::success)
    {
        // Nothing changes; the next tick tries again.
        return;
    }

    const bool complete = replyIsComplete (reply);
    std::set<juce::String> listedIds;

    {
        // The pass's own placements are not the user's edits.
        const juce::ScopedValueSetter<int> quiet (silenced, silenced + 1);

        // Holds the local nodes still unmatched; entries leave as the reply is worked through, and
        // what remains at the end is what the service did not list.
        auto localMap = getLocalCollectionsForSync();

        std::deque<juce::ValueTree> queue;
        for (const auto& top : reply.collections)
            queue.push_back (top);

        while (! queue.empty())
        {
            auto cloud = queue.front();
            queue.pop_front();
            // Children join the back of the queue, which gives the parents-first order that the
            // placement below relies on.
            for (const auto& child : cloud)
                queue.push_back (child);

            auto local = makeLocalForCloud (cloud, localMap);
            // Erased after the lookup, which needs the entry. A collection paired by id may be
            // listed under another uniqueId: with 12 in the cloud and 30 locally, this line finds
            // nothing and the next step removes 30. The comparison there spares a different node
            // that happens to hold the key.
            localMap.erase (uniqueIdOf (cloud));
            if (auto listed = localMap.find (uniqueIdOf (local)); listed != localMap.end() && listed->second == local)
                localMap.erase (listed);

            if (local.getProperty (F::id).toString() == CollectionIds::syc)
            {
                if (! containsSystemCollections())
                    attachSystemCollections();
                // The system root gets no handler, but its children from the reply are already
                // queued.
                continue;
            }

            // A reply older than our last hierarchy post would undo moves
            // the service has not applied yet: the local hierarchy wins.
            if (replyIsFresh)
                adoptCloudParent (cloud, local, localMap);

            // Started at once: a parent the service lists comes first and is
            // placed by its handler before its children look for it.
            const auto id = cloud.getProperty (F::id).toString();
            // Recorded even when a handler from an earlier pass is still running, so the loop
            // below does not take the collection for one the service lacks.
            listedIds.insert (id);
            if (activeHandlers.count (id) == 0)
                startHandler (id, local, cloud, complete);
        }

        // What is left exists only locally, for example new collections or deletions. Their
        // handlers get an empty cloud node, and the complete flag tells them whether the reply was
        // whole enough for that absence to mean something.
        for (auto& [uniqueId, node] : localMap)
        {
            CollectionInfo info (node);
            const auto id = info.getId();
            if (id.isEmpty() || id == CollectionIds::mongoRootCollection || id == CollectionIds::syc || info.getUserId() == F::system)
                continue;
            if (CollectionSyncHandler::isRootOrSection (info))
                continue;
            // Deletions wait for a reply that can be trusted to be whole.
            if (! complete && info.getSyncState() == SyncState::Deleted)
                continue;
            if (listedIds.count (id) == 0 && activeHandlers.count (id) == 0)
                startHandler (id, node, CollectionInfo().tree, complete);
        }
    }

    // Sent after each successful reply, whether or not anything moved, and once the placements
    // above are done, so it carries the tree as this pass left it.
    postHierarchy();

    firstRun = false;
    sendChangeMessage();
}

void CollectionCache::postHierarchy()
{
    // Counted before the call, so the answered count cannot overtake it even if the reply comes at
    // once.
    ++hierarchyPostsSent;
    apiClient->updateCollectionHierarchy (collectionsTree,
                                          [this, token = std::weak_ptr<int> (lifetime)] (Status status)
                                          {
        // Failures count as answered too. Otherwise one failed post would leave the two counts
        // apart for good, no later reply would be fresh, and parents from the service would never
        // be adopted again.
        if (! token.expired())
            ++hierarchyPostsAnswered;
        auto& log = VeskLogger::getInstance();
        if (status != Status::success)
            log.logError ("CollectionCache::postHierarchy:", ">> SYNC: CollectionSyncHandler::handleHierarchyChanged: hierarchy change failed");
        else
            log.logInfo ("CollectionCache::postHierarchy:", ">> SYNC: CollectionSyncHandler::handleHierarchyChanged: successfully posted tree");
    });
}

//==============================================================================
bool CollectionCache::stopSyncHandler (const juce::String& collectionId)
{
    const auto found = activeHandlers.find (collectionId);
    if (found == activeHandlers.end())
        return false;

    auto handler = found->second;
    // Keyed by handler id and not by collection, since several stopped handlers of one collection
    // can be waiting at the same time. The entry keeps the handler alive until it reports back.
    retiredHandlers[handler->getHandlerId()] = handler;
    // Removed before the cancel, so the collection is already free for a new handler.
    activeHandlers.erase (found);
    handler->cancel();
    return true;
}

void CollectionCache::cancelAllSyncHandlers()
{
    // Copied first: a handler never reports from inside cancel, but the
    // table must not change under the walk either way.
    auto handlers = activeHandlers;
    // Only cancels; the entries stay in activeHandlers until each handler reports, so the active
    // count can be above zero for a while after a pause or a sign-out.
    for (auto& [id, handler] : handlers)
        handler->cancel();
}

void CollectionCache::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* handler = dynamic_cast<CollectionSyncHandler*> (source);
    if (handler == nullptr)
        return;

    // Releasing the entry may release the last reference while the
    // handler's own notification is still being delivered.
    auto keepAlive = handler->weak_from_this().lock();

    const auto key = handler->getCollectionId();
    // The pointer is compared because a stopped handler may report after a new one has taken its
    // collection's slot; going by key alone would drop the successor.
    if (auto found = activeHandlers.find (key); found != activeHandlers.end() && found->second.get() == handler)
        activeHandlers.erase (found);
    // Has no effect for a handler that was never stopped, as it was not in this table.
    retiredHandlers.erase (handler->getHandlerId());

    // Handlers held back by this one wait for the next pass.
}
