#pragma once

#include "database/store/BatchThread.h"

#include <juce_core/juce_core.h>

#include <memory>

class VeskSearchManager;

// The sounds a batch works on, copied from the result list when the batch is
// asked for. A search that runs while the batch does replaces the live
// result list, so a batch that looked rows up there would reach whatever
// sounds stand in those rows by then.
struct SelectionSnapshot
{
    // The sounds of the selected rows, in row order; rows outside the list
    // are left out.
    static std::unique_ptr<ResultSoundList> take (const juce::SparseSet<int>& selectedRows, const VeskSearchManager& results);

    // The rows of a batch over the whole snapshot.
    static juce::Array<juce::Range<int>> rowsOf (const ResultSoundList& snapshot);
};
