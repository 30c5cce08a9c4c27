#pragma once

#include "cloud/api/QfnApiClient.h"
#include "core/CollectionInfo.h"
#include "database/store/CollectionCacheSaver.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <memory>

// Brings one collection in line with the service during one sync pass.
//
// Made by the collection cache from the collection's local node (in the
// cache's tree), the collection as the service listed it (an empty node when
// the service did not list it) and the cache's root. The constructor plans a
// queue of steps (SyncState values); start runs them one at a time. Every
// step is first written into the local node's "syncState" and saved, which
// is how the sync summary and the rows follow the progress. A step that
// talks to the service sends one request and continues in its reply.
//
// Reporting: the handler sends a synchronous change message when it has
// finished, given up (five failures in all) or, once cancelled, as soon as
// none of its requests is in flight (posted, never from inside cancel). A
// cancelled handler applies nothing more: late replies are only counted.
//
// Ownership: held by std::shared_ptr in the cache; each request's callback
// holds a reference, so the handler outlives its requests.
// Threads: message thread only.
class CollectionSyncHandler : public juce::ChangeBroadcaster, public std::enable_shared_from_this<CollectionSyncHandler>
{
public:
    // Node states and steps. The numbers are stored with the collections.
    enum SyncState : int
    {
        NewCollection = 0,
        Deleted = 1,
        NewFromCloud = 2,
        NeedsToSync = 3,
        HierarchyChanged = 4,
        PermissionChanged = 5,
        SaveCloudInfo = 6,
        UploadLocalInfo = 7,
        DownloadFromApi = 8,
        UploadToApi = 9,
        BumpVersion = 10,
        Synced = 11,
        Failed = 12
    };

    enum State : int
    {
        Running = 0,
        Finished = 1,
        GaveUp = 2,
        Cancelled = 3
    };

    static constexpr int retryBudget = 5;

    // cloudListIsComplete false: the service's reply was empty or lacked
    // its sections, so a collection missing from it is not deleted locally.
    CollectionSyncHandler (juce::ValueTree::Listener* listenerToExclude, CollectionCacheSaver* saver, QfnApiClient* apiClient, CollectionInfo localInfo,
                           CollectionInfo cloudInfo, CollectionInfo rootInfo, bool cloudListIsComplete = true);
    ~CollectionSyncHandler() override;

    void start();
    void cancel();

    juce::String getCollectionId() const;
    const juce::String& getHandlerId() const noexcept { return handlerId; }
    State getState() const noexcept { return state; }
    bool hasRunningRequests() const;
    int getRetriesLeft() const noexcept { return retriesLeft; }
    // The steps still queued, front first.
    const juce::Array<int>& getActions() const noexcept { return actions; }
    CollectionInfo getLocalInfo() const { return localInfo; }
    CollectionInfo getCloudInfo() const { return cloudInfo; }

    // The step queue for a local and a cloud node.
    static juce::Array<int> buildActionQueue (const CollectionInfo& local, const CollectionInfo& cloud, bool cloudListIsComplete = true);

    // Writes the cloud values into the local node (name, description, and
    // when the local node has no id yet its id and uniqueId; heading,
    // shared, source, access, urls, colour; the version when asked), each
    // write leaving out the excluded listener.
    static CollectionInfo mergeCloudInfo (const CollectionInfo& cloud, CollectionInfo local, bool withVersion, juce::ValueTree::Listener* excluded);

    // Whether the service confirmed this collection before: it carries a
    // version the service gave it. Only such a collection is deleted
    // locally when the service no longer lists it.
    static bool wasConfirmedByService (const CollectionInfo& local);
    // The root, the sections under it and headings: never deleted because
    // a reply lacks them.
    static bool isRootOrSection (const CollectionInfo& local);

private:
    void runNextAction();
    void perform (int action);
    void insertFromCloud();
    void removeCollection();
    void downloadHistory();
    void uploadSounds();
    void onSoundBatch (juce::Array<VeskSound> batch, bool lastBatch);
    void replan();
    // A share or manage reply: false when it failed or showed someone
    // else's change (then the failure rules or a new plan took over);
    // otherwise the returned collection is merged and saved.
    bool acceptChangeReply (int action, const CollectionInfo& returned, QFN::APIClient::ResponseStatus status);
    void finish();
    void report();
    void reportWhenIdle();
    void handleSyncFailed (int action);
    void save();
    void setLocalState (int newState);

    // The reply closures: the handler stays alive until they ran; each
    // takes its job off the list first. False when the handler must not
    // apply the reply (it was cancelled, or the job was not its own).
    bool takeReply (ApiRequestJob* job);
    void track (ApiRequestJob* job, int action);

    juce::Array<ApiRequestJob*> jobs;
    CollectionCacheSaver* saver;
    QfnApiClient* apiClient;
    CollectionInfo localInfo;
    CollectionInfo cloudInfo;
    CollectionInfo rootInfo;
    juce::Array<int> actions;
    juce::ValueTree::Listener* listenerToExclude;
    State state = Running;
    juce::String continuationToken;
    int retriesLeft = retryBudget;
    juce::String handlerId;
    bool cloudListIsComplete;
    bool reportPosted = false;
    bool reported = false;
    int requestAction = -1; // the step of the request in flight

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollectionSyncHandler)
};

// The name of a state ("NewCollection" … "Failed"); empty for other values.
juce::String syncStateName (int state);
