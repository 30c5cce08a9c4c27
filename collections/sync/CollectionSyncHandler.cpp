/*
 * Brings one local collection into agreement with the service's copy by working through a queue of
 * steps. The constructor plans the queue; start runs it, and a step that needs a request leaves
 * the loop until its reply calls runNextAction again. A failed step is put back at the front, and
 * a reply with an unexpected version leads to a new plan; both spend the same retry budget. The
 * action numbers double as the sync states written to the local node. The handler must be owned by
 * a shared_ptr before start, because the request steps call shared_from_this, and it sends at most
 * one change message in its life.
 */
#include "collections/sync/CollectionSyncHandler.h"

#include "collections/sync/PermissionsManager.h"
#include "collections/sync/SyncRecords.h"
#include "collections/sync/SyncTreeEdits.h"
#include "core/CollectionInfoFields.h"
#include "core/ValueTreeJson.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"

namespace F = CollectionInfoFields;
using Status = QFN::APIClient::ResponseStatus;

namespace
{
const juce::String logPrefix { "CollectionSyncHandler::handleSyncFailed" };

bool isUserCollection (const CollectionInfo& local) { return local.getSource() == SourceIds::localDatabaseSource; }

// Strict: a node is not its own descendant, and a node without a parent gives false.
bool isDescendantOf (const juce::ValueTree& node, const juce::ValueTree& ancestor)
{
    for (auto current = node.getParent(); current.isValid(); current = current.getParent())
        if (current == ancestor)
            return true;
    return false;
}
} // namespace

juce::String syncStateName (int state)
{
    // The position in the table is the state's number, so 11 gives "Synced" and 12 "Failed". A
    // state added to the enum needs its name at the same place here; numbers outside the table
    // give an empty string.
    static const char* const names[] = { "NewCollection",     "Deleted",       "NewFromCloud",    "NeedsToSync",     "HierarchyChanged",
                                         "PermissionChanged", "SaveCloudInfo", "UploadLocalInfo", "DownloadFromApi", "UploadToApi",
                                         "BumpVersion",       "Synced",        "Failed" };
    return state >= 0 && state < (int) std::size (names) ? juce::String (names[state]) : juce::String();
}

//==============================================================================
CollectionSyncHandler::CollectionSyncHandler (juce::ValueTree::Listener* excluded, CollectionCacheSaver* store, QfnApiClient* client, CollectionInfo local,
                                              CollectionInfo cloud, CollectionInfo root, bool listIsComplete)
    : saver (store)
    , apiClient (client)
    , localInfo (local)
    , cloudInfo (cloud)
    , rootInfo (root)
    , listenerToExclude (excluded)
    , handlerId (juce::Uuid().toDashedString().removeCharacters ("-"))
    , cloudListIsComplete (listIsComplete)
{
    actions = buildActionQueue (localInfo, cloudInfo, cloudListIsComplete);
}

CollectionSyncHandler::~CollectionSyncHandler()
{
    // By the time the destructor runs the weak pointer has expired, so the report that cancel
    // posts finds no handler and sends nothing.
    if (state == Running)
        cancel();
}

juce::String CollectionSyncHandler::getCollectionId() const
{
    // A collection that is new from the cloud may have no local id until mergeCloudInfo copies it,
    // so the cloud's id stands in.
    if (localInfo.getId().isNotEmpty())
        return localInfo.getId();
    return cloudInfo.getId();
}

bool CollectionSyncHandler::hasRunningRequests() const { return ! jobs.isEmpty(); }

bool CollectionSyncHandler::wasConfirmedByService (const CollectionInfo& local) { return local.getVersion() > 0; }

// Exempts the fixed top-level nodes, headings and direct children of the root from the rule in
// buildActionQueue that deletes a collection because the service does not list it.
bool CollectionSyncHandler::isRootOrSection (const CollectionInfo& local)
{
    const auto id = local.getId();
    if (id == CollectionIds::mongoRootCollection || id == CollectionIds::myc || id == CollectionIds::stc || id == CollectionIds::syc)
        return true;
    if (local.isHeading())
        return true;
    const auto parent = local.tree.getParent();
    return parent.isValid() && parent.getProperty (F::id).toString() == CollectionIds::mongoRootCollection;
}

