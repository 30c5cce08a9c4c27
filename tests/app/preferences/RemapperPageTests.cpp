/*
 * Tests the remapper page, a table that edits the application's single map of source folders to
 * target folders. Tests press cell buttons and type into path cells, then compare three things:
 * the live map, the table saved on disk and the page's own selection. Edits reach the map at once,
 * so confirming merely ends the editing, while cancelling has to undo what was written. Because
 * the map is shared by the whole process, the fixture empties it before and after each test.
 */
#include "PreferencesFixture.h"
#include "app/preferences/RemapperSettingsComponent.h"
#include "scan/PathRemapper.h"

namespace
{
using orvanta::test::click;
using orvanta::test::storedOption;

// Columns are addressed by number: 2 is the source path, 3 the arrow, 4 the target, 5 the edit,
// confirm or add button and 6 delete or cancel. Rows follow the order of the map, with one extra
// row for adding at the end.
struct RemapperPage : orvanta::test::PreferencesTest
{
    RemapperPage()
    {
        clearMap();
        // The options were reset: the remapper's first read of a user's
        // table marks it as converted from the older form again.
        Remapper::getInstance()->loadMap();
        PreferencesActions actions;
        actions.remapperChanged = [this] { ++searchesRerun; };
        page = std::make_unique<RemapperSettingsComponent> (actions);
        // The table creates cell components just for rows that are on screen, so without a size
        // the cell lookups below would find nothing.
        page->setSize (770, 422);
        page->updateFromOptions();
    }
    ~RemapperPage() override
    {
        // The page goes first, so that it is not there to react while the map is emptied.
        page = nullptr;
        clearMap();
    }

    static void clearMap()
    {
        auto& remapper = *Remapper::getInstance();
        // A copy of the keys, because each removal changes the map they come from.
        const auto keys = remapper.getMap().getAllKeys();
        for (const auto& key : keys)
            remapper.removeMapping (key);
    }

    // Returns a copy fetched afresh on each call, so a check made after an action sees its result.
    static juce::StringPairArray map() { return Remapper::getInstance()->getMap(); }

    static juce::String folder (const juce::String& path) { return Remapper::toFolderPath (path); }

    // The button of a cell (null when the cell has none).
    ColouredButton* button (int column, int row) const { return dynamic_cast<ColouredButton*> (page->table.getCellComponent (column, row)); }

    // What the click does depends on the row: columns 5 and 6 edit and delete on an unselected
    // row, but confirm and cancel on the selected one. A failed assertion leaves this helper only;
    // the calling test goes on.
    void clickCell (int column, int row)
    {
        auto* b = button (column, row);
        ASSERT_NE (b, nullptr) << "column " << column << " row " << row;
        click (*b);
    }

    // Types into a path cell of the selected row and commits, as Return does.
    void edit (int column, int row, const juce::String& text)
    {
        auto* cell = dynamic_cast<RemapperSettingsComponent::CustomPathComponent*> (page->table.getCellComponent (column, row));
        ASSERT_NE (cell, nullptr);
        auto& label = *cell->label;
        // The paths can be typed into only while their row is selected, so clickCell (5, row) has
        // to come first.
        ASSERT_TRUE (label.isEditableOnSingleClick());
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->setText (text);
        label.textEditorReturnKeyPressed (*editor);
    }

    // Put into the folder form that the map uses for its keys, so the two can be compared
    // directly.
    const juce::String relink = folder (Options::getRelinkFolder().getFullPathName());
    int searchesRerun = 0;
    std::unique_ptr<RemapperSettingsComponent> page;
};
} // namespace

TEST_F (RemapperPage, AnEmptyMapShowsOnlyTheDisabledAddCell)
{
    // The single row is the add row; with n entries the table has n + 1 rows.
    EXPECT_EQ (page->getNumRows(), 1);
    for (int column = 1; column <= 6; ++column)
    {
        auto* cell = page->table.getCellComponent (column, 0);
        const bool ours = dynamic_cast<ColouredButton*> (cell) != nullptr || dynamic_cast<RemapperSettingsComponent::CustomPathComponent*> (cell) != nullptr;
        EXPECT_EQ (ours, column == 5) << column;
    }
    ASSERT_NE (button (5, 0), nullptr);
    EXPECT_FALSE (button (5, 0)->isEnabled());
    EXPECT_EQ (page->table.getHeader().getColumnName (2), "Current Path");
    EXPECT_EQ (page->table.getHeader().getColumnName (4), "Mapped To");
    EXPECT_FALSE (page->table.getHeader().isColumnVisible (1));
    EXPECT_EQ (page->table.getHeader().getProperties()["style"].toString(), "remapper");
}

