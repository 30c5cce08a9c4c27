// Colour tags, inline editing and the cached lookups of cloud sounds,
// against the stand-in database server; the context menu's entries.

#include "ResultsTestSupport.h"
#include "core/CollectionInfoFields.h"
#include "ui/look/ColourPicker.h"
#include "ui/results/ResultsColumns.h"
#include "ui/results/ResultsListCell.h"

using namespace orvanta::test;

namespace
{
// Drives the results table's tagging, inline editing, cloud lookups and context menu through a
// ResultsRig and checks what ends up in the records and in the database. The database cases share
// a fixture: insertSounds writes documents and returns matching records, and a test passes those
// records to answerWith as the reply to a search, so search has to be called first. After each
// action the records are read through the manager and the stored documents through document(), so
// a change that reaches just one side fails. The remaining tests build a default rig of their own.
class ResultsDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig = std::make_unique<ResultsRig> (true);
        // GTEST_SKIP leaves SetUp at once and keeps the test body from running, so a machine
        // without the server reports skipped tests instead of failures.
        if (! rig->serverStarted)
            GTEST_SKIP() << rig->server.getSkipReason();
        // Inline editing needs a collection selected in the tree; the editing test clears this
        // selection again to see the editor refuse.
        rig->host.selected.add (makeCollection ("c-edit", "Editable", 3));
    }

    void TearDown() override { rig.reset(); }

    // Sound documents of user1, and the same sounds as records.
    juce::Array<VeskSound> insertSounds (const juce::String& prefix, int count)
    {
        // Ids are the prefix plus the index: prefix "tag" with count 5 gives tag0 to tag4. When
        // the whole array is the answer, row n therefore belongs to the document with suffix n.
        juce::Array<VeskSound> records;
        for (int i = 0; i < count; ++i)
        {
            const auto id = prefix + juce::String (i);
            rig->sounds().insertOne (driver::DocumentBuilder()
                                         .append ("veskUUID", id.toStdString())
                                         .append ("userId", "user1")
                                         .append ("filePath", ("/s/" + id + ".wav").toStdString())
                                         .append ("description", "old")
                                         .build());
            auto s = makeSound (id);
            // The record repeats the document's owner and description, so both sides start out
            // equal and "old" is what an untouched sound shows.
            s.setProperty (SoundFields::userId, "user1");
            s.setProperty (SoundFields::description, "old");
            records.add (s);
        }
        return records;
    }

    // Queries the server on each call, so the result reflects the latest write. It is empty when
    // no document has this id; callers that dereference it directly rely on an earlier
    // insertSounds.
    std::optional<driver::Document> document (const juce::String& id)
    {
        return rig->sounds().findOne (driver::DocumentBuilder().append ("veskUUID", id.toStdString()).build());
    }

    // Adds up the widths of the visible columns until it meets id 7 and returns a point 5 px
    // inside that column. With columns of 40 and 100 px before it, the result is 145. -1 means
    // that no visible column has this id.
    int descriptionX()
    {
        auto& header = rig->results->getTable().getHeader();
        int x = 0;
        for (int i = 0; i < header.getNumColumns (true); ++i)
        {
            const auto id = header.getColumnIdOfIndex (i, true);
            if (id == 7)
                return x + 5;
            x += header.getColumnWidth (id);
        }
        return -1;
    }

    std::unique_ptr<ResultsRig> rig;
};

// The path is the word Cloud, not a file, and the preview address points at this machine, so a
// fetch would not reach an outside server.
VeskSound cloudSound (const juce::String& uuid)
{
    VeskSound s;
    s.setProperty (SoundFields::veskUUID, uuid);
    s.setProperty (SoundFields::previewUrl, "https://127.0.0.1:1/p/" + uuid + ".mp3");
    s.setProperty (SoundFields::filePath, "Cloud");
    return s;
}

// Flattens the top level of a menu into "id:text" strings in menu order, so one comparison covers
// ids, wording and order. Entries without an id show up with 0: a separator as "0:", a heading as
// "0:" plus its text.
juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text);
    return texts;
}
} // namespace