//==============================================================================
juce::Array<int> CollectionSyncHandler::buildActionQueue (const CollectionInfo& local, const CollectionInfo& cloud, bool cloudListIsComplete)
{
    const auto localState = local.getSyncState();

    // With equal versions there is nothing to exchange, and the single step leads straight to
    // finish without a request. Any difference, in either direction, goes on to a full plan.
    if (localState == Synced && cloud.isValid() && cloud.getVersion() == local.getVersion())
        return { Synced };

    // A pending deletion wins over whatever the service holds, even a newer version.
    // removeCollection decides later whether a request is needed.
    if (localState == Deleted)
        return { Deleted };

    // A collection the service does not list is deleted locally only when
    // the service had it before and the reply can be trusted to be whole;
    // otherwise it is uploaded as new.
    if (! cloud.isValid() && localState != NewCollection && wasConfirmedByService (local) && ! isRootOrSection (local) && cloudListIsComplete)
        return { Deleted };

    juce::Array<int> queue;
    if (localState == NewFromCloud)
    {
        // Comes first so that the node has its place in the tree before the later steps fill it.
        queue.add (NewFromCloud);
        const auto source = local.getSource();
        if (source != SourceIds::col && source != SourceIds::localDatabaseSource)
        {
            queue.addArray ({ SaveCloudInfo, BumpVersion });
            return queue;
        }
        // A local side that is not valid yet has nothing to upload, so its plan only downloads. A
        // valid one falls through and gets the general plan after NewFromCloud.
        if (! local.isValid() && cloud.isValid())
        {
            queue.addArray ({ SaveCloudInfo, DownloadFromApi, BumpVersion });
            return queue;
        }
    }

    const bool user = isUserCollection (local);
    const auto access = local.getAccess();

    // Example for a user collection with Editor access: local version 3 and cloud version 5 give
    // NeedsToSync, SaveCloudInfo, DownloadFromApi, UploadToApi, BumpVersion. With both at 3 there
    // is no download, and only Admin access or higher adds UploadLocalInfo and PermissionChanged.
    // When the cloud is newer, its name and description replace the local ones.
    queue.add (NeedsToSync);
    if (local.getVersion() < cloud.getVersion())
    {
        queue.add (SaveCloudInfo);
        if (user)
            queue.add (DownloadFromApi);
    }
    else if (user && access >= CollectionInfoFields::Admin)
    {
        queue.addArray ({ UploadLocalInfo, PermissionChanged });
    }

    if (user && access >= CollectionInfoFields::Editor)
        queue.add (UploadToApi);
    // Must stay last: a run that stops during the download leaves the local version behind the
    // cloud's, so the next plan downloads again.
    queue.add (BumpVersion);
    return queue;
}

CollectionInfo CollectionSyncHandler::mergeCloudInfo (const CollectionInfo& cloud, CollectionInfo local, bool withVersion, juce::ValueTree::Listener* excluded)
{
    using SyncTreeEdits::set;
    // A ValueTree copy refers to the same node, so these edits reach the caller's collection
    // although it was passed by value.
    auto node = local.tree;
    const auto& c = cloud.tree;

    set (node, F::name, c.getProperty (F::name).toString(), excluded);
    set (node, F::description, c.getProperty (F::description).toString(), excluded);

    // The ids are written only while the local side is not valid; an existing collection keeps its
    // own.
    if (! local.isValid())
    {
        set (node, F::id, cloud.getId(), excluded);
        set (node, F::userLibId, cloud.getId(), excluded);
        set (node, F::uniqueId, cloud.getUniqueId(), excluded);
    }

    set (node, F::isHeading, cloud.isHeading(), excluded);
    set (node, F::isShared, cloud.isShared(), excluded);

    // Once local, a collection stays local whatever source the cloud reports, and the cloud's
    // "col" source is stored as the local database source. isUserCollection relies on this to
    // allow sounds to be exchanged.
    const bool localSource = local.getSource() == SourceIds::localDatabaseSource || cloud.getSource() == SourceIds::col;
    set (node, F::source, localSource ? SourceIds::localDatabaseSource : cloud.getSource(), excluded);

    set (node, F::access, cloud.getAccess(), excluded);
    set (node, F::url, cloud.getUrl(), excluded);
    set (node, F::imageUrl, cloud.getImageUrl(), excluded);
    set (node, F::iconUrl, cloud.getIconUrl(), excluded);
    set (node, F::iconColor, cloud.getIconColor(), excluded);

    // Only BumpVersion asks for the version. SaveCloudInfo leaves it alone, so that the node still
    // counts as older while its history is being downloaded.
    if (withVersion)
        set (node, F::version, cloud.getVersion(), excluded);

    return local;
}