TEST_F (RemapperPage, AddNewMapsTheRelinkFolderToItselfAndSelectsIt)
{
    click (page->addNewButton);
    ASSERT_EQ (map().size(), 1);
    EXPECT_EQ (map().getAllKeys()[0], relink);
    EXPECT_EQ (map()[relink], relink);
    EXPECT_EQ (page->getSelectedRow(), 0);
    EXPECT_EQ (page->selectedKey, relink);
    EXPECT_EQ (page->getNumRows(), 2);
}

TEST_F (RemapperPage, AddNewWhileAnEntryIsSelectedKeepsThatEntry)
{
    click (page->addNewButton);
    ASSERT_EQ (page->getSelectedRow(), 0);
    click (page->addNewButton); // the first entry is still selected
    // The relink folder is already taken as a source, so the next entry gets "_1" at the end of
    // the folder name, ahead of the trailing slash. Its target is still the plain relink folder.
    const auto second = folder (Options::getRelinkFolder().getFullPathName() + "_1");
    EXPECT_EQ (map().size(), 2) << "adding removed the selected, already saved entry";
    EXPECT_TRUE (map().containsKey (relink));
    EXPECT_EQ (map()[second], relink);
    EXPECT_EQ (page->selectedKey, second);

    // The saved table holds both too.
    EXPECT_EQ (Remapper::getInstance()->loadMap().size(), 2);

    // And once more with nothing selected.
    page->selectRow (-1);
    // Both the plain name and "_1" are in use by now, so the search for a free name goes on to
    // "_2".
    click (page->addNewButton);
    EXPECT_EQ (map().size(), 3);
    EXPECT_TRUE (map().containsKey (folder (Options::getRelinkFolder().getFullPathName() + "_2")));
}

TEST_F (RemapperPage, RemapOfAFileWhileAnotherEntryIsSelectedKeepsThatEntry)
{
    page->setMapping ("/old/library/", "/new/library/");
    page->selectRow (0);
    page->addMappingFor ("/moved/sounds/door.wav");
    EXPECT_EQ (map().size(), 2);
    EXPECT_EQ (map()["/old/library/"], "/new/library/");
    // The file name is dropped and its folder becomes both source and target. The file does not
    // have to exist.
    EXPECT_EQ (map()["/moved/sounds/"], "/moved/sounds/");
    EXPECT_EQ (page->selectedKey, "/moved/sounds/");
}

TEST_F (RemapperPage, EditingTheSourceAndConfirmingReplacesTheEntry)
{
    page->setMapping ("/old/library/", "/new/library/");
    clickCell (5, 0); // edit
    ASSERT_EQ (page->getSelectedRow(), 0);
    edit (2, 0, "/older/library/");
    // Committing the text changes the entry but keeps the row selected; the second click on column
    // 5 is what ends the editing.
    EXPECT_EQ (page->getSelectedRow(), 0);
    clickCell (5, 0); // confirm
    EXPECT_EQ (page->getSelectedRow(), -1);
    ASSERT_EQ (map().size(), 1);
    EXPECT_EQ (map()["/older/library/"], "/new/library/");
    EXPECT_FALSE (map().getAllKeys().contains ("/old/library/"));
    // A lower bound, so the test does not fix how many of the steps rerun the search.
    EXPECT_GE (searchesRerun, 1);
    EXPECT_EQ (Remapper::getInstance()->loadMap()["/older/library/"], "/new/library/");
}

