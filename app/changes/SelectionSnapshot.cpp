/*
 * Copies the selected sounds into a list of their own and renumbers them from 0: selected rows 2,
 * 5 and 9 become rows 0, 1 and 2 of the batch.
 */
#include "app/changes/SelectionSnapshot.h"

#include "search/VeskSearchManager.h"

std::unique_ptr<ResultSoundList> SelectionSnapshot::take (const juce::SparseSet<int>& selectedRows, const VeskSearchManager& results)
{
    auto snapshot = std::make_unique<ResultSoundList>();
    for (int i = 0; i < selectedRows.size(); ++i)
        results.readResult (selectedRows[i], [&] (const VeskSound& sound) { snapshot->sounds.add (sound); });
    return snapshot;
}

juce::Array<juce::Range<int>> SelectionSnapshot::rowsOf (const ResultSoundList& snapshot)
{
    juce::Array<juce::Range<int>> rows;
    // The range's end is exclusive, so three sounds give 0 to 3; an empty snapshot gives no range.
    if (! snapshot.sounds.isEmpty())
        rows.add ({ 0, snapshot.sounds.size() });
    return rows;
}