TEST_F (ResultsDatabaseTest, AColourPickTagsEverySelectedRow)
{
    rig->search();
    rig->answerWith (insertSounds ("tag", 5), true);
    // selectRangeOfRows adds to the current selection, and a finished search leaves row 0
    // selected. Without this call row 0 would be tagged as well.
    rig->results->getTable().deselectAllRows();
    rig->results->getTable().selectRangeOfRows (1, 3);
    rig->results->getTable().updateContent();

    rig->results->setColourTagForSelection (4);
    for (int row = 0; row < 5; ++row)
    {
        // Rows 0 and 4 lie just outside the range and act as controls. -1 is the fallback for a
        // missing value, so they must have no tag in the record, in the document or in the table's
        // own lookup.
        const auto expected = row >= 1 && row <= 3 ? 4 : -1;
        EXPECT_EQ ((int) rig->manager.getResult (row).tree.getProperty (SoundFields::userFlagIndex, -1), expected) << row;
        auto doc = document ("tag" + juce::String (row));
        ASSERT_TRUE (doc.has_value());
        EXPECT_EQ ((*doc)["userFlagIndex"].asInt64Or (-1), expected) << row;
        auto sound = rig->manager.getResult (row);
        EXPECT_EQ (rig->results->getColourTagIndex (sound), expected) << row;
    }

    // The picker of the menus shows the loaded row's tag and tags the selection.
    rig->results->getTable().selectRow (2);
    std::unique_ptr<ColourPicker> picker (rig->results->createColourPicker());
    EXPECT_EQ (picker->getSelectedIndex(), 4);
    // Calling the callback directly replaces a click on a colour. Row 2 already has tag 4, so this
    // also shows that a new pick overwrites an old one.
    picker->onColourChosen (6, {});
    EXPECT_EQ ((int) rig->manager.getResult (2).tree.getProperty (SoundFields::userFlagIndex, -1), 6);
}

TEST_F (ResultsDatabaseTest, InlineEditingWritesTheFieldAndItsTwinOrNothingOnEscape)
{
    rig->search();
    rig->answerWith (insertSounds ("edit", 3), true);
    // showInlineEditor is given just an x position, so the row comes from the table: selecting row
    // 1 makes edit1 the sound being edited.
    rig->results->getTable().selectRow (1);
    const auto x = descriptionX();
    ASSERT_GE (x, 0);

    ChangeCounter counter;
    rig->results->editCommittedBroadcaster.addChangeListener (&counter);

    rig->results->showInlineEditor (x);
    ASSERT_TRUE (rig->results->isInlineEditorShowing());
    EXPECT_EQ (rig->results->getInlineEditor().getText(), "old");
    // The capitals let the later checks tell the text apart from its lower-case twin.
    rig->results->getInlineEditor().setText ("Big Door SLAM", false);
    // The listener callbacks are called directly, so the test needs neither keyboard focus nor a
    // real key press.
    rig->results->textEditorEscapeKeyPressed (rig->results->getInlineEditor());
    EXPECT_EQ ((*document ("edit1"))["description"].asStringOr (""), "old");
    EXPECT_EQ (counter.count, 0);

    rig->results->showInlineEditor (x);
    rig->results->getInlineEditor().setText ("Big Door SLAM", false);
    rig->results->textEditorReturnKeyPressed (rig->results->getInlineEditor());
    const auto doc = *document ("edit1");
    EXPECT_EQ (doc["description"].asStringOr (""), "Big Door SLAM");
    EXPECT_EQ (doc["description_normalized"].asStringOr (""), "big door slam");
    EXPECT_EQ (rig->manager.getResult (1).getProperty (SoundFields::description).toString(), "Big Door SLAM");
    // No message loop runs between Return and this check, so the change message has to arrive
    // during the call itself. The count also proves that the earlier Escape added nothing.
    EXPECT_EQ (counter.count, 1);
    EXPECT_EQ ((*document ("edit0"))["description"].asStringOr (""), "old");
    // The counter is a local object and the fixture's rig outlives it, so it must be taken off the
    // broadcaster before the test returns.
    rig->results->editCommittedBroadcaster.removeChangeListener (&counter);

    // Without a collection selected in the tree nothing may be edited.
    rig->host.selected.clear();
    rig->results->showInlineEditor (x);
    EXPECT_FALSE (rig->results->isInlineEditorShowing());
}

