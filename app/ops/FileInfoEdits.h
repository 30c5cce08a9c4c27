#pragma once

#include "core/VeskSound.h"

#include <juce_core/juce_core.h>

#include <vector>

class VeskSearchManager;

// The file-info panel edits copies of the selected rows' records (a copied
// record has a tree of its own). After an edit the rows of the result list
// that hold the same sounds (same "veskUUID") take over the edited fields,
// so that the results table shows the edit and the batch that writes the
// metadata into the files, which reads the rows, writes the edited values.
// Message thread.
namespace FileInfoEdits
{
void copyIntoResults (const std::vector<VeskSound>& edited, const juce::SparseSet<int>& rows, VeskSearchManager& results);
} // namespace FileInfoEdits
