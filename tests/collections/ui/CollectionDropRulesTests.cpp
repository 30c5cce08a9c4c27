/*
 * Checks which drags the collection tree accepts and what a drop then does to the nodes. A
 * prepared tree with differing access levels and two watched folders is shown in a panel. A table
 * puts single drags to the tree's permission check, which moves nothing, while the later tests
 * send drops through the tree and read the result from the store's recorded calls and the node
 * tree. Rows are looked up by collection id when a drag is set up, so the panel has to be settled
 * after a change before new or moved rows are used.
 */
#include "CollectionTreeFixtures.h"

#include "collections/ui/CollectionDnDTarget.h"
#include "collections/ui/SharedCollectionTreeComponent.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
using namespace colltree;
namespace F = CollectionInfoFields;

namespace
{
// Adds the cases the standard tree lacks. W and V are targets that must refuse, one for being
// watched and one for its access of 1. SW is a watched folder in the system section, used as a
// source that may be reordered there but not leave.
TreeBuilder dropTree()
{
    auto b = TreeBuilder::standard();
    auto myc = CollectionInfo (b.find (CollectionIds::myc));
    b.add (myc, "W", "Watched").setWatchedPath ("/tmp/watched");
    b.add (myc, "V", "Viewer's", 1);
    b.add (CollectionInfo (b.find (CollectionIds::syc)), "SW", "System watched").setWatchedPath ("/tmp/system");
    return b;
}

struct DropFixture : PanelFixture
{
    DropFixture()
        : PanelFixture (dropTree())
    {
    }

    // Puts one drag to the tree as a question. The details are a local object, so the tree's own
    // drop target keeps its state and many cases can share a fixture.
    bool allowed (const char* description, const juce::String& sourceId, const juce::String& targetId, int position, bool copy)
    {
        auto& tree = panel.getTree();
        // Sounds and external files do not start on a tree row; an empty source id stands for that
        // and gives a null component.
        juce::Component* sourceRow = sourceId.isEmpty() ? nullptr : tree.getRowFor (item (sourceId));
        juce::DragAndDropTarget::SourceDetails source (juce::String (description), sourceRow, {});
        CollectionDnDTarget::TargetDetails details;
        details.rowComponent = tree.getRowFor (item (targetId));
        details.position = position;
        // The position and its flag have to agree: -1 means on the row itself and clears the flag,
        // while 0 and 1 mean before and after it and set the flag.
        details.set (CollectionDnDTarget::hasPosition, position != -1);
        details.set (CollectionDnDTarget::copy, copy);
        return tree.isDropAllowed (source, details);
    }

    // Drops with the drop target's details as they stand.
    void drop (const juce::String& sourceId, const juce::String& targetId, int position, bool copy, const char* description = "CollectionTreeItem")
    {
        auto& tree = panel.getTree();
        // itemDropped is handed the drag source and nothing about the target. The tree takes that
        // from its drop target, so the details must be filled in there before the call.
        auto& d = tree.getDropTarget()->getDetailsForEdit();
        d.rowComponent = tree.getRowFor (item (targetId));
        d.position = position;
        d.set (CollectionDnDTarget::hasPosition, position != -1);
        d.set (CollectionDnDTarget::copy, copy);
        juce::Component* sourceRow = sourceId.isEmpty() ? nullptr : tree.getRowFor (item (sourceId));
        tree.itemDropped (juce::DragAndDropTarget::SourceDetails (juce::String (description), sourceRow, {}));
    }
};
} // namespace

