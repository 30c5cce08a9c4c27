/*
 * Serves search results from the local store block by block and completes cloud sounds through the
 * API client before delivery. A page from the store is copied into pendingBlock; if it holds cloud
 * sounds, delivery waits for the client's reply, otherwise the block goes out directly. One block
 * is in progress at a time, tracked by pagePending and then cloudUpdateJob. Replies carry the
 * generation in which they were requested and are ignored once it has changed.
 */
#include "search/LocalSource.h"

#include "core/SoundFields.h"
#include "core/VeskLogger.h"

LocalSource::LocalSource (SearchApiClient* client, LocalSearchStore* store)
    : apiClient (client)
    , database (store)
{
}

LocalSource::~LocalSource()
{
    // Our callbacks hold weak references, so late replies find us gone;
    // only the store's running search has to be told.
    if (database != nullptr && pagePending)
        database->cancelSearch();
    if (apiClient != nullptr && cloudUpdateJob != nullptr)
        apiClient->removeJob (cloudUpdateJob);
}

void LocalSource::getNextBlock (int count, BlockCallback callback)
{
    if (pagePending || (cloudUpdateJob != nullptr && ! cloudUpdateJob->shouldExit()))
        return; // the previous block is still on its way; the caller may ask again later

    // Without a client the caller gets status 2, without a store an empty block with status 0;
    // both end the source.
    if (apiClient == nullptr)
    {
        exhausted = true;
        callback (2, {});
        return;
    }

    if (database == nullptr)
    {
        exhausted = true;
        callback (0, {});
        return;
    }

    const auto gen = getGeneration();
    juce::WeakReference<LocalSource> self (this);

    // Set before the call because the store may reply inside it. Set afterwards, the flag would
    // stay true with no reply left to clear it, and later requests would be turned away.
    pagePending = true;
    const bool accepted = database->getNextBlock (query, count,
                                                  [self, gen, count, callback] (int status, juce::Array<VeskSound> page)
                                                  {
        if (self == nullptr || self->getGeneration() != gen)
            return; // a reply of a search that was cancelled or replaced

        self->pagePending = false;
        self->pageReceived (status, std::move (page), count, callback);
    });

    // The store has already answered a refused request with status 1, so the flag is reset without
    // calling back again.
    if (! accepted)
        pagePending = false;
}

void LocalSource::pageReceived (int status, juce::Array<VeskSound> page, int count, const BlockCallback& callback)
{
    // A failure is passed on without marking the source exhausted, so a later request can still
    // ask the store.
    if (status != 0)
    {
        callback (status, std::move (page));
        return;
    }

    pendingBlock.clearQuick();
    juce::Array<VeskSound> refresh;
    juce::StringArray refreshIds;

    for (auto& sound : page)
    {
        pendingBlock.add (sound);
        auto& added = pendingBlock.getReference (pendingBlock.size() - 1);

        if (added.isCloud())
        {
            refresh.add (added);
            refreshIds.add (added.getId());
        }
        else
        {
            added.setProperty (SoundFields::sourceId, sourceId);
        }
    }

    if (apiClient != nullptr && ! refresh.isEmpty())
    {
        const auto gen = getGeneration();
        juce::WeakReference<LocalSource> self (this);

        cloudUpdateJob = apiClient->updateSounds (refresh,
                                                  [self, gen, refreshIds, count, callback] (juce::Array<VeskSound> updated)
                                                  {
            if (self == nullptr || self->getGeneration() != gen)
                return;
            self->refreshReceived (updated, refreshIds, count, callback);
        });

        if (cloudUpdateJob != nullptr)
            return;
        // No job: the client could not ask; the block goes out as it is.
    }

    deliverPendingBlock (count, callback);
}

// Merges by id and tolerates gaps: sounds missing from the reply go out unchanged. If the local
// record has A=1 and the reply has A=2 and B=3, the result is A=1 and B=3.
void LocalSource::refreshReceived (const juce::Array<VeskSound>& updated, const juce::StringArray& idsSent, int count, const BlockCallback& callback)
{
    for (const auto& fresh : updated)
    {
        const auto id = fresh.getId();
        if (! idsSent.contains (id))
            continue;

        for (auto& pending : pendingBlock)
        {
            if (pending.getId() != id)
                continue;

            // Fill in what the local record lacks; what it has stays.
            for (int i = 0; i < fresh.tree.getNumProperties(); ++i)
            {
                const auto name = fresh.tree.getPropertyName (i);
                if (! pending.tree.hasProperty (name))
                    pending.tree.setProperty (name, fresh.tree.getProperty (name), nullptr);
            }
            break;
        }
    }

    // Cleared before delivery, because the callback may ask for the next block at once and
    // getNextBlock would ignore it while a job is still noted.
    cloudUpdateJob = nullptr;
    deliverPendingBlock (count, callback);
}

void LocalSource::deliverPendingBlock (int count, const BlockCallback& callback)
{
    // With 50 asked for, 30 sounds end the source. Exactly 50 do not, so a further request may
    // deliver an empty block and end it then. The flag is set first, so the callback already sees
    // it.
    if (pendingBlock.size() < count)
        exhausted = true;

    callback (0, pendingBlock);
}

void LocalSource::cancelSearch()
{
    if (apiClient != nullptr && cloudUpdateJob != nullptr)
        apiClient->removeJob (cloudUpdateJob);

    cloudUpdateJob = nullptr;
    pagePending = false;

    // Told even when no page is pending: the store continues a search until it is cancelled, and
    // the next query would otherwise get the old one's later blocks.
    if (database != nullptr)
        database->cancelSearch();

    pendingBlock.clear();
}
