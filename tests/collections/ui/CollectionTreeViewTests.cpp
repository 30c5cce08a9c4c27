/*
 * Feeds clicks, key presses and drag details straight into a collection tree, then checks the
 * selected rows, the searched flags and the spot where a drop would land. A test usually builds a
 * fresh PanelFixture, whose builder holds the data nodes and whose panel shows them, so what the
 * tree does can be read back from the nodes by id. Selection and flags carry over from one step to
 * the next inside a test, so the order of the steps matters. A few tests use a tree built on a
 * null pointer, where no rows are needed.
 */
#include "CollectionTreeFixtures.h"

#include "collections/ui/CollectionDnDTarget.h"
#include "collections/ui/CollectionTree.h"
#include "collections/ui/SharedCollectionTreeComponent.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "cloud/account/ConnectionTracker.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
using namespace colltree;
namespace F = CollectionInfoFields;

namespace
{
// A missing flag reads as true, so a true answer also comes from a node nobody has touched; only a
// false answer proves that the flag was written.
bool searched (PanelFixture& f, const juce::String& id) { return (bool) f.builder.find (id).getProperty (F::searched, true); }

// The ids keep the order of getSelectedItems, so comparing them with a list checks the order as
// well as the members.
juce::StringArray selectedIds (CollectionTree& tree)
{
    juce::StringArray ids;
    for (auto* i : tree.getSelectedItems())
        ids.add (i->getId());
    return ids;
}

const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
} // namespace

TEST (CollectionTreeView, SelectingMakesTheSubtreeSearchedAndEverythingElseNot)
{
    PanelFixture f;
    auto& tree = f.panel.getTree();
    tree.handleItemClick (f.item ("A"), {});
    for (auto id : { "A", "A1", "A2" })
        EXPECT_TRUE (searched (f, id)) << id;
    for (auto id : { "B", "sys-1", "S1", "myc" })
        EXPECT_FALSE (searched (f, id)) << id;

    // Ctrl-click on the only selected row toggles it off. The flags from the first click must
    // survive: A1 stays searched and B stays unsearched.
    tree.handleItemClick (f.item ("A"), ctrl);
    EXPECT_EQ (tree.getNumSelectedItems(), 0);
    EXPECT_TRUE (searched (f, "A1")) << "clearing the selection leaves the flags";
    EXPECT_FALSE (searched (f, "B"));
}

TEST (CollectionTreeView, ShiftClickGrowsFromTheLowerSelectedRow)
{
    PanelFixture f;
    auto& tree = f.panel.getTree();
    // Rows: syc, sys-1, myc, A, A1, A2, B, stc, S1.
    tree.handleItemClick (f.item ("sys-1"), {});
    // Ctrl adds A to sys-1, which leaves two possible starts for the range. Growing from A (row 3)
    // to A2 (row 5) adds only A1 and A2; growing from sys-1 (row 1) would also have taken in myc
    // (row 2).
    tree.handleItemClick (f.item ("A"), ctrl);
    tree.handleItemClick (f.item ("A2"), shift);
    EXPECT_EQ (selectedIds (tree), juce::StringArray ({ "sys-1", "A", "A1", "A2" })) << "from A, not from sys-1";
    tree.handleItemClick (f.item ("A1"), ctrl);
    EXPECT_EQ (selectedIds (tree), juce::StringArray ({ "sys-1", "A", "A2" })) << "Ctrl-click deselects only that row";
}

// The tests run without a signed-in service: offline.
TEST (CollectionTreeView, ClicksOnCloudCollectionsAreIgnoredWhileOffline)
{
    PanelFixture f;
    // This is an assertion because the ignored click below means nothing unless the service is
    // offline.
    ASSERT_TRUE (OfflineMode::isOffline());
    f.panel.getTree().handleItemClick (f.item ("B"), {});
    EXPECT_EQ (f.panel.getTree().getNumSelectedItems(), 0);
    f.panel.getTree().handleItemClick (f.item (CollectionIds::stc), {});
    EXPECT_EQ (f.panel.getTree().getNumSelectedItems(), 1) << "headings react";
}