// The drop matrix: what may land where, by the kind of drag.
TEST (CollectionDropRules, Matrix)
{
    // One fixture serves the whole table, which works because the cases ask and do not drop.
    DropFixture f;
    struct Case
    {
        const char* description;
        const char* source;
        const char* target;
        int position; // -1 on the row, 0 before, 1 after
        bool copy, allowed;
        const char* why;
    };
    // Many rows differ from a neighbour in one value, so the pair shows what decides. A1 onto A is
    // refused without copy and accepted with it; A onto A1 is refused either way, as a collection
    // cannot go into its own descendant.
    const Case cases[] = {
        { "CollectionTreeItem", "A1", "A", -1, false, false, "onto its own parent without Ctrl" },
        { "CollectionTreeItem", "A1", "A", -1, true, true, "onto its own parent with Ctrl: a copy" },
        { "CollectionTreeItem", "A", "A1", -1, false, false, "onto a descendant" },
        { "CollectionTreeItem", "A", "A1", -1, true, false, "onto a descendant, even with Ctrl" },
        { "CollectionTreeItem", "A1", "B", -1, false, true, "into an Editor's collection" },
        { "CollectionTreeItem", "A1", "V", -1, false, false, "into a Viewer's collection" },
        { "CollectionTreeItem", "A1", "W", -1, false, false, "into a watched folder" },
        { "CollectionTreeItem", "myc", "A", -1, false, false, "a heading onto a row" },
        { "CollectionTreeItem", "myc", "syc", 0, false, true, "a heading between section rows" },
        { "CollectionTreeItem", "A", "syc", 0, false, false, "a collection between section rows" },
        { "CollectionTreeItem", "A2", "A1", 0, false, true, "reordering inside the parent" },
        { "CollectionTreeItem", "A1", "A1", 1, false, false, "between rows next to itself without Ctrl" },
        { "CollectionTreeItem", "B", "sys-1", 0, false, false, "a cloud collection of My Collections out of its section" },
        { "CollectionTreeItem", "SW", "sys-1", 0, false, true, "a system watched folder between its siblings" },
        { "CollectionTreeItem", "SW", "A", -1, false, false, "a system watched folder onto a row" },
        { "CollectionTreeItem", "SW", "A", 0, false, false, "a system watched folder into My Collections" },
        { "CollectionTreeItem", "", "A", -1, false, false, "a collection drag without a source row" },
        { "ResultsComponent", "", "A", -1, true, true, "sounds onto a local collection of My Collections" },
        { "ResultsComponent", "", "sys-1", -1, true, true, "sounds onto a local system collection" },
        { "ResultsComponent", "", "A", 0, true, false, "sounds between rows" },
        { "ResultsComponent", "", "W", -1, true, false, "sounds onto a watched folder" },
        { "ResultsComponent", "", "V", -1, true, false, "sounds onto a Viewer's collection" },
        { "ResultsComponent", "", "S1", -1, true, false, "sounds onto a store collection" },
        { "ResultsComponent", "", "B", -1, true, false, "sounds onto a collection that is not local" },
        { "ExternalFiles", "", "A", -1, false, true, "files onto a local collection" },
        { "ExternalFiles", "", "W", -1, false, false, "files onto a watched folder" },
        { "SomethingElse", "", "A", -1, false, false, "an unknown drag" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (f.allowed (c.description, c.source, c.target, c.position, c.copy), c.allowed) << c.why;
}

// A1 is at index 0 and A2 at 1, so after A2 means insertion point 2. Taking A1 out first shifts
// the rest up by one, which makes the index passed to the store 1.
TEST (CollectionDropRules, MovingDownInsideTheParentLandsWhereTheMarkShowed)
{
    DropFixture f;
    f.drop ("A1", "A2", 1, false);
    // Stops the test here if no call was made, since back() on an empty vector is undefined.
    ASSERT_FALSE (f.store.calls.empty());
    EXPECT_EQ (f.store.calls.back().what, "move");
    EXPECT_EQ (f.store.calls.back().index, 1) << "one less: A1 came from before the insertion point";
    EXPECT_EQ (f.builder.find ("A").getChild (0).getProperty (F::id).toString(), "A2");
    EXPECT_EQ (f.builder.find ("A").getChild (1).getProperty (F::id).toString(), "A1");
}

// A drop on a row has no position of its own, so the target's open state picks it: index 0 in a
// closed collection, the end in an open one.
TEST (CollectionDropRules, OnAClosedCollectionFirstOnAnOpenOneLast)
{
    DropFixture f;
    f.item ("B")->setExpanded (false);
    // B needs a child beforehand. In an empty collection first and last would both be index 0, and
    // the test could not tell them apart.
    f.builder.add (CollectionInfo (f.builder.find ("B")), "B1", "Beta One");
    f.item ("B")->setExpanded (false);
    f.settle();
    f.drop ("A1", "B", -1, false);
    EXPECT_EQ (f.store.calls.back().index, 0);
    EXPECT_EQ (f.builder.find ("B").getChild (0).getProperty (F::id).toString(), "A1");

    // Lets the panel catch up with the first move before B is looked up as a source.
    f.settle();
    f.drop ("B", "A", -1, false);
    // A is open and, with A1 gone, holds A2 only: B goes after it.
    EXPECT_EQ (f.store.calls.back().what, "move");
    EXPECT_EQ (f.store.calls.back().index, 1);
    EXPECT_EQ (f.builder.find ("A").getChild (1).getProperty (F::id).toString(), "B");
}

// Dragging one row of a selection moves the whole selection, and the selection has to survive
// although the nodes get a new parent.
TEST (CollectionDropRules, DraggedSelectionIsSelectedAgainAfterTheDrop)
{
    DropFixture f;
    auto& tree = f.panel.getTree();
    tree.handleItemClick (f.item ("A1"), {});
    // The Ctrl modifier adds A2 to the selection; a plain click would have left A2 selected alone.
    tree.handleItemClick (f.item ("A2"), juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    f.drop ("A1", "V", 0, false); // between rows, into the open My Collections
    f.settle();
    // One drop, two recorded moves: one for each selected collection, though A1 alone was named as
    // the source.
    EXPECT_EQ (f.store.names(), juce::StringArray ({ "move", "move" }));
    EXPECT_EQ (f.builder.find ("A1").getParent(), f.builder.find (CollectionIds::myc));
    EXPECT_EQ (f.builder.find ("A2").getParent(), f.builder.find (CollectionIds::myc));
    ASSERT_NE (f.item ("A1"), nullptr);
    EXPECT_TRUE (f.item ("A1")->isSelected());
    EXPECT_TRUE (f.item ("A2")->isSelected());
}

// Contrasts a refused collection drag, which leaves the store untouched and writes to the log,
// with a sounds drag, which is passed to a callback.
TEST (CollectionDropRules, RefusedDropsChangeNothingAndSaySo)
{
    DropFixture f;
    f.drop ("A", "A1", -1, false);
    EXPECT_TRUE (f.store.calls.empty());
    EXPECT_TRUE (logText().contains ("CollectionTree::handleDrop:\tInvalid drag Operation!"));

    juce::Array<CollectionInfo> dropped;
    f.panel.getTree().onSoundsDropped = [&] (CollectionInfo c) { dropped.add (c); };
    f.drop ({}, "A", -1, true, "ResultsComponent");
    // Must hold before the element is read; the callback receives the collection under the drop.
    ASSERT_EQ (dropped.size(), 1);
    EXPECT_EQ (dropped[0].getId(), "A");
}
} // namespace orvanta::test
