/*
 * Runs one search over the added sources and merges their blocks into a single list without
 * repeated ids. search() resets the state and hands out the narrowed queries; getNextBlock() then
 * asks the enabled sources, and their replies come back through blockReceived(), which drops those
 * with an outdated request hash, appends the new sounds and tells the listeners. The rows live
 * twice: in `results`, shared with the updater's thread under its lock, and in `delivered`, which
 * feeds the listeners. A row has the same index in both, so code that adds to or clears one must
 * do the same to the other.
 */
#include "search/VeskSearchManager.h"

#include "core/SoundFields.h"
#include "core/VeskLogger.h"

#include <algorithm>

namespace
{
const juce::String blockPrefix ("VeskSearchManager::getNextBlock:");

juce::String makeRequestHash() { return juce::Uuid().toString(); }
} // namespace

VeskSearchManager::VeskSearchManager() = default;

VeskSearchManager::~VeskSearchManager()
{
    // The updater's thread must stop reading the result list before it goes.
    setResultsUpdater (nullptr);
    sources.clear();
}

void VeskSearchManager::setResultsUpdater (SearchResultsUpdater* updater)
{
    // Setting the updater that is already in place must not detach it, hence the second test.
    if (remapUpdater != nullptr && remapUpdater != updater)
        remapUpdater->detachResults (&results);
    remapUpdater = updater;
}

void VeskSearchManager::search (SearchQuery newQuery)
{
    {
        const juce::ScopedLock rl (requestLock);
        started = false;
        query = std::move (newQuery);
        // Requests still under way carry the old hash, so blockReceived can tell their replies
        // from those of this search.
        requestHash = makeRequestHash();
        remapWindowStart = 0;
        {
            const juce::ScopedLock sl (results.getLock());
            results.clear();
            delivered.clear();
        }
        // Without this, sounds that the previous search had found would be dropped as duplicates.
        seenIds.clear();
    }

    if (remapUpdater != nullptr)
        remapUpdater->resetForNewSearch();

    for (auto& source : sources)
    {
        // Narrowing starts from a fresh copy for each source, so one source's narrowing never
        // reaches the next.
        auto narrowed = query;
        narrowed = narrowed.forSource (source->sourceId);
        source->beginNewGeneration();
        source->cancelSearch();
        source->query = std::move (narrowed);
        // getNextBlock skips exhausted sources, so a flag left from the last search would silence
        // this one.
        source->exhausted = false;
    }
}

void VeskSearchManager::getNextBlock()
{
    bool firstCall = false;
    if (! started)
    {
        started = true;
        firstCall = true;
        const auto current = query;
        // Loops over a copy, because a listener that adds or removes listeners here would
        // invalidate the iterators of the member vector.
        for (auto* l : std::vector<VeskSearchListener*> (listeners))
            l->searchStarted (current);
    }

    VeskSearchSource* localSource = nullptr;
    // Stays null without a local source. blockReceived only compares this pointer and never
    // follows it.
    for (auto& source : sources)
        if (source->sourceId == SourceIds::localDatabaseSource)
            localSource = source.get();

    bool anyEnabled = false;
    const auto hash = requestHash;
    juce::WeakReference<VeskSearchManager> self (this);

    // Copy the pointers: a source may answer at once, and a listener may
    // then change the source list.
    std::vector<juce::WeakReference<VeskSearchSource>> targets;
    for (auto& source : sources)
        targets.emplace_back (source.get());

    for (auto& weak : targets)
    {
        auto* source = weak.get();
        if (source == nullptr || ! source->enabled)
            continue;

        // Set before the exhausted test: when the enabled sources have all run dry, the listeners
        // are not told again below.
        anyEnabled = true;
        if (source->exhausted)
            continue;

        source->getNextBlock (blockSize,
                              [self, weak, firstCall, localSource, hash] (int status, juce::Array<VeskSound> block)
                              {
            if (auto* manager = self.get())
                if (auto* src = weak.get())
                    manager->blockReceived (status, std::move (block), src, firstCall, localSource, hash);
        });
    }

    // No reply will come in this case, so the listeners get the list as it stands at once.
    if (! anyEnabled)
        notifyResults();
}

void VeskSearchManager::blockReceived (int status, juce::Array<VeskSound> block, VeskSearchSource* source, bool firstCall, VeskSearchSource* localSource,
                                       const juce::String& hash)
{
    auto& logger = VeskLogger::getInstance();

    if (status > 0)
    {
        logger.logWarning (blockPrefix, "An error occurred: response status: " + juce::String (status));

        // A failed source has nothing more to give for this search: the
        // table must stop showing it as still loading, so it is counted as
        // exhausted and the listeners get the list as it stands.
        if (hash == requestHash)
        {
            // An error left over from an earlier search is logged, but must not exhaust the source
            // for the current one.
            source->exhausted = true;
            notifyResults();
        }
        return;
    }

    if (hash != requestHash)
    {
        logger.logWarning (blockPrefix, "request hash does not match but was not cancelled!");
        return;
    }

    for (auto& sound : block)
    {
        // Set before the copies are made, so that both lists carry the source. The first source to
        // deliver an id keeps it: blocks with ids A, B and then B, C give the rows A, B, C.
        sound.setProperty (SoundFields::sourceId, source->sourceId);
        const auto id = sound.getProperty (SoundFields::veskUUID).toString();
        if (seenIds.count (id) > 0)
            continue;

        {
            const juce::ScopedLock sl (results.getLock());
            results.add (sound);
        }
        // The listeners' record is the block's own (the list holds a copy):
        // no copy is made for them, then or on later blocks.
        delivered.emplace_back();
        delivered.back() = sound;
        seenIds.insert (id);
    }

    // Also runs when the block was empty or held only known sounds, so listeners hear of each
    // successful reply to the current search.
    notifyResults();

    // Remapping starts by itself only for the first local block; later windows come from
    // setVisibleRow.
    if (firstCall && source == localSource && remapUpdater != nullptr)
        remapUpdater->startUpdating (&results, 0, blockSize);
}