// An open editor has to remember its sound, not its row number, because a new answer can reorder
// the rows beneath it. The first half moves the edited sound from row 0 to row 1, the second
// removes it from the list.
TEST_F (ResultsDatabaseTest, AnEditLandsOnTheSoundThatWasOpenedEvenAfterTheRowsChanged)
{
    auto sounds = insertSounds ("s", 3);
    rig->search();
    // s2 has a document but is left out of this answer, so it can turn up later as the newcomer in
    // row 0.
    rig->answerWith ({ sounds[0], sounds[1] }, true);
    ASSERT_EQ (rig->results->getLoadedRow(), 0);
    rig->results->showInlineEditor (descriptionX());
    rig->results->getInlineEditor().setText ("meant for s0", false);

    // A background search replaces the rows: s2 now sits where s0 was.
    rig->search();
    rig->answerWith ({ sounds[2], sounds[0] }, true);
    rig->results->textEditorReturnKeyPressed (rig->results->getInlineEditor());

    EXPECT_EQ ((*document ("s2"))["description"].asStringOr (""), "old");
    EXPECT_EQ ((*document ("s0"))["description"].asStringOr (""), "meant for s0");

    // A sound no longer listed at all gets nothing.
    rig->results->showInlineEditor (descriptionX()); // loaded row 0: s2
    rig->results->getInlineEditor().setText ("meant for s2", false);
    rig->search();
    rig->answerWith ({ sounds[1] }, true);
    rig->results->textEditorReturnKeyPressed (rig->results->getInlineEditor());
    // s2 would change if the id alone decided, and s1, now in row 0, would change if the row
    // decided. Both must keep the old text.
    EXPECT_EQ ((*document ("s2"))["description"].asStringOr (""), "old");
    EXPECT_EQ ((*document ("s1"))["description"].asStringOr (""), "old");
}

// Detects repeated lookups by their effect: the stored tag goes from 2 to 5 between two paints, so
// a table that asked again would report 5 before the next search.
TEST_F (ResultsDatabaseTest, CloudLookupsAreAskedOncePerSearchNotOncePerPaint)
{
    // The record handed to the table carries no tag, so the 2 expected below can come only from
    // this document.
    rig->sounds().insertOne (driver::DocumentBuilder()
                                 .append ("veskUUID", "cloud1")
                                 .append ("userId", "user1")
                                 .append ("filePath", "CloudCache")
                                 .appendInt32 ("userFlagIndex", 2)
                                 .build());
    rig->results->setTargetCollection (makeCollection ("target1", "Target", 3));
    rig->search();
    rig->answerWith ({ cloudSound ("cloud1") }, true);

    // Passing nullptr as the existing component makes the table create a new cell, which the
    // caller then owns. Cells are built afresh on each call, so a value that survives from one
    // paint to the next cannot be held in the cell.
    const auto paintRow = [this]
    {
        for (auto column : { ResultsColumns::tag, ResultsColumns::target })
        {
            std::unique_ptr<juce::Component> cell (rig->results->refreshComponentForCell (0, column, false, nullptr));
            cell->setSize (30, 32);
            juce::Image image (juce::Image::ARGB, 30, 32, true);
            juce::Graphics g (image);
            cell->paintEntireComponent (g, false);
        }
    };
    paintRow();
    auto sound = rig->manager.getResult (0);
    EXPECT_EQ (rig->results->getColourTagIndex (sound), 2);
    EXPECT_FALSE (rig->results->isInTargetCollection (sound));

    // The database changes behind the table's back: painting again asks nothing.
    rig->sounds().updateOne (driver::DocumentBuilder().append ("veskUUID", "cloud1").build(),
                             driver::DocumentBuilder().openDocument ("$set").appendInt32 ("userFlagIndex", 5).close().build());
    paintRow();
    EXPECT_EQ (rig->results->getColourTagIndex (sound), 2);

    // A new search asks again.
    rig->search();
    rig->answerWith ({ cloudSound ("cloud1") }, true);
    sound = rig->manager.getResult (0);
    EXPECT_EQ (rig->results->getColourTagIndex (sound), 5);
}