//==============================================================================
void CollectionSyncHandler::start()
{
    // For the system user nothing runs and no change message follows, so a caller must not wait
    // for one.
    if (localInfo.getUserId() == F::system)
        return;
    state = Running;
    runNextAction();
}

void CollectionSyncHandler::cancel()
{
    // A change that may have reached the service moves its version on: the
    // local version counts it, so that the next pass does not read our own
    // change as someone else's newer one and overwrite the edit that
    // cancelled us with the service's copy.
    // Only for a collection the service has: a first upload in flight must
    // not make a new collection look confirmed.
    if (cloudInfo.isValid() && ! jobs.isEmpty() && (requestAction == UploadLocalInfo || requestAction == PermissionChanged || requestAction == UploadToApi))
    {
        // With a local version of 5 this stores 6. If the service applied the change and lists 6,
        // the next plan no longer finds the local side older and leaves out SaveCloudInfo.
        SyncTreeEdits::set (localInfo.tree, F::version, localInfo.getVersion() + 1, listenerToExclude);
        save();
    }

    // The client drops the replies of removed requests, queued or running.
    if (apiClient != nullptr)
        for (auto* job : jobs)
            apiClient->removeJob (job);
    jobs.clear();

    // Remembered before the state is overwritten, so that a second cancel does not ask for the
    // report again.
    const bool wasCancelled = state == Cancelled;
    state = Cancelled;
    actions.clear();

    if (! wasCancelled)
        reportWhenIdle();
}

void CollectionSyncHandler::save()
{
    if (saver != nullptr)
        saver->saveCollection (localInfo);
}

void CollectionSyncHandler::setLocalState (int newState) { SyncTreeEdits::set (localInfo.tree, F::syncState, newState, listenerToExclude); }

void CollectionSyncHandler::runNextAction()
{
    // Local steps run one after another in this loop; a request step returns out of it, and its
    // reply enters again. The state is tested before each step, so a run that was cancelled or has
    // ended takes no further one.
    while (state == Running && ! actions.isEmpty())
    {
        const auto action = actions.removeAndReturn (0);

        // A collection removed only here leaves the tree first, so that the
        // sync summary never records it as still to sync.
        if (action == Deleted && ! cloudInfo.isValid() && isDescendantOf (localInfo.tree, rootInfo.tree))
            SyncTreeEdits::detach (localInfo.tree);

        // Stored and saved before the step runs, so the saved collection shows how far the sync
        // got. One saved as Deleted, for example, is planned as a deletion again by
        // buildActionQueue.
        setLocalState (action);
        save();

        switch (action)
        {
            case Deleted:
                return removeCollection();
            case NewFromCloud:
                insertFromCloud();
                break;
            case NeedsToSync:
            case HierarchyChanged:
                // Without a token the next history request starts from the beginning, not from
                // where an earlier download stopped.
                continuationToken.clear();
                if (saver != nullptr)
                    saver->resetSyncBatch (localInfo.getId());
                break;
            case SaveCloudInfo:
                mergeCloudInfo (cloudInfo, localInfo, false, listenerToExclude);
                save();
                break;
            case BumpVersion:
                // cloudInfo has been replaced or updated by the replies of this run, so the local
                // node takes the version after our own changes, not the one the plan was built
                // from. Synced is then queued so that the loop ends through finish.
                mergeCloudInfo (cloudInfo, localInfo, true, listenerToExclude);
                setLocalState (Synced);
                save();
                actions.add (Synced);
                break;
            case Synced:
                return finish();
            case Failed:
                return handleSyncFailed (Failed);
            default:
                return perform (action);
        }
    }
}

void CollectionSyncHandler::finish()
{
    // Set before the report because the message is synchronous: a listener that looks at the
    // handler already sees it finished.
    state = Finished;
    report();
}

void CollectionSyncHandler::report()
{
    if (reported)
        return;
    // Set before sending, so that a listener that calls back into the handler cannot cause a
    // second message.
    reported = true;
    // The cache may drop its last reference while this runs.
    auto keepAlive = weak_from_this().lock();
    sendSynchronousChangeMessage();
}

void CollectionSyncHandler::reportWhenIdle()
{
    // While requests are still tracked the report waits; takeReply comes back here for a cancelled
    // handler after removing its job.
    if (! jobs.isEmpty() || reportPosted || reported)
        return;
    reportPosted = true;

    // Never from inside cancel: the cache may be walking its handler tables.
    std::weak_ptr<CollectionSyncHandler> weak = weak_from_this();
    // The message holds only a weak reference, so it does not prolong the handler's life and does
    // nothing if the handler is gone by then.
    juce::MessageManager::callAsync (
        [weak]
        {
        if (auto self = weak.lock())
            self->report();
    });
}