TEST (CollectionTreeView, KeyboardTable)
{
    PanelFixture f;
    auto& tree = f.panel.getTree();
    juce::StringArray deletes;
    // Records how each delete was requested: "A?" means the skip flag was false, "A!" that it was
    // true.
    tree.onDeleteCollection = [&] (const juce::String& id, bool skip) { deletes.add (id + (skip ? "!" : "?")); };

    // No anchor yet: Delete, Left and Right do nothing; Down takes the first row.
    EXPECT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    // Delete was reported as handled although the callback did not run.
    EXPECT_TRUE (deletes.isEmpty());
    EXPECT_TRUE (tree.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (selectedIds (tree), juce::StringArray ({ "syc" }));

    tree.handleItemClick (f.item ("A"), {});
    // Down follows the visible rows, not the siblings: A is open, so the next row is its child A1
    // and not B.
    tree.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (selectedIds (tree), juce::StringArray ({ "A1" }));
    tree.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (selectedIds (tree), juce::StringArray ({ "A" }));

    tree.keyPressed (juce::KeyPress (juce::KeyPress::leftKey));
    EXPECT_FALSE (f.item ("A")->isExpanded());
    tree.keyPressed (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_TRUE (f.item ("A")->isExpanded());

    tree.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (deletes, juce::StringArray ({ "A?" }));

    EXPECT_TRUE (tree.keyPressed (juce::KeyPress ('d', ctrl, 0)));
    for (auto id : { "A", "B", "sys-1", "S1" })
        EXPECT_FALSE (searched (f, id)) << id;
    EXPECT_TRUE (tree.keyPressed (juce::KeyPress ('a', ctrl, 0)));
    for (auto id : { "A", "B", "sys-1", "S1" })
        EXPECT_TRUE (searched (f, id)) << id;
    // A was selected earlier in the test, so zero here shows that the selection was dropped along
    // the way although all four flags are true.
    EXPECT_EQ (tree.getNumSelectedItems(), 0);

    // withFlags adds Shift to Ctrl, and Ctrl+Shift+A is not taken for Ctrl+A. Returning false
    // leaves the key to other handlers.
    EXPECT_FALSE (tree.keyPressed (juce::KeyPress ('a', ctrl.withFlags (juce::ModifierKeys::shiftModifier), 0)));
    EXPECT_FALSE (tree.keyPressed (juce::KeyPress ('x')));
}

TEST (CollectionTreeView, UpAndDownStayAtTheEnds)
{
    auto b = TreeBuilder::standard();
    // S1 is the last row, and a click on its cloud source would be ignored. The change is made
    // before the builder is moved into the fixture.
    b.find ("S1").setProperty (F::source, local, nullptr); // clickable offline
    PanelFixture f (std::move (b));
    auto& tree = f.panel.getTree();
    // Rows count from 0, so with nine rows the last one is 8.
    const auto last = tree.getNumRowsInTree() - 1;
    tree.handleItemClick (dynamic_cast<CollectionTreeItem*> (tree.getItemOnRow (last)), {});
    tree.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (tree.getSelectedItem (0)->getRowNumberInTree(), last);
    tree.handleItemClick (dynamic_cast<CollectionTreeItem*> (tree.getItemOnRow (0)), {});
    tree.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (tree.getSelectedItem (0)->getRowNumberInTree(), 0);

    // A tree without a root still handles the key and must cope with having no row to select.
    CollectionTree empty (nullptr);
    EXPECT_TRUE (empty.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (empty.getNumSelectedItems(), 0);
}

TEST (CollectionTreeView, SectionNamesAndEnabledSections)
{
    PanelFixture f;
    auto& tree = f.panel.getTree();
    EXPECT_EQ (tree.getSectionNames(), juce::StringArray ({ "System Collections", "My Collections", "Store" }));
    tree.setEnabledSections ({ "My Collections" });
    EXPECT_TRUE (searched (f, "A1"));
    EXPECT_FALSE (searched (f, "sys-1"));
    EXPECT_FALSE (searched (f, "S1"));
    EXPECT_EQ (tree.countUnsearchedCollections(), 2) << "sys-1 and S1; headings do not count";
}

// Cached nodes must come from the tree shown now, not from one that was
// replaced or a node that left it.
TEST (CollectionTreeView, FindCollectionAnswersFromTheCurrentTreeOnly)
{
    PanelFixture f;
    auto& tree = f.panel.getTree();
    const auto a1 = tree.findCollection ("A1");
    ASSERT_TRUE (a1.isValid());

    // The handle a1 keeps the removed node alive, so a stale cached copy would still be valid; the
    // lookup has to notice that the node left the tree.
    f.builder.find ("A").removeChild (a1, nullptr);
    EXPECT_FALSE (tree.findCollection ("A1").isValid()) << "a removed node is not handed out";

    // Both trees use the same ids, so only the ancestry of the node found tells which tree
    // answered.
    TreeBuilder other = TreeBuilder::standard ("user-2");
    tree.setRootCollection (other.root);
    const auto a = tree.findCollection ("A");
    EXPECT_TRUE (a.isAChildOf (other.root.tree)) << "another user's tree answers from its own nodes";
}

TEST (CollectionTreeView, AnotherUserRebuildsTheItemsTheSameUserKeepsThem)
{
    PanelFixture f;
    auto& tree = f.panel.getTree();
    // The item's address is kept because equal pointers prove that it was reused, not rebuilt in
    // the same shape.
    auto* before = f.item ("A");
    f.panel.reload (true);
    EXPECT_EQ (f.item ("A"), before);
    EXPECT_TRUE (f.item ("A")->isExpanded());

    TreeBuilder other = TreeBuilder::standard ("user-2");
    tree.setRootCollection (other.root);
    EXPECT_EQ (tree.getRootCollectionItem()->getNode(), other.root.tree);
}

TEST (CollectionTreeView, DropPositionsInARow)
{
    struct Case
    {
        int y;
        bool expanded;
        int position;
    };
    // In a closed row of height 41, y 0 to 10 means before (0), 11 to 30 means inside (-1) and 31
    // to 41 means after (1). An expanded row has no lower band: y 31 gives -1, while y 5 still
    // gives 0.
    for (auto c : { Case { 0, false, 0 }, Case { 10, false, 0 }, Case { 11, false, -1 }, Case { 20, false, -1 }, Case { 30, false, -1 }, Case { 31, false, 1 },
                    Case { 41, false, 1 }, Case { 31, true, -1 }, Case { 5, true, 0 } })
        EXPECT_EQ (CollectionDnDTarget::positionInRow (c.y, 41, c.expanded), c.position) << "y " << c.y << (c.expanded ? " expanded" : "");
}

TEST (CollectionTreeView, CopyFlagFollowsTheModifiersAndTheSource)
{
    CollectionTree tree (nullptr);
    auto& target = *tree.getDropTarget();
    juce::ModifierKeys mods;
    // Replaces the reading of the real keyboard; each case below only assigns mods.
    target.getModifiers().getModifiers = [&] { return mods; };
    struct Case
    {
        const char* description;
        int mods;
        bool copy;
    };
    // Sounds from the results are copied unless Shift is held, while tree items and external files
    // are moved unless Ctrl is held.
    for (auto c : { Case { "ResultsComponent", 0, true }, Case { "ResultsComponent", juce::ModifierKeys::shiftModifier, false },
                    Case { "ResultsComponent", juce::ModifierKeys::ctrlModifier, true }, Case { "CollectionTreeItem", 0, false },
                    Case { "CollectionTreeItem", juce::ModifierKeys::ctrlModifier, true }, Case { "ExternalFiles", 0, false },
                    Case { "ExternalFiles", juce::ModifierKeys::ctrlModifier, true } })
    {
        mods = juce::ModifierKeys (c.mods);
        juce::DragAndDropTarget::SourceDetails s (juce::String (c.description), nullptr, { 5, 5000 });
        target.update (s);
        // updateOperation takes no arguments, so update has to run first to supply the source of
        // this case.
        target.getModifiers().updateOperation();
        EXPECT_EQ (target.getDetails().has (CollectionDnDTarget::copy), c.copy) << c.description << " mods " << c.mods;
    }
}

TEST (CollectionTreeView, RestingInTheMiddleOfACollapsedRowExpandsIt)
{
    PanelFixture f;
    auto& tree = f.panel.getTree();
    auto* b = tree.getRowFor (f.item ("B"));
    ASSERT_NE (b, nullptr);
    auto& target = *tree.getDropTarget();
    // Drag positions are in the tree's coordinates, so a point 20 pixels down the row has to be
    // converted first.
    const auto middle = tree.getLocalPoint (b, juce::Point<int> (100, 20));
    juce::DragAndDropTarget::SourceDetails s ("ResultsComponent", nullptr, middle);
    target.update (s);
    EXPECT_EQ (target.getDetails().position, -1);
    EXPECT_TRUE (target.getModifiers().isTimerRunning());
    EXPECT_EQ (target.getModifiers().getTimerInterval(), 1500);
    // Calling the callback directly stands for the 1500 ms wait, so the test needs no running
    // message loop.
    target.getModifiers().timerCallback();
    EXPECT_TRUE (f.item ("B")->isExpanded());

    // On the top edge the timer does not run.
    auto* a = tree.getRowFor (f.item ("A2"));
    juce::DragAndDropTarget::SourceDetails edge ("ResultsComponent", nullptr, tree.getLocalPoint (a, juce::Point<int> (100, 3)));
    target.update (edge);
    EXPECT_EQ (target.getDetails().position, 0);
    EXPECT_FALSE (target.getModifiers().isTimerRunning());
}

TEST (CollectionTreeView, DraggingBelowTheRowsTargetsTheLastSection)
{
    PanelFixture f;
    auto& tree = f.panel.getTree();
    auto& target = *tree.getDropTarget();
    juce::DragAndDropTarget::SourceDetails s ("ResultsComponent", nullptr, { 100, tree.getHeight() - 2 });
    target.update (s);
    EXPECT_TRUE (target.getDetails().beyondEnd);
    EXPECT_EQ (target.getDetails().position, 1);
    ASSERT_NE (target.getRow(), nullptr);
    // The row is the Store heading and not S1, the last visible row: with position 1 the drop goes
    // after the whole section.
    EXPECT_EQ (target.getRow()->getItem()->getId(), CollectionIds::stc);
}
} // namespace orvanta::test
