#pragma once

#include "core/CollectionInfo.h"
#include "core/VeskSound.h"
#include "search/SearchQuery.h"
#include "search/SearchResultsUpdater.h"
#include "search/VeskSearchListener.h"
#include "search/VeskSearchSource.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <deque>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

// Runs one search at a time over its search sources and keeps the merged,
// de-duplicated result list that the results table shows. Everything runs
// on the message thread, except that the results updater's thread reads and
// rewrites rows of the list under the results lock.
class VeskSearchManager
{
public:
    VeskSearchManager();
    ~VeskSearchManager();

    // Starts a new search: cancels every source and empties the results.
    // Fetches nothing; call getNextBlock next.
    void search (SearchQuery newQuery);

    // Asks every enabled source that is not exhausted for 50 more results.
    void getNextBlock();

    SearchQuery getQuery() const { return query; }

    void addListener (VeskSearchListener* listener);
    void removeListener (VeskSearchListener* listener);

    // Ownership passes to the manager.
    void addSource (VeskSearchSource* source);
    void clearSources();
    int getNumSources() const noexcept { return (int) sources.size(); }
    VeskSearchSource* getSource (int index) const;

    void enableAllSources();
    void setEnabledSources (const juce::StringArray& ids);
    juce::StringArray getEnabledSourceIds() const;
    bool areAllEnabledSourcesExhausted() const;

    // Called by the results table for each row it draws: moves the window
    // of rows that the results updater works on.
    void setVisibleRow (int row, int rowsPerPage);

    // The updater is not owned; null switches the remapping off. An updater
    // that is replaced, and the one in place when the manager is destroyed,
    // is detached from the result list first.
    void setResultsUpdater (SearchResultsUpdater* updater);

    // Reading the result list: take the lock, then read.
    const juce::CriticalSection& getResultsLock() const noexcept { return results.getLock(); }
    int getNumResults() const;
    VeskSound getResult (int row) const;
    juce::Array<VeskSound> getResultsCopy() const;

    // Calls the reader with the row's record under the results lock (no
    // call, and false, for a row outside the list). The reader copies out
    // what it needs and keeps no reference.
    bool readResult (int row, const std::function<void (const VeskSound&)>& reader) const;

    // Sets a property of the record in the list (a row outside the list is
    // ignored): what the results table writes after an edit or a colour tag.
    void setResultProperty (int row, const juce::Identifier& field, const juce::var& value);

    // True once getNextBlock has been called for the current search.
    bool hasStarted() const noexcept { return started; }

    const juce::String& getRequestHash() const noexcept { return requestHash; }

    static constexpr int blockSize = 50;

private:
    void blockReceived (int status, juce::Array<VeskSound> block, VeskSearchSource* source, bool firstCall, VeskSearchSource* localSource,
                        const juce::String& hash);
    void notifyResults();
    // The list the listeners are handed: records that share their trees
    // with `delivered`.
    juce::Array<VeskSound> getDeliveredResults() const;

    SearchResultsUpdater::ResultList results;
    // The records of the list as they arrived (and as the table edited
    // them), read and written on the message thread only: what listeners
    // get, so that a block copies no record for them. The list's own
    // records are rewritten by the results updater on its thread. A deque:
    // growing never moves (and so never copies) the records it holds.
    std::deque<VeskSound> delivered;
    SearchQuery query;
    juce::String requestHash;
    int lastVisibleRow = 0;
    int remapWindowStart = 0;
    std::vector<VeskSearchListener*> listeners;
    std::vector<std::unique_ptr<VeskSearchSource>> sources;
    std::unordered_set<juce::String> seenIds; // a set: a long list of results is not scanned once per arriving sound
    juce::CriticalSection requestLock;
    bool started = false;
    SearchResultsUpdater* remapUpdater = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VeskSearchManager)
    JUCE_DECLARE_NON_COPYABLE (VeskSearchManager)
};

// One record per child of a tree (for example the libraries of the
// service's user-collections reply), each sharing the child's tree.
std::vector<CollectionInfo> getChildTrees (const juce::ValueTree& tree);