// requestAction keeps the kind of the latest request. cancel reads it to tell whether a change may
// already have reached the service.
void CollectionSyncHandler::track (ApiRequestJob* job, int action)
{
    if (job != nullptr)
    {
        jobs.addIfNotAlreadyThere (job);
        requestAction = action;
    }
}

// Each request's reply calls this first and must do nothing more when it returns false. The job is
// removed before the state is tested, so that reportWhenIdle no longer counts it as running.
bool CollectionSyncHandler::takeReply (ApiRequestJob* job)
{
    jobs.removeAllInstancesOf (job);
    if (state == Cancelled)
    {
        reportWhenIdle();
        return false;
    }
    return true;
}

//==============================================================================
// Requests. Each reply closure holds the handler and the slot of its job.

namespace
{
// The reply closure has to exist before the client returns the job, so it cannot capture the
// pointer itself. It shares this slot instead, which is filled in when the call returns.
struct JobSlot
{
    ApiRequestJob* job = nullptr;
};
} // namespace

void CollectionSyncHandler::perform (int action)
{
    // Captured by the reply closures, this reference keeps the handler alive while a request is
    // out. It throws if no shared_ptr owns the handler.
    auto self = shared_from_this();
    auto slot = std::make_shared<JobSlot>();

    // Without a client every retry fails at once, so the budget is used up within this call and
    // the run gives up.
    if (apiClient == nullptr)
        return handleSyncFailed (action);

    switch (action)
    {
        case PermissionChanged:
            slot->job = apiClient->shareCollection (SyncRecords::makeShareInfo (localInfo),
                                                    [self, slot] (CollectionInfo returned, ShareInfo share, Status status)
                                                    {
                if (! self->takeReply (slot->job))
                    return;
                // The sharing details are applied only to an accepted reply. After a failure or a
                // version jump the run has already gone another way and they are dropped.
                if (self->acceptChangeReply (PermissionChanged, returned, status))
                {
                    PermissionsManager::applyShareInfo (self->localInfo, share, self->listenerToExclude);
                    self->save();
                    self->runNextAction();
                }
            });
            break;
        case UploadLocalInfo:
            slot->job = apiClient->manageCollection (localInfo,
                                                     [self, slot] (CollectionInfo returned, Status status)
                                                     {
                if (self->takeReply (slot->job) && self->acceptChangeReply (UploadLocalInfo, returned, status))
                    self->runNextAction();
            });
            break;
        case DownloadFromApi:
            return downloadHistory();
        case UploadToApi:
            return uploadSounds();
        default:
            return runNextAction();
    }

    track (slot->job, action);
}

// Returning false means that a retry, a new plan or the end of the run has already been set going
// from here, so the caller must not call runNextAction as well.
bool CollectionSyncHandler::acceptChangeReply (int action, const CollectionInfo& returned, QFN::APIClient::ResponseStatus status)
{
    if (status != Status::success)
    {
        handleSyncFailed (action);
        return false;
    }

    const auto knownVersion = cloudInfo.getVersion();
    // Replaced before the version test because replan builds its queue from it. With 5 known, a
    // returned 6 is our own change; a returned 7 includes someone else's and starts a new plan.
    cloudInfo = returned;
    if (knownVersion + 1 < returned.getVersion())
    {
        replan();
        return false;
    }

    // Our own change, at most one above what we knew: the local node is at
    // that version now. Left behind, an interrupted handler would leave the
    // node looking older than the service for no one else's change.
    SyncTreeEdits::set (localInfo.tree, F::version, returned.getVersion(), listenerToExclude);
    mergeCloudInfo (returned, localInfo, false, listenerToExclude);
    save();
    return true;
}

void CollectionSyncHandler::replan()
{
    // A version jump means that someone else changed the collection: plan
    // again from what the service now holds. Planning again spends the
    // retry budget like a failure, so that it cannot go on for ever.
    if (--retriesLeft <= 0)
    {
        retriesLeft = 0;
        VeskLogger::getInstance().logError (logPrefix, "Syncing failed: the collection kept changing on the service");
        setLocalState (Failed);
        save();
        actions.clear();
        state = GaveUp;
        report();
        return;
    }

    // The new queue replaces whatever was left of the old one. As the local version has not been
    // raised yet, it is below the returned one and the plan takes the cloud's information first.
    actions = buildActionQueue (localInfo, cloudInfo, cloudListIsComplete);
    runNextAction();
}

