#pragma once

#include "cloud/api/QfnApiClient.h"
#include "core/CollectionInfo.h"
#include "core/UserCollectionsResponseInfo.h"
#include "database/store/CollectionCacheSaver.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <map>
#include <memory>

class CollectionSyncHandler;

// Every collection of the signed-in user, held in memory as one value tree
// ("collections" nodes, CollectionInfo) and kept in step with the store and
// with the service.
//
// The tree that getCollectionsTree hands out is the one every view reads and
// edits (the collections panel, the import panel's chooser, the sync-state
// summary). Its root is "mongoRootCollection"; the root's children are the
// sections ("myc", "stc", and "syc" for the system collections) with the
// user's hierarchy below them. The cache listens to the whole tree: renaming
// or otherwise editing a synced user collection, moving a node under
// another parent or reordering children marks the collection for sync
// ("syncState" 3 NeedsToSync or 4 HierarchyChanged), saves it and starts a
// sync pass. Book-keeping properties ("syncState", "version", "searched",
// "targeted", "expanded", "children" and the member lists) do not count as
// edits.
//
// Sync: every syncPeriodMs (once the main component has started the timer
// after sign-in), after an edit and after a deletion, a pass fetches the
// user's collections from the service, pairs each cloud collection with its
// local node, runs one CollectionSyncHandler per collection and posts the
// local hierarchy back. When a pass has finished the cache sends its change
// message; views then reload from getCollectionsTree.
//
// Deleting: deleteCloudCollection moves a synced collection and all its
// descendants into a flat pending-deletion tree (state 1 Deleted, saved);
// the next pass removes them on the service and then from the store.
//
// Use by the main component: after sign-in startTimer (syncPeriodMs) and
// syncWithCloud(); on sign-out clear(); around a database repair, an import
// into a collection and before quitting pauseSyncing (true / false). The
// quit guard asks CollectionStates::getInstance()->isSyncing(), and the
// status bar listens to CollectionStates.
//
// Ownership: constructed by the main component with its database object
// (as the store) and its API client, both outliving the cache.
// Threads: message thread only; nothing is locked.
class CollectionCache : public juce::ChangeBroadcaster, public juce::Timer, public juce::ValueTree::Listener, public juce::ChangeListener
{
public:
    static constexpr int syncPeriodMs = 30000;

    // Nothing is loaded and the timer does not run yet. apiClient may be
    // null (no sync passes then).
    CollectionCache (CollectionCacheSaver& saver, QfnApiClient* apiClient);
    ~CollectionCache() override;

    //==============================================================================
    // The collections tree (loaded from the store first when it is empty).
    // Views keep the returned node; a later load changes its content in
    // place and the change message tells them.
    CollectionInfo getCollectionsTree();

    // Rebuilds the user's tree, the system collections ("syc") and the
    // pending deletions from the store. Nodes left in an unfinished sync step
    // come back as NeedsToSync; deleted ones go to the pending-deletion tree.
    void loadCollections();

    // Sign-out: stops the timer, cancels the handlers and empties all trees
    // (the next getCollectionsTree loads again).
    void clear();

    // Deletes a synced collection and its descendants locally and leaves the
    // deletion on the service to the next pass.
    void deleteCloudCollection (juce::ValueTree node);

    //==============================================================================
    // Sync passes.

    // Starts a pass, unless the store is not ready, sync is paused or the
    // application is offline.
    void syncWithCloud();
    // Switches syncing off (stops the timer, cancels the handlers) or on
    // (restarts the timer and syncs at once).
    void pauseSyncing (bool pause);
    // The pass itself, given the user-collections reply.
    void startSyncRound (UserCollectionsResponseInfo reply, QFN::APIClient::ResponseStatus status);
    // Retires the running handler of a collection; false when there is none.
    bool stopSyncHandler (const juce::String& collectionId);
    void cancelAllSyncHandlers();

    //==============================================================================
    // Read-only state, for the views and the tests.
    juce::ValueTree getPendingDeletionTree() const { return pendingDeletionTree; }
    juce::ValueTree getSystemCollectionsTree() const { return systemCollectionsTree; }
    bool isSyncPaused() const noexcept { return syncPaused; }
    bool isFirstRun() const noexcept { return firstRun; }
    // A user-collections request of a pass is out.
    bool isPassPending() const noexcept { return passRequestsOut > 0; }
    int getNumActiveHandlers() const noexcept { return (int) activeHandlers.size(); }
    int getNumRetiredHandlers() const noexcept { return (int) retiredHandlers.size(); }
    std::shared_ptr<CollectionSyncHandler> getActiveHandler (const juce::String& collectionId) const;

    //==============================================================================
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree& node) override;

private:
    using CollectionMap = std::map<juce::String, CollectionInfo>;
    using LocalMap = std::map<juce::int64, juce::ValueTree>;

    // Loading.
    void rebuildUserCollections();
    void rebuildSystemCollections();
    void collectDeletedCollections();
    CollectionMap getUserCollectionsByUniqueId();
    CollectionMap getSystemCollectionsByUniqueId();
    void addToPendingDeletion (juce::ValueTree node);
    void attachSystemCollections();
    bool containsSystemCollections() const;

    // Edit reactions.
    void valueTreeHierarchyChanged (juce::ValueTree& node);

    // The pass.
    LocalMap getLocalCollectionsForSync();
    juce::ValueTree makeLocalForCloud (juce::ValueTree cloud, LocalMap& localMap);
    void adoptCloudParent (juce::ValueTree cloud, juce::ValueTree local, LocalMap& localMap);
    void startHandler (const juce::String& key, juce::ValueTree local, juce::ValueTree cloud, bool replyIsComplete);
    void postHierarchy();
    // replyIsFresh: no hierarchy post of ours was in flight or sent since the
    // request, so the service's placements include our latest moves.
    void runSyncRound (UserCollectionsResponseInfo reply, QFN::APIClient::ResponseStatus status, bool replyIsFresh);

    static juce::String signedInUserId();

    juce::ValueTree collectionsTree { "collections" };
    juce::ValueTree systemCollectionsTree { "collections" };
    juce::ValueTree pendingDeletionTree { "collections" };
    CollectionCacheSaver* saver;
    QfnApiClient* apiClient;
    juce::String lastRemovedChildId;
    bool firstRun = true;
    int passRequestsOut = 0; // user-collections requests not answered yet
    bool syncPaused = false;
    // Above 0 while the cache itself rewrites the tree (a load, a deletion,
    // the synchronous part of a pass): those writes are not the user's edits.
    int silenced = 0;
    bool listeningToTree = false;
    std::map<juce::String, std::shared_ptr<CollectionSyncHandler>> activeHandlers;
    std::map<juce::String, std::shared_ptr<CollectionSyncHandler>> retiredHandlers;
    int hierarchyPostsSent = 0;
    int hierarchyPostsAnswered = 0;
    // Replies that arrive after the cache has gone are dropped.
    std::shared_ptr<int> lifetime = std::make_shared<int> (0);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionCache)
};

// Depth first, the node itself before its children: the first node whose
// property, as text, equals value; an invalid tree when none does.
juce::ValueTree findDescendantWithProperty (const juce::ValueTree& tree, const juce::Identifier& property, const juce::String& value);
