/*
 * Reduces the "syncState" values of single collections to one status code and broadcasts it with
 * its text. The cache's change message leads changeListenerCallback to the tree to listen to; from
 * then on valueTreePropertyChanged records a state, recomputes the status and sends it. The result
 * depends on the previous status as well as on the recorded states, so computeStatus has to run
 * once per recorded change. The instance pointer and its deleted flag are guarded by a mutex, the
 * other members are not.
 */
#include "collections/sync/CollectionStates.h"

#include "collections/sync/CollectionCache.h"
#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"

#include <mutex>

namespace F = CollectionInfoFields;

namespace
{
constexpr int syncedState = 11;
constexpr int failedState = 12;

std::mutex instanceLock;
CollectionStates* sharedInstance = nullptr;
bool sharedInstanceDeleted = false;
} // namespace

CollectionStates::CollectionStates() = default;

CollectionStates::~CollectionStates()
{
    if (watchedTree.isValid())
        watchedTree.removeListener (this);

    const std::lock_guard<std::mutex> guard (instanceLock);
    if (sharedInstance == this)
    {
        sharedInstance = nullptr;
        // Keeps getInstance from building a second instance for callers that come after shutdown.
        sharedInstanceDeleted = true;
    }
}

CollectionStates* CollectionStates::getInstance()
{
    const std::lock_guard<std::mutex> guard (instanceLock);
    if (sharedInstance == nullptr && ! sharedInstanceDeleted)
        sharedInstance = new CollectionStates();
    return sharedInstance;
}

bool CollectionStates::isSyncing() const
{
    for (const auto& [id, state] : states)
        if (state < syncedState)
            return true;
    return false;
}

void CollectionStates::setCache (CollectionCache* newCache) { cache = newCache; }

void CollectionStates::forgetCache (CollectionCache* oldCache)
{
    // A cache that has already been replaced by another must not clear its successor.
    if (cache != oldCache)
        return;
    cache = nullptr;
    if (watchedTree.isValid())
        watchedTree.removeListener (this);
    watchedTree = {};
}

void CollectionStates::tryAgain()
{
    states.clear();
    if (cache != nullptr)
        cache->syncWithCloud();
}

void CollectionStates::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (cache == nullptr || source != cache)
        return;

    auto tree = cache->getCollectionsTree().tree;
    // ValueTree equality means the same underlying node, not equal contents, so repeated messages
    // about one tree leave the listener as it is.
    if (tree == watchedTree)
        return;

    if (watchedTree.isValid())
        watchedTree.removeListener (this);
    watchedTree = tree;
    watchedTree.addListener (this);
}

void CollectionStates::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (property != F::syncState)
        return;
    const auto id = node.getProperty (F::id).toString();
    if (id == CollectionIds::mongoRootCollection)
        return;

    states[id.toStdString()] = (int) node.getProperty (F::syncState);

    status = computeStatus();
    sendStatus (static_cast<StatusMessage::Type> (status), getStatusText (status));
}

int CollectionStates::countSyncing() const
{
    int count = 0;
    for (const auto& [id, state] : states)
        if (state <= 10)
            ++count;
    return count;
}

int CollectionStates::computeStatus() const
{
    for (const auto& [id, state] : states)
        if (state == failedState)
            return error;
    if (isSyncing())
        return syncing;
    // Finished lasts for one message: when the last state goes from 10 to 11 the status moves from
    // syncing to finished, and a further change to 11 gives idle.
    if (status == syncing)
        return finished;
    return idle;
}

juce::String CollectionStates::getStatusText (int code) const
{
    switch (code)
    {
        case error:
            return "Error: Sync Error...";
        case finished:
            return "Finished: Finished Syncing...";
        case syncing:
            return "Syncing: " + juce::String (countSyncing()) + " collections...";
        default:
            return "Idle: Nothing to sync...";
    }
}
