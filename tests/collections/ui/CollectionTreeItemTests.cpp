/*
 * Exercises the items of the collection tree: when they are created and dropped, how they read and
 * write flags in the value tree, and what their access level permits. Most tests show the standard
 * tree in a real tree component without a panel, open the sections they need, act on an item and
 * then check either the items or the underlying nodes. Items exist just for the children of open
 * parents, while the nodes are there throughout, so a hidden collection has to be checked through
 * the builder. The access table builds lone items without any tree.
 */
#include "CollectionTreeFixtures.h"

#include "collections/ui/CollectionTree.h"
#include "collections/ui/CollectionTreeItem.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
using namespace colltree;
namespace F = CollectionInfoFields;

namespace
{
struct TreeFixture
{
    // The root is set last, once the component has its size. Setting it builds the section items,
    // so flags that should count at that point must be in the builder passed in.
    explicit TreeFixture (TreeBuilder b = TreeBuilder::standard())
        : builder (std::move (b))
    {
        tree.setSize (400, 800);
        tree.setRootCollection (builder.root);
    }

    CollectionTreeItem* root() { return tree.getRootCollectionItem(); }
    CollectionTreeItem* item (const juce::String& id) { return root()->findItemById (id); }

    TreeBuilder builder;
    CollectionTree tree { nullptr };
};
} // namespace

// Items are looked up again after each opening or closing, because closing A destroys the items
// below it and a pointer kept to A1 would dangle. The nodes themselves stay in the value tree.
TEST (CollectionTreeItem, SubItemsAreBuiltOnlyWhenAnItemOpens)
{
    TreeFixture f;
    ASSERT_NE (f.item (CollectionIds::myc), nullptr) << "the root opens with the tree";
    EXPECT_EQ (f.item ("A"), nullptr) << "a closed section holds no items";

    f.item (CollectionIds::myc)->setExpanded (true);
    ASSERT_NE (f.item ("A"), nullptr);
    EXPECT_EQ (f.item ("A1"), nullptr);

    f.item ("A")->setExpanded (true);
    EXPECT_NE (f.item ("A1"), nullptr);
    EXPECT_TRUE ((bool) f.builder.find ("A").getProperty (F::expanded));

    f.item ("A")->setExpanded (false);
    EXPECT_EQ (f.item ("A1"), nullptr) << "closing throws the sub-items away";
    EXPECT_FALSE ((bool) f.builder.find ("A").getProperty (F::expanded));
}

TEST (CollectionTreeItem, OpeningRestoresExpandedChildrenRecursively)
{
    TreeBuilder b = TreeBuilder::standard();
    // Both flags are written before the fixture exists, so showing the tree has to open myc and
    // then A inside it without a single setExpanded call.
    b.find (CollectionIds::myc).setProperty (F::expanded, true, nullptr);
    b.find ("A").setProperty (F::expanded, true, nullptr);
    TreeFixture f (std::move (b));
    EXPECT_NE (f.item ("A1"), nullptr);
    EXPECT_TRUE (f.item ("A")->isOpen());
}

TEST (CollectionTreeItem, HeightsDefaultsAndUniqueName)
{
    TreeFixture f;
    f.item (CollectionIds::myc)->setExpanded (true);
    EXPECT_EQ (f.root()->getItemHeight(), 0);
    EXPECT_EQ (f.item (CollectionIds::myc)->getItemHeight(), 58);
    EXPECT_EQ (f.item ("A")->getItemHeight(), 41);

    auto* a = f.item ("A");
    EXPECT_TRUE (a->isSearched()) << "no \"searched\" property reads as searched";
    EXPECT_FALSE (a->isExpanded());
    EXPECT_FALSE (a->isTargeted());
    EXPECT_EQ (a->getUniqueName(), juce::String ((juce::int64) f.builder.find ("A").getProperty (F::uniqueId)));

    // A node without properties shows the fallbacks: a missing unique id reads as 0, and so does a
    // missing access level.
    CollectionTreeItem orphan (juce::ValueTree ("collections"), nullptr, 0, 0);
    EXPECT_EQ (orphan.getUniqueName(), "0");
    EXPECT_EQ (orphan.getAccess(), 0);
    EXPECT_TRUE (orphan.getId().isEmpty());
}

TEST (CollectionTreeItem, TurningSearchOffReachesNeverShownDescendantsWithOneCallback)
{
    TreeFixture f;
    int calls = 0;
    f.tree.onSearchedChanged = [&] { ++calls; };
    f.item (CollectionIds::myc)->setExpanded (true);
    ASSERT_EQ (f.item ("A1"), nullptr) << "A1 has never been shown";

    // A1 and A2 have no items here, so the change must travel through the nodes. Three nodes
    // change, yet the callback runs once, which keeps a listener from repeating its work for each
    // descendant.
    f.item ("A")->setSearched (false);
    EXPECT_EQ (calls, 1);
    // The default of true matters: a node without the flag counts as searched, so these checks
    // pass only if false was really written.
    for (auto id : { "A", "A1", "A2" })
        EXPECT_FALSE ((bool) f.builder.find (id).getProperty (F::searched, true)) << id;
    EXPECT_TRUE ((bool) f.builder.find ("B").getProperty (F::searched, true));
}