TEST_F (RemapperPage, CancelPutsTheEntryBackAsItWasWhenSelected)
{
    page->setMapping ("/old/library/", "/new/library/");
    struct Case
    {
        const char* what;
        int column;
    };
    // Both cases must end with the original entry, which is also the starting point of the next
    // one. The source case is the harder: the edit has already stored "/somewhere/else/" as a key,
    // so cancelling must remove that as well as bring "/old/library/" back.
    for (const auto& c : { Case { "target edited", 4 }, Case { "source edited", 2 } })
    {
        SCOPED_TRACE (c.what);
        clickCell (5, 0);
        edit (c.column, 0, "/somewhere/else/");
        clickCell (6, 0); // cancel
        EXPECT_EQ (page->getSelectedRow(), -1);
        ASSERT_EQ (map().size(), 1);
        EXPECT_EQ (map().getAllKeys()[0], "/old/library/");
        EXPECT_EQ (map()["/old/library/"], "/new/library/");
        EXPECT_EQ (Remapper::getInstance()->loadMap().size(), 1);
    }
}

// A JUCE string pair array ignores letter case in its keys by default, so the old and the new
// source can count as one key. Storing the new one and then removing the old one would lose the
// entry.
TEST_F (RemapperPage, ASourceEditedInLetterCaseOnlyKeepsTheEntry)
{
    page->setMapping ("/x/sounds/", "/y/sounds/");
    clickCell (5, 0);
    edit (2, 0, "/x/SOUNDS/");
    ASSERT_EQ (map().size(), 1);
    // Comparing the key itself is case-sensitive, which a lookup in the map need not be.
    EXPECT_EQ (map().getAllKeys()[0], "/x/SOUNDS/");
    EXPECT_EQ (map()["/x/SOUNDS/"], "/y/sounds/");
    EXPECT_EQ (page->getSelectedRow(), 0);
}

TEST_F (RemapperPage, TheArrowCopiesTheSourceIntoTheTarget)
{
    page->setMapping ("/a/", "/b/");
    // The arrow works on the selected row alone, so it stays disabled until the row is being
    // edited.
    EXPECT_FALSE (button (3, 0)->isEnabled());
    clickCell (5, 0);
    EXPECT_TRUE (button (3, 0)->isEnabled());
    clickCell (3, 0);
    EXPECT_EQ (map()["/a/"], "/a/");
}

TEST_F (RemapperPage, DeletingAnEntryAboveTheSelectionKeepsTheSelectedIndex)
{
    page->setMapping ("/a/", "/a2/");
    page->setMapping ("/b/", "/b2/");
    page->setMapping ("/c/", "/c2/");
    clickCell (5, 1);
    ASSERT_EQ (page->selectedKey, "/b/");
    clickCell (6, 0); // delete "/a/"
    EXPECT_EQ (map().size(), 2);
    // The selection is held as an index. Row 1 was "/b/"; once "/a/" has gone, "/b/" moves up to
    // row 0 and row 1 is "/c/", so the selected key and target must change to match.
    EXPECT_EQ (page->getSelectedRow(), 1);
    EXPECT_EQ (page->selectedKey, "/c/");
    EXPECT_EQ (page->selectedTarget, "/c2/");
    EXPECT_EQ (Remapper::getInstance()->loadMap().size(), 2);
}

TEST_F (RemapperPage, DeletingAboveTheLastRowWhileItIsSelectedLeavesNoSelection)
{
    page->setMapping ("/a/", "/a2/");
    page->setMapping ("/b/", "/b2/");
    clickCell (5, 1);
    clickCell (6, 0); // the selected index now names the add row
    // One entry is left, in row 0, so index 1 has become the add row, which cannot be selected.
    EXPECT_EQ (page->getSelectedRow(), -1);
    EXPECT_TRUE (page->selectedKey.isEmpty());
    ASSERT_NE (button (5, 1), nullptr);
    EXPECT_FALSE (button (5, 1)->isEnabled()) << "the add row offers a confirm";
    EXPECT_EQ (map().size(), 1);
}