void CollectionSyncHandler::insertFromCloud()
{
    // A node without "uniqueId" (the reply's own top, the cache's root)
    // never matches.
    const auto cloudParent = cloudInfo.tree.getParent();
    const bool parentHasUniqueId = cloudParent.hasProperty (F::uniqueId);
    const auto parentUniqueId = (juce::int64) cloudParent.getProperty (F::uniqueId, (juce::int64) -1);

    // Searches depth first, testing a node before its children, and returns the first match. The
    // std::function captures itself by reference in order to recurse, so it must not outlive this
    // call.
    std::function<juce::ValueTree (const juce::ValueTree&)> find = [&] (const juce::ValueTree& node) -> juce::ValueTree
    {
        if (node.hasProperty (F::uniqueId) && (juce::int64) node.getProperty (F::uniqueId) == parentUniqueId)
            return node;
        for (const auto& child : node)
            if (auto found = find (child); found.isValid())
                return found;
        return {};
    };

    if (auto parent = parentHasUniqueId ? find (rootInfo.tree) : juce::ValueTree(); parent.isValid())
    {
        const auto childUniqueIds = getStringArrayProperty (parent, F::childUniqueIds);
        if (! childUniqueIds.contains (juce::String (localInfo.getUniqueId())))
            SyncTreeEdits::appendUnder (parent, localInfo.tree, listenerToExclude);
        CollectionInfo parentInfo (parent);
        if (saver != nullptr)
            saver->saveCollection (parentInfo);
        return;
    }

    // A collection whose parent is not found in the local tree is placed directly under the root.
    SyncTreeEdits::appendUnder (rootInfo.tree, localInfo.tree, listenerToExclude);
}

void CollectionSyncHandler::removeCollection()
{
    // The service has no such collection, so there is nothing to ask for and the local copy goes
    // at once.
    if (! cloudInfo.isValid())
    {
        SyncTreeEdits::detach (localInfo.tree);
        if (saver != nullptr)
            saver->deleteCollection (localInfo);
        return finish();
    }

    // The node stays where it is (the pending deletions) until the service
    // confirms: a failed request leaves it to be tried again.
    auto self = shared_from_this();
    auto slot = std::make_shared<JobSlot>();
    auto onReply = [self, slot] (Status status)
    {
        if (! self->takeReply (slot->job))
            return;
        // The deletion goes back to the front of the queue. When the budget is spent the node
        // keeps the state Deleted, so that a later pass plans it again.
        if (status != Status::success)
            return self->handleSyncFailed (Deleted);

        SyncTreeEdits::detach (self->localInfo.tree);
        if (self->saver != nullptr)
            self->saver->deleteCollection (self->localInfo);
        self->finish();
    };

    if (apiClient == nullptr)
        return handleSyncFailed (Deleted);

    // Someone who is not the owner only leaves a shared collection; in the other cases the
    // collection itself is deleted. The cloud's access decides, not the local copy's.
    if (cloudInfo.isShared() && cloudInfo.getAccess() != CollectionInfoFields::Owner)
        slot->job = apiClient->unsubscribe (localInfo, onReply);
    else
        slot->job = apiClient->deleteCollection (localInfo, onReply);
    track (slot->job, Deleted);
}

void CollectionSyncHandler::downloadHistory()
{
    auto self = shared_from_this();
    auto slot = std::make_shared<JobSlot>();
    // Requests one page of the history; the reply asks for the next one by calling this method
    // again. The client is not tested here because perform has done so before the first page.
    slot->job = apiClient->getCollectionHistory (localInfo, continuationToken,
                                                 [self, slot] (CollectionInfo returned, juce::Array<VeskSound> sounds, juce::StringArray removed,
                                                               juce::String nextToken, Status status)
                                                 {
        if (! self->takeReply (slot->job))
            return;
        // The token is left as it is, so the retry asks for the same page again and does not
        // repeat the pages already stored.
        if (status != Status::success)
            return self->handleSyncFailed (DownloadFromApi);

        // Each page brings the collection's current information, so BumpVersion later stores the
        // version of the last page.
        self->cloudInfo = returned;
        if (self->saver != nullptr)
        {
            if (! sounds.isEmpty())
                self->saver->addOrUpdateSounds (self->localInfo, sounds, true);
            if (! removed.isEmpty())
                self->saver->removeSoundsFromCollection (self->localInfo, removed);
        }

        self->continuationToken = nextToken;
        // A page without additions or removals ends the download even if it carries a token, so
        // empty pages cannot keep it going.
        if (nextToken.isNotEmpty() && (! sounds.isEmpty() || ! removed.isEmpty()))
            return self->downloadHistory();

        self->continuationToken.clear();
        self->runNextAction();
    });
    track (slot->job, DownloadFromApi);
}