TEST (CollectionTreeItem, SearchToggleClearsTheSelection)
{
    TreeFixture f;
    f.item (CollectionIds::myc)->setExpanded (true);
    f.item ("B")->setSelected (true, true);
    // The toggle is on A while B is the selected item, so the whole selection is dropped and not
    // just that of the toggled item.
    f.item ("A")->searchToggled (false);
    EXPECT_EQ (f.tree.getNumSelectedItems(), 0);
}

TEST (CollectionTreeItem, AChooserTreeOmitsViewerAndNoAccessCollections)
{
    TreeBuilder b = TreeBuilder::standard();
    auto myc = CollectionInfo (b.find (CollectionIds::myc));
    // Access 1 is left out and access 2, which B has, is kept. V1 has access 4 but sits below V,
    // so its own level does not bring it back.
    auto viewer = b.add (myc, "V", "Viewer", 1);
    b.add (viewer, "V1", "Editable below a viewer", 4);
    b.add (myc, "N", "No access", 0);

    CollectionTree chooser (nullptr);
    // Switched off before the root is set, because the sections are built then and the filter
    // applies to them as well.
    chooser.isMainTree = false;
    chooser.setRootCollection (b.root);
    auto* root = chooser.getRootCollectionItem();
    root->findItemById (CollectionIds::myc)->setExpanded (true);

    EXPECT_NE (root->findItemById ("A"), nullptr);
    EXPECT_NE (root->findItemById ("B"), nullptr) << "Editor";
    EXPECT_EQ (root->findItemById ("V"), nullptr);
    EXPECT_EQ (root->findItemById ("V1"), nullptr) << "nor the descendants of one left out";
    EXPECT_EQ (root->findItemById ("N"), nullptr);
    EXPECT_EQ (root->findItemById ("stc"), nullptr) << "the Viewer's store section too";
}

TEST (CollectionTreeItem, TargetRequestsToggleAndMoveTheTarget)
{
    TreeFixture f;
    int changes = 0;
    f.tree.onTargetChanged = [&] { ++changes; };
    f.item (CollectionIds::myc)->setExpanded (true);

    f.item ("A")->targetRequested (true);
    EXPECT_TRUE (f.item ("A")->isTargeted());
    // Moving the target from A to B counts as one change, not as a clear plus a set. With A set
    // first and B cleared last, that makes three.
    f.item ("B")->targetRequested (true);
    EXPECT_FALSE (f.item ("A")->isTargeted());
    EXPECT_TRUE (f.item ("B")->isTargeted());
    f.item ("B")->targetRequested (true);
    EXPECT_FALSE (f.item ("B")->isTargeted()) << "a second request clears the target";
    EXPECT_EQ (changes, 3);
}

TEST (CollectionTreeItem, AGainedChildExpandsItsParentUnlessWatchedOrLoading)
{
    TreeFixture f;
    f.item (CollectionIds::myc)->setExpanded (true);
    auto b = CollectionInfo (f.builder.find ("B"));
    ASSERT_FALSE (f.item ("B")->isExpanded());

    // Nothing is opened by hand: adding the node to the value tree is enough to make B expand and
    // get an item for B1.
    f.builder.add (b, "B1", "Beta One");
    EXPECT_TRUE (f.item ("B")->isExpanded());
    EXPECT_NE (f.item ("B1"), nullptr);

    auto watched = f.builder.add (CollectionInfo (f.builder.find (CollectionIds::myc)), "W", "Watched");
    // The path has to be set before W1 is added, since W gains its first child on the next line
    // and is then judged as watched or not.
    watched.setWatchedPath ("/tmp/w");
    f.builder.add (watched, "W1", "Inside");
    EXPECT_FALSE (f.item ("W")->isExpanded());

    // A must be open so that A2 has an item. Without one, A2 would stay closed for lack of
    // anything to react, and the loading check would prove nothing.
    f.item ("A")->setExpanded (true);
    ASSERT_NE (f.item ("A2"), nullptr);
    // The flag sits on the root but holds for A2, two levels below the section. It is cleared
    // again before the check, so A2 must not catch up afterwards either.
    f.builder.root.tree.setProperty (F::isLoading, true, nullptr);
    f.builder.add (CollectionInfo (f.builder.find ("A2")), "A21", "Loading");
    f.builder.root.tree.setProperty (F::isLoading, false, nullptr);
    EXPECT_FALSE ((bool) f.builder.find ("A2").getProperty (F::expanded, false));
}

