// The file-info panel edits copies of the selected records; the result
// list's rows of the same sounds take the edit over, and only those.

#include "app/ops/FileInfoEdits.h"
#include "search/SearchFakes.h"
#include "search/SearchTextParser.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
namespace
{
struct Results
{
    Results()
    {
        source = new ScriptedSource (SourceIds::localDatabaseSource);
        manager.addSource (source);
        manager.search (parseSearchText ({}, "rain"));
        manager.getNextBlock();
        source->answer (0, makeSounds ("s", 0, 4));
    }

    juce::String field (int row, const juce::Identifier& name) { return manager.getResult (row).getProperty (name).toString(); }

    VeskSearchManager manager;
    ScriptedSource* source = nullptr;
};
} // namespace

TEST (FileInfoEdits, TheSelectedRowsOfTheEditedSoundsTakeTheEditedFields)
{
    Results results;
    ASSERT_EQ (results.manager.getNumResults(), 4);

    // The panel shows copies of rows 1 and 2 and edits both.
    std::vector<VeskSound> shown { results.manager.getResult (1), results.manager.getResult (2) };
    for (auto& sound : shown)
    {
        sound.setProperty (SoundFields::description, "Edited");
        sound.setProperty (SoundFields::dirty, 1);
    }
    ASSERT_EQ (results.field (1, SoundFields::description), "") << "a copy does not share its record's fields";

    juce::SparseSet<int> selected;
    selected.addRange ({ 1, 3 });
    FileInfoEdits::copyIntoResults (shown, selected, results.manager);

    for (int row : { 1, 2 })
    {
        EXPECT_EQ (results.field (row, SoundFields::description), "Edited") << row;
        EXPECT_EQ (results.field (row, SoundFields::dirty), "1") << row;
    }
    for (int row : { 0, 3 })
        EXPECT_EQ (results.field (row, SoundFields::description), "") << "a row the panel did not show: " << row;
}

TEST (FileInfoEdits, ASelectedRowOfAnotherSoundKeepsItsFields)
{
    Results results;
    std::vector<VeskSound> shown { results.manager.getResult (0) };
    shown[0].setProperty (SoundFields::description, "Edited");

    // The selection moved on to rows that show other sounds (and past the end).
    juce::SparseSet<int> selected;
    selected.addRange ({ 2, 6 });
    FileInfoEdits::copyIntoResults (shown, selected, results.manager);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ (results.field (row, SoundFields::description), "") << row;
}
} // namespace orvanta::test
