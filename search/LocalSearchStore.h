#pragma once

#include "core/VeskSound.h"
#include "search/SearchQuery.h"

#include <juce_core/juce_core.h>

#include <functional>

// What the local search source needs of the sound store: the next block of
// a search, and ending the current search. The store answers every request
// exactly once, on the message thread: status 0 with the block (fewer
// sounds than asked for: no more results), or status 1 with no sounds when
// it cannot serve the request (not ready, still on the previous block, no
// filter for the query, or the search was cancelled).
class LocalSearchStore
{
public:
    using PageCallback = std::function<void (int status, juce::Array<VeskSound> page)>;

    virtual ~LocalSearchStore() = default;

    // The first call after cancelSearch starts a new search for the query;
    // later calls continue it. Returns false when the request was refused
    // (the callback has then already been called with status 1).
    virtual bool getNextBlock (const SearchQuery& query, int count, PageCallback callback) = 0;

    // Ends the current search; its pending block is answered with status 1.
    virtual void cancelSearch() = 0;
};