// The access rules, one row per level and kind of node.
TEST (CollectionTreeItem, AccessAndOperationTables)
{
    // The expected answers for one combination of access, heading, watched path and depth. The
    // depth is handed to the item directly, 1 for a section, 2 for a collection in it and 3 for
    // one below that.
    struct Row
    {
        int access;
        bool heading, watched;
        int depth;
        bool readOnly, edit, editOutsideWatched, admin, rename, watchedOrAdmin, remove;
        bool ops[7];
    };
    // Operation 0 needs access 1, operation 1 needs 2, operations 2 to 4 need 3, and 5 and 6 need
    // 4. A watched path takes away operation 2 and renaming at any level shown. A heading is
    // refused everything, yet is not read-only, so isReadOnly is not the opposite of
    // hasEditAccess. At depth 3 a watched folder loses canDelete but keeps operations 5 and 6.
    const Row rows[] = {
        // access heading watched depth | readOnly edit editOW admin rename wOrA delete | canPerform 0..6
        { 0, false, false, 2, true, false, false, false, false, false, false, { false, false, false, false, false, false, false } },
        { 1, false, false, 2, true, false, false, false, false, false, false, { true, false, false, false, false, false, false } },
        { 2, false, false, 2, false, true, true, false, false, false, false, { true, true, false, false, false, false, false } },
        { 3, false, false, 2, false, true, true, true, true, true, false, { true, true, true, true, true, false, false } },
        { 4, false, false, 2, false, true, true, true, true, true, true, { true, true, true, true, true, true, true } },
        { 4, true, false, 1, false, false, false, false, false, false, false, { false, false, false, false, false, false, false } },
        { 4, false, true, 2, false, true, false, true, false, true, true, { true, true, false, true, true, true, true } },
        { 4, false, true, 3, false, true, false, true, false, true, false, { true, true, false, true, true, true, true } },
        { 2, false, true, 3, false, true, false, false, false, true, false, { true, true, false, false, false, false, false } },
    };

    for (const auto& r : rows)
    {
        CollectionInfo c;
        c.setUserLibId ("x");
        c.setAccess (r.access);
        c.setIsHeading (r.heading);
        c.setSource (local);
        if (r.watched)
            c.setWatchedPath ("/tmp/watched");
        CollectionTreeItem item (c.tree, nullptr, r.depth, 0);
        // Names the row in a failure message. The checks are EXPECT, so one wrong row does not
        // hide the rest.
        SCOPED_TRACE ("access " + juce::String (r.access) + (r.heading ? " heading" : "") + (r.watched ? " watched" : "") + " depth " + juce::String (r.depth));
        EXPECT_EQ (item.isReadOnly(), r.readOnly);
        EXPECT_EQ (item.hasEditAccess(), r.edit);
        EXPECT_EQ (item.hasEditAccessOutsideWatchedFolders(), r.editOutsideWatched);
        EXPECT_EQ (item.hasAdminAccess(), r.admin);
        EXPECT_EQ (item.canRename(), r.rename);
        EXPECT_EQ (item.isWatchedOrHasAdminAccess(), r.watchedOrAdmin);
        EXPECT_EQ (item.canDelete(), r.remove);
        for (int op = 0; op < 7; ++op)
            EXPECT_EQ (item.canPerform (op), r.ops[op]) << "operation " << op;
        // One past the last operation is refused even with access 4.
        EXPECT_FALSE (item.canPerform (7));
    }
}

TEST (CollectionTreeItem, SectionQueries)
{
    TreeFixture f;
    // The sections are opened first, as the collections asked about below would otherwise have no
    // items.
    for (auto id : { CollectionIds::syc, CollectionIds::myc, CollectionIds::stc })
        f.item (id)->setExpanded (true);
    EXPECT_TRUE (f.item ("sys-1")->isLocalInSystemSection());
    EXPECT_TRUE (f.item ("A")->isLocalInMySection());
    EXPECT_TRUE (f.item ("B")->isNonLocalInMySection());
    EXPECT_TRUE (f.item ("S1")->isStoreCollection());
    EXPECT_FALSE (f.item ("A")->isStoreCollection());
    EXPECT_EQ (f.item ("A")->getSectionItem(), f.item (CollectionIds::myc));
    EXPECT_EQ (f.item ("A")->getTopLevelItem(), f.item ("A"));
    // A section is not its own top-level item; that term starts with the collections directly
    // below it.
    EXPECT_EQ (f.item (CollectionIds::myc)->getTopLevelItem(), nullptr);
    EXPECT_EQ (f.root()->getSectionItem(), nullptr);
}

TEST (CollectionTreeItem, CollapsedDescendantsAndVisibleHeights)
{
    TreeFixture f;
    f.item (CollectionIds::myc)->setExpanded (true);
    auto* a = f.item ("A");
    // Written straight to the node, because setSearched would also turn off A1 and A2 and leave no
    // searched child hidden below A.
    f.builder.find ("A").setProperty (F::searched, false, nullptr);
    EXPECT_TRUE (a->hasCollapsedDescendants()) << "A is not searched, closed, and its children are searched";
    a->setExpanded (true);
    EXPECT_FALSE (a->hasCollapsedDescendants());
    // A, A1 and A2 are visible at 41 each, 123 in all.
    EXPECT_EQ (a->getTotalVisibleHeight(), 41 * 3);
    // B still follows in My Collections, so the group ends with the children of A and not with the
    // section.
    EXPECT_TRUE (f.item ("A2")->isLastVisibleInGroup());
    EXPECT_FALSE (f.item ("A1")->isLastVisibleInGroup());
}
} // namespace orvanta::test
