#pragma once

#include "core/TimerDeleteThreadPool.h"
#include "core/VeskSound.h"
#include "database/driver/Document.h"
#include "search/SearchQuery.h"

#include <juce_core/juce_core.h>

#include <functional>

class FindSoundsAsyncJob;
class VeskDatabase;

// Local searches: the database filter of a query, and the paging of the
// current search through one FindSoundsAsyncJob that keeps its cursor open
// from block to block.
//
// Threads: the message thread; the jobs run on the search pool and deliver
// their blocks on the message thread.
class LocalSearch
{
public:
    // status 0 with a block of sounds, or 1 (refused or cancelled) with none.
    using BlockCallback = std::function<void (int status, juce::Array<VeskSound> sounds)>;

    explicit LocalSearch (VeskDatabase& owner);
    ~LocalSearch();

    driver::Document buildSearchDocument (SearchQuery query);
    juce::String getSearchQueryJson (SearchQuery query);
    FindSoundsAsyncJob* getNextBlock (SearchQuery* query, int count, BlockCallback callback);
    void cancelSearch();
    // Cancels the running search and waits, up to timeoutMs, until no search
    // job is queued or running; false when one is still inside its query.
    bool finishSearches (int timeoutMs);
    // Appends one filter record to "searches.log".
    static void appendToSearchLog (const juce::String& json);

    // Whether a search job is held, or the pool still owns jobs its timer has not deleted.
    bool isSearchBusy() const;
    bool hasCurrentSearch() const noexcept { return currentSearchJob != nullptr; }
    // Runs the search jobs (10 threads, deletion timer every 500 ms).
    TimerDeleteThreadPool& getSearchPool() noexcept { return searchPool; }

private:
    VeskDatabase& database;
    TimerDeleteThreadPool searchPool { 10 };
    // The current search (the job belongs to searchPool).
    FindSoundsAsyncJob* currentSearchJob = nullptr;

    JUCE_DECLARE_NON_COPYABLE (LocalSearch)
};