// One rig passes through four states, and each step builds on the one before. The target set in
// the second step, for instance, is what still yields entry 4 in the last menu.
TEST (ResultsContextMenu, EntriesFollowTheSelectionAndTheCollectionTree)
{
    ResultsRig rig;
    auto local = makeSound ("l1");
    rig.search();
    rig.answerWith ({ local, makeSound ("l2"), cloudSound ("c1") }, true);
    auto& table = rig.results->getTable();

    // Description column of a local sound, one editable collection selected.
    rig.host.selected = { makeCollection ("c-edit", "Editable", 3) };
    int descriptionX = 0;
    auto& header = table.getHeader();
    for (int i = 0; i < header.getNumColumns (true) && header.getColumnIdOfIndex (i, true) != 7; ++i)
        descriptionX += header.getColumnWidth (header.getColumnIdOfIndex (i, true));
    table.selectRow (0);
    // Entry 8 names the one collection selected in the tree, entry 2 the column under the x
    // position. Entry 4 is missing because no target is set yet.
    EXPECT_EQ (menuTexts (rig.results->buildContextMenu (descriptionX + 3)),
               juce::StringArray ({ "6:Add to New Collection in 'My Collections'", "7:Add to New System Collection", "8:Remove from Editable",
                                    "2:Edit Description", "1:Show in Explorer", "3:Delete from Orvanta", "0:", "0:COLOUR TAG", "9:Colour Picker" }));

    // A target that is not selected in the tree; nothing selected in the tree: no edit.
    rig.results->setTargetCollection (makeCollection ("t1", "Drums", 3));
    rig.host.selected.clear();
    EXPECT_EQ (menuTexts (rig.results->buildContextMenu (descriptionX + 3)),
               juce::StringArray ({ "4:Add to Target (Drums)", "6:Add to New Collection in 'My Collections'", "7:Add to New System Collection",
                                    "1:Show in Explorer", "3:Delete from Orvanta", "0:", "0:COLOUR TAG", "9:Colour Picker" }));

    // The target selected in the tree (with a second collection): no 4, no 8.
    rig.host.selected = { makeCollection ("t1", "Drums", 3), makeCollection ("c2", "Other", 3) };
    auto texts = menuTexts (rig.results->buildContextMenu (descriptionX + 3));
    EXPECT_FALSE (texts.joinIntoString ("|").contains ("4:"));
    EXPECT_FALSE (texts.joinIntoString ("|").contains ("8:"));

    // A selection holding a cloud sound: no edit, show or delete, but the rest.
    rig.host.selected = { makeCollection ("viewer", "Viewer Only", 1) };
    // Row 0 is still selected and the range is added to it, so local rows 0 and 1 now share the
    // selection with the cloud sound in row 2.
    table.selectRangeOfRows (1, 2);
    EXPECT_EQ (menuTexts (rig.results->buildContextMenu (descriptionX + 3)),
               juce::StringArray ({ "4:Add to Target (Drums)", "6:Add to New Collection in 'My Collections'", "7:Add to New System Collection",
                                    "0:", "0:COLOUR TAG", "9:Colour Picker" }));

    // Actions: delete goes to the application, new collections to the tree, nothing without a selection.
    rig.results->performContextMenuItem (ResultsComponent::deleteItem, 0, {});
    EXPECT_EQ (rig.host.deletes, 1);
    rig.results->performContextMenuItem (ResultsComponent::newSystemCollectionItem, 0, {});
    EXPECT_EQ (rig.host.created, juce::StringArray ("syc/Collection"));
    rig.results->performContextMenuItem (ResultsComponent::addToTargetItem, 0, {});
    EXPECT_EQ (rig.host.adds, 1);
    table.deselectAllRows();
    rig.results->performContextMenuItem (ResultsComponent::deleteItem, 0, {});
    EXPECT_EQ (rig.host.deletes, 1);
}

// A column covers x from its left edge up to, but not including, its right edge: with a first
// column of 40 px, 39 is still the first and 40 the second. 0 means no column, which is
// unambiguous because JUCE column ids are never 0.
TEST (ResultsContextMenu, ColumnsUnderAnXPosition)
{
    ResultsRig rig;
    auto& header = rig.results->getTable().getHeader();
    const auto first = header.getColumnIdOfIndex (0, true);
    const auto second = header.getColumnIdOfIndex (1, true);
    const auto w = header.getColumnWidth (first);
    EXPECT_EQ (rig.results->getColumnAtX (-1), 0);
    EXPECT_EQ (rig.results->getColumnAtX (0), first);
    EXPECT_EQ (rig.results->getColumnAtX (w - 1), first);
    EXPECT_EQ (rig.results->getColumnAtX (w), second);
    EXPECT_EQ (rig.results->getColumnAtX (header.getTotalWidth()), 0);
    EXPECT_TRUE (rig.results->isColumnEditable (7));
    EXPECT_FALSE (rig.results->isColumnEditable (3));
    EXPECT_EQ (rig.results->getColumnDisplayName (7), "Description");
    EXPECT_EQ (rig.results->getColumnDisplayName (12345), "?");
}

TEST (ResultsColourTags, WithoutADatabaseNothingIsTagged)
{
    ResultsRig rig;
    rig.search();
    rig.answer ("a", 0, 3, true);
    rig.results->getTable().selectRangeOfRows (0, 2);
    rig.results->setColourTagForSelection (3);
    for (int row = 0; row < 3; ++row)
    {
        // Tests for the property itself, so a stored -1 would fail too: the pick must leave the
        // record untouched.
        EXPECT_FALSE (rig.manager.getResult (row).tree.hasProperty (SoundFields::userFlagIndex)) << row;
        EXPECT_EQ (rig.results->getColourTagIndexAtRow (row), -1) << row;
    }
}