TEST_F (RemapperPage, AnEmptySourceIsNeverStored)
{
    page->setMapping ("/a/", "/a2/");
    // setMapping returns the key it stored, so an empty string reports that nothing was. A source
    // made of spaces counts as empty too.
    EXPECT_EQ (page->setMapping ("", "/x/"), juce::String());
    EXPECT_EQ (page->setMapping ("  ", ""), juce::String());
    clickCell (5, 0);
    // Clearing the source of an existing entry is refused in the same way, and the entry keeps its
    // old path.
    edit (2, 0, "");
    ASSERT_EQ (map().size(), 1);
    EXPECT_EQ (map()["/a/"], "/a2/");
    EXPECT_FALSE (map().containsKey (""));
}

TEST_F (RemapperPage, TheSelectedRowsButtonsAreConfirmAndCancel)
{
    const auto existing = orvanta::test::makeTempFolder ("target");
    page->setMapping ("/a/", existing.getFullPathName());
    page->setMapping ("/b/", "/missing/target/");
    clickCell (5, 0);
    // Answers for the selected row's target: the temporary folder exists, while the one in row 1
    // does not. The confirm button's colour id changes with it, from ...202 to ...203.
    EXPECT_TRUE (page->doesTargetExist());
    EXPECT_EQ ((int) button (5, 0)->getProperties()["contentOffColourId"], 0x2000202);
    // Starting to edit another row moves the selection there directly, with no confirm or cancel
    // in between.
    clickCell (5, 1); // edit the other row
    EXPECT_FALSE (page->doesTargetExist());
    EXPECT_EQ ((int) button (5, 1)->getProperties()["contentOffColourId"], 0x2000203);
    EXPECT_EQ ((int) button (5, 1)->getProperties()["colId"], 5);
    EXPECT_EQ ((int) button (5, 1)->getProperties()["rowId"], 1);
}

TEST_F (RemapperPage, TheMissingOnlyBoxWritesItsOptionAndRerunsTheSearch)
{
    click (page->missingOnlyBox);
    EXPECT_EQ (storedOption ("RemapperRemapMissingFilesOnly"), juce::String ("1"));
    EXPECT_EQ (searchesRerun, 1);
    click (page->missingOnlyBox);
    EXPECT_EQ (storedOption ("RemapperRemapMissingFilesOnly"), juce::String ("0"));
}

TEST_F (RemapperPage, TheChangedPartOfAPathIsTheBrightOne)
{
    page->setMapping ("C:\\Sounds\\A\\", "D:\\Sounds\\A\\");
    page->table.updateContent();
    const auto textOf = [&] (int column)
    {
        auto* cell = dynamic_cast<RemapperSettingsComponent::CustomPathComponent*> (page->table.getCellComponent (column, 0));
        // A missing cell yields an empty text, so the attribute count below fails the test instead
        // of a null pointer crashing it.
        return cell != nullptr ? cell->label->createPathText() : juce::AttributedString();
    };
    const auto target = textOf (4);
    // Fatal, because the checks that follow read attributes 0 and 1.
    ASSERT_EQ (target.getNumAttributes(), 2);
    EXPECT_EQ (target.getText().substring (0, target.getAttribute (0).range.getEnd()), "D:\\Sounds\\");
    EXPECT_EQ (target.getAttribute (0).colour.getAlpha(), 102);
    EXPECT_EQ (target.getAttribute (1).colour.getAlpha(), 178);
    const auto source = textOf (2);
    ASSERT_EQ (source.getNumAttributes(), 1);
    EXPECT_EQ (source.getText(), "C:\\Sounds\\A\\");
    EXPECT_EQ (source.getAttribute (0).colour.getAlpha(), 102);
}

TEST_F (RemapperPage, LaysOutTheTableTheAddButtonAndTheBox)
{
    EXPECT_EQ (page->table.getBounds(), juce::Rectangle<int> (22, 8, 740, 392));
    // The button lies over the table's header, which covers y from 8 to 38, while the button
    // covers 18 to 32.
    EXPECT_EQ (page->addNewButton.getBounds(), juce::Rectangle<int> (620, 18, 140, 14));
    // The box ends exactly at the bottom of the page: 408 + 14 = 422.
    EXPECT_EQ (page->missingOnlyBox.getBounds(), juce::Rectangle<int> (30, 408, 740, 14));
    EXPECT_EQ (page->table.getRowHeight(), 32);
    EXPECT_EQ (page->table.getHeader().getHeight(), 30);
}