void CollectionSyncHandler::uploadSounds()
{
    // Without a store there are no sounds to read, so the step is skipped and does not count as a
    // failure.
    if (saver == nullptr)
        return runNextAction();

    auto self = shared_from_this();
    saver->getNextBatchOfSoundsToSync (localInfo.getId(),
                                       [self] (juce::Array<VeskSound> batch, bool lastBatch) { self->onSoundBatch (std::move (batch), lastBatch); });
}

void CollectionSyncHandler::onSoundBatch (juce::Array<VeskSound> batch, bool lastBatch)
{
    // The wait for a batch is not a tracked job, so cancel cannot withdraw it. The handler may
    // have been cancelled meanwhile, and nothing may be sent then.
    if (state != Running)
        return reportWhenIdle();
    if (batch.isEmpty())
        return runNextAction();

    juce::Array<juce::ValueTree> members;
    for (const auto& sound : batch)
        members.add (SyncRecords::makeMemberRecord (localInfo, sound));

    auto self = shared_from_this();
    auto slot = std::make_shared<JobSlot>();
    // The closure keeps its own copy of the batch, so that exactly the sounds that were sent are
    // marked as synced when the reply arrives.
    slot->job = apiClient->modifyCollectionMembers (localInfo, members,
                                                    [self, slot, batch, lastBatch] (juce::int64 version, Status status)
                                                    {
        if (! self->takeReply (slot->job))
            return;
        if (status != Status::success)
        {
            // Reset before handleSyncFailed, because that call may start the retry at once and ask
            // the store for a batch.
            if (self->saver != nullptr)
                self->saver->resetSyncBatch (self->localInfo.getId());
            return self->handleSyncFailed (UploadToApi);
        }

        // The service applied the batch either way: it is synced.
        if (self->saver != nullptr)
            self->saver->updateMetadataSyncState (batch, self->localInfo, 1, true);

        const auto knownVersion = self->cloudInfo.getVersion();
        // The next batch is compared with this version: if 5 was known and this reply says 6, the
        // next one may say 7 without counting as a foreign change.
        SyncTreeEdits::set (self->cloudInfo.tree, F::version, version, nullptr);

        if (knownVersion + 1 < version)
        {
            // Someone else changed the collection meanwhile: take the new
            // version, fetch their changes, then go on uploading.
            self->setLocalState (NeedsToSync);
            self->save();
            self->continuationToken.clear();
            if (self->saver != nullptr)
                self->saver->resetSyncBatch (self->localInfo.getId());
            return self->replan();
        }

        // Written only after the test for a jump. With 6 known and 8 returned, the local version
        // has to stay at 6, or the new plan would not see the cloud as newer and would leave out
        // the download.
        SyncTreeEdits::set (self->localInfo.tree, F::version, version, self->listenerToExclude);
        self->save();
        // Further batches are sent within the same step; the queue moves on only after the last
        // one.
        if (! lastBatch)
            return self->uploadSounds();
        self->runNextAction();
    });
    track (slot->job, UploadToApi);
}

//==============================================================================
void CollectionSyncHandler::handleSyncFailed (int action)
{
    if (state == Cancelled)
        return reportWhenIdle();
    if (state != Running)
        return;

    auto& log = VeskLogger::getInstance();
    log.logError (logPrefix, "Syncing failed: " + syncStateName (action));

    if (--retriesLeft > 0)
    {
        // Back at the front, so the steps after it keep their order. With 3 left in the budget,
        // the first two failures retry and the third gives up; a new plan made by replan uses up
        // one of them too.
        actions.insert (0, action);
        return runNextAction();
    }

    retriesLeft = 0;
    if (localInfo.isValid())
    {
        // A deletion the service has not confirmed stays pending.
        setLocalState (action == Deleted ? (int) Deleted : (int) Failed);
        save();
    }
    else
    {
        log.logWarning (logPrefix, "Sync Failed: likely due to invalid collection in history...");
    }

    actions.clear();
    state = GaveUp;
    // A collection that is still not valid here ends without a change message; the state and the
    // log alone show it.
    if (localInfo.isValid())
        report();
}