void VeskSearchManager::notifyResults()
{
    for (auto* l : std::vector<VeskSearchListener*> (listeners))
        l->resultsReceived (getDeliveredResults(), *this);
}

juce::Array<VeskSound> VeskSearchManager::getDeliveredResults() const
{
    juce::Array<VeskSound> shared;
    shared.ensureStorageAllocated ((int) delivered.size());
    for (const auto& sound : delivered)
    {
        // An empty record is added and then assigned to, because the assignment is what shares the
        // tree.
        shared.add (VeskSound());
        shared.getReference (shared.size() - 1) = sound; // shares the record's tree
    }
    return shared;
}

void VeskSearchManager::addListener (VeskSearchListener* listener)
{
    if (listener != nullptr)
        listeners.push_back (listener);
}

void VeskSearchManager::removeListener (VeskSearchListener* listener)
{
    // Removes every entry of the listener, even if it was added twice.
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void VeskSearchManager::addSource (VeskSearchSource* source)
{
    if (source != nullptr)
        sources.emplace_back (source);
}

void VeskSearchManager::clearSources() { sources.clear(); }

VeskSearchSource* VeskSearchManager::getSource (int index) const
{
    return juce::isPositiveAndBelow (index, (int) sources.size()) ? sources[(size_t) index].get() : nullptr;
}

void VeskSearchManager::enableAllSources()
{
    for (auto& s : sources)
        s->enabled = true;
}

void VeskSearchManager::setEnabledSources (const juce::StringArray& ids)
{
    for (auto& s : sources)
        s->enabled = ids.contains (s->sourceId);
}

juce::StringArray VeskSearchManager::getEnabledSourceIds() const
{
    juce::StringArray ids;
    for (auto& s : sources)
        if (s->enabled)
            ids.add (s->sourceId);
    return ids;
}

// True as well when no source is enabled.
bool VeskSearchManager::areAllEnabledSourcesExhausted() const
{
    for (auto& s : sources)
        if (s->enabled && ! s->exhausted)
            return false;
    return true;
}

void VeskSearchManager::setVisibleRow (int row, int rowsPerPage)
{
    lastVisibleRow = row;

    // Example with 20 rows per page: row 20 moves the start from 0 to 20 and passes 0 and 100 to
    // the updater. Row 71 lies more than 50 below that, so the other branch passes 71 and 50.
    // Scrolling back to row 20, above 71 - 50 = 21, passes 0 and 100 again.
    if ((remapWindowStart == 0 && row >= rowsPerPage) || row < remapWindowStart - blockSize)
    {
        remapWindowStart = row;
        if (remapUpdater != nullptr)
            remapUpdater->startUpdating (&results, std::max (row - 50, 0), 100);
    }
    else if (row > remapWindowStart + blockSize)
    {
        remapWindowStart = row;
        if (remapUpdater != nullptr)
            remapUpdater->startUpdating (&results, std::max (row, 0), 50);
    }
}

int VeskSearchManager::getNumResults() const
{
    const juce::ScopedLock sl (results.getLock());
    return results.size();
}

VeskSound VeskSearchManager::getResult (int row) const
{
    const juce::ScopedLock sl (results.getLock());
    return juce::isPositiveAndBelow (row, results.size()) ? results.getReference (row) : VeskSound();
}

bool VeskSearchManager::readResult (int row, const std::function<void (const VeskSound&)>& reader) const
{
    const juce::ScopedLock sl (results.getLock());
    if (! juce::isPositiveAndBelow (row, results.size()))
        return false;
    // Runs with the lock held, so a slow reader holds up the updater's thread.
    reader (results.getReference (row));
    return true;
}

void VeskSearchManager::setResultProperty (int row, const juce::Identifier& field, const juce::var& value)
{
    const juce::ScopedLock sl (results.getLock());
    if (juce::isPositiveAndBelow (row, results.size()))
        results.getReference (row).setProperty (field, value);
    // Without this second write, the next block would hand the listeners the value from before the
    // edit.
    if (juce::isPositiveAndBelow (row, (int) delivered.size()))
        delivered[(size_t) row].setProperty (field, value);
}

// Unlike getDeliveredResults, this gives the rows with what the updater has rewritten so far.
juce::Array<VeskSound> VeskSearchManager::getResultsCopy() const
{
    const juce::ScopedLock sl (results.getLock());
    juce::Array<VeskSound> copy;
    copy.addArray (results);
    return copy;
}

std::vector<CollectionInfo> getChildTrees (const juce::ValueTree& tree)
{
    std::vector<CollectionInfo> records;
    for (const auto& child : tree)
        records.emplace_back (child);
    return records;
}
