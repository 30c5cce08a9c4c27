#pragma once

#include "core/VeskSound.h"

#include <juce_core/juce_core.h>

// The background worker that rewrites rows of the search manager's result
// list (the path remapper's updater): it reads and writes the rows of the
// window it is given under the list's own lock.
class SearchResultsUpdater
{
public:
    using ResultList = juce::Array<VeskSound, juce::CriticalSection>;

    virtual ~SearchResultsUpdater() = default;

    // A new search: stop, and forget the window (first row 0, last row -1).
    virtual void resetForNewSearch() = 0;

    // Work on `count` rows of the list from `firstRow` (a negative count:
    // to the end) and wake the worker.
    virtual void startUpdating (ResultList* results, int firstRow, int count) = 0;

    // The list is about to go: once this returns, the worker no longer reads
    // it (until startUpdating gives it a list again). Never called with the
    // list's lock held.
    virtual void detachResults (const ResultList* results) = 0;
};
