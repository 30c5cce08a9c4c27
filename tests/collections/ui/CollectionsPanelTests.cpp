/*
 * Runs the panel's operations on collections and sounds against a store that records each call and
 * can be told to fail, then compares the calls with the resulting tree. A recorded call also holds
 * the parent's child count at that moment, which shows whether the tree changed before or after
 * the store. Refused operations are recognised by an empty call list, an unchanged tree and, in
 * many cases, a log line. The later tests cover notifications, dropped sounds, the view state
 * saved per user and the layout. Saved options outlive a fixture, which the view state test relies
 * on.
 */
#include "CollectionTreeFixtures.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
using namespace colltree;
namespace F = CollectionInfoFields;

namespace
{
// Joining the ids in child order lets one string comparison check members, order and count; a node
// without children gives an empty string.
juce::String childIds (const juce::ValueTree& node)
{
    juce::StringArray ids;
    for (const auto& c : node)
        ids.add (c.getProperty (F::id).toString());
    return ids.joinIntoString (",");
}

// Looks for the prefix, a tab and the text anywhere in the log, so the position of the line does
// not matter.
bool logged (const juce::String& prefix, const juce::String& text) { return logText().contains (prefix + "\t" + text); }
} // namespace

TEST (CollectionOperations, CreateWritesTheStoreBeforeTheTree)
{
    PanelFixture f;
    // Index 1 lies between A1 and A2. The store is told in two steps, a create and then a move to
    // that index, and the tree follows only afterwards.
    const auto made = f.panel.createCollection ("Collection", "A", {}, 1, false, true, true);
    ASSERT_TRUE (made.isValid());
    ASSERT_EQ (f.store.names(), juce::StringArray ({ "create", "move" }));
    EXPECT_EQ (f.store.calls[0].parentChildrenAtCall, 2) << "the tree had not changed yet";
    EXPECT_EQ (f.store.calls[1].index, 1);
    EXPECT_EQ (childIds (f.builder.find ("A")), "A1," + made.getId() + ",A2");
    EXPECT_NE (made.getUniqueId(), 0);
    // The parent also keeps a list of child ids apart from its child nodes; the new id must stand
    // at the same place in both.
    EXPECT_EQ (CollectionInfo (f.builder.find ("A")).getChildIds()[1], made.getId());
}

TEST (CollectionOperations, CreateNeedsAnEditorParentAndDefaultsToSystemCollections)
{
    PanelFixture f;
    // Replaces the dialog hook so that a refusal cannot open a window; the test judges by the
    // returned id and the store calls.
    f.panel.showDialog = [] (MessageDialog&, const MessageDialog::Options&, int, int) {};
    EXPECT_TRUE (f.panel.addCollection ("V-none", -1, "x", {}).isEmpty()) << "a parent that names no node";
    EXPECT_TRUE (f.panel.addCollection ("S1", -1, "x", {}).isEmpty()) << "a Viewer's collection";
    EXPECT_TRUE (f.store.calls.empty());

    EXPECT_FALSE (f.panel.addCollection ("B", -1, "x", {}).isEmpty()) << "an Editor's collection";
    // An empty parent id means the default parent, whereas an id that names no node is refused
    // above.
    const auto underSystem = f.panel.addCollection ({}, -1, "y", {});
    EXPECT_TRUE (childIds (f.builder.find (CollectionIds::syc)).contains (underSystem));

    // With the store refusing, the failure is logged at two levels, the returned id is empty and A
    // keeps its two children.
    f.store.failCreate = true;
    EXPECT_TRUE (f.panel.addCollection ("A", -1, "Refused", {}).isEmpty());
    EXPECT_TRUE (logged ("CollectionTree::database_add:", "Failed to create item: Refused"));
    EXPECT_TRUE (logged ("CollectionTree::addCollection:", "Failed to add collection: Refused"));
    EXPECT_EQ (f.builder.find ("A").getNumChildren(), 2);
}

// Online the tree holds no system section unless the service lists one: a
// collection that names no parent is then the user's own.
TEST (CollectionOperations, WithoutASystemSectionANewCollectionGoesIntoMyCollections)
{
    // Built by hand because the standard tree has a System Collections section.
    TreeBuilder b;
    b.section (CollectionIds::myc, "My Collections");
    b.section (CollectionIds::stc, "Store", 1, "cloud-source");
    PanelFixture f (std::move (b));
    EXPECT_EQ (f.panel.defaultParentId(), CollectionIds::myc);
    const auto made = f.panel.createCollection ("Collection", {}, {}, -1, false, true, true);
    ASSERT_TRUE (made.isValid());
    EXPECT_EQ (childIds (f.builder.find (CollectionIds::myc)), made.getId());

    // The counterpart: as soon as the section exists, it is the default again.
    PanelFixture withSystem;
    EXPECT_EQ (withSystem.panel.defaultParentId(), CollectionIds::syc);
}

// Making, moving or copying a collection into a parent the tree does not
// hold tells the user so; nothing is written.
TEST (CollectionOperations, AnOperationWhoseParentIsMissingSaysSo)
{
    // Each case gets its own fixture in the loop, so calls and messages of one operation cannot
    // hide those of another.
    const struct
    {
        const char* what;
        std::function<void (CollectionsComponent&)> run;
    } cases[] = {
        { "create", [] (CollectionsComponent& p) { p.createCollection ("Field Recordings", "gone", {}, -1, false, true, true); } },
        { "move", [] (CollectionsComponent& p) { p.moveCollection ("A1", "gone", 0); } },
        { "copy", [] (CollectionsComponent& p) { p.copyCollection ("A1", "gone", 0, {}); } },
    };
    for (const auto& c : cases)
    {
        PanelFixture f;
        juce::StringArray messages;
        // The title comes first in the joined text, so startsWith below checks the title.
        f.panel.showDialog = [&] (MessageDialog&, const MessageDialog::Options& o, int, int) { messages.add (o.title + ": " + o.message); };
        c.run (f.panel);
        ASSERT_EQ (messages.size(), 1) << c.what;
        EXPECT_TRUE (messages[0].startsWith ("Parent collection missing")) << c.what << ": " << messages[0];
        EXPECT_TRUE (f.store.calls.empty()) << c.what;
        EXPECT_EQ (childIds (f.builder.find ("A")), "A1,A2") << c.what;
    }
}

TEST (CollectionOperations, MoveRefusesInvalidPairsAndMovesAfterTheStore)
{
    PanelFixture f;
    // A collection cannot be its own parent, and an empty id names nothing to move; both are
    // refused before the store is called.
    f.panel.moveCollection ("A", "A", 0);
    f.panel.moveCollection ("", "B", 0);
    EXPECT_TRUE (f.store.calls.empty());
    EXPECT_TRUE (logged ("CollectionTree::moveCollection:", "Invalid item or parent! id:A : A"));

    f.panel.moveCollection ("A2", "B", 0);
    ASSERT_EQ (f.store.names(), juce::StringArray ({ "move" }));
    // B was still empty when the store was called, so the node moved only after the store had
    // accepted.
    EXPECT_EQ (f.store.calls[0].parentChildrenAtCall, 0);
    EXPECT_EQ (childIds (f.builder.find ("B")), "A2");
    EXPECT_EQ (childIds (f.builder.find ("A")), "A1");

    f.store.failMove = true;
    f.panel.moveCollection ("A1", "B", 0);
    EXPECT_EQ (childIds (f.builder.find ("A")), "A1") << "a failed store move leaves the tree";
    EXPECT_TRUE (logged ("CollectionTree::database_move:", "Failed to move item: id:A1 : B"));
}

TEST (CollectionOperations, ACrossOwnerMoveIsACopyPlusADelete)
{
    PanelFixture f;
    // sys-1 changes owner here, so instead of a single move the store sees a copy and then a
    // delete of the source. Copying first means that a failure leaves the source in place.
    f.panel.moveCollection ("sys-1", CollectionIds::myc, -1);
    EXPECT_EQ (f.store.names(), juce::StringArray ({ "copy", "deleteStore" }));
    EXPECT_FALSE (f.builder.find ("sys-1").isValid());
    const auto myc = f.builder.find (CollectionIds::myc);
    // Index -1 appends, so the copy is the last child. It is still called "Library", without the "
    // copy" that copyCollection adds when no name is given.
    EXPECT_EQ (myc.getChild (myc.getNumChildren() - 1).getProperty (F::name).toString(), "Library") << "the copy keeps the name";

    // A new fixture is needed because the first one no longer has sys-1.
    PanelFixture g;
    g.store.failCopy = true;
    g.panel.moveCollection ("sys-1", CollectionIds::myc, -1);
    EXPECT_EQ (g.store.names(), juce::StringArray ({ "copy" }));
    EXPECT_TRUE (g.builder.find ("sys-1").isValid()) << "no delete when the copy failed";
}

TEST (CollectionOperations, CopyNamesAndPlacement)
{
    PanelFixture f;
    const auto unnamed = f.panel.copyCollection ("A1", "B", -1, {});
    EXPECT_EQ (unnamed.getName(), "Alpha One copy");
    // Index 0 puts this copy before the one appended with -1, hence the order named, unnamed
    // below.
    const auto named = f.panel.copyCollection ("A1", "B", 0, "Rain");
    EXPECT_EQ (named.getName(), "Rain");
    EXPECT_EQ (childIds (f.builder.find ("B")), named.getId() + "," + unnamed.getId());
    EXPECT_FALSE (f.panel.copyCollection ("A1", "A1", 0, {}).isValid());
    EXPECT_TRUE (logged ("CollectionTree::copyCollection:", "Invalid item or parent!A1 parent:A1"));
}

TEST (CollectionOperations, RenameRules)
{
    PanelFixture f;
    // A is already called "Alpha", so the rename ends with a log line and without a store call.
    f.panel.renameCollection ("A", "Alpha");
    EXPECT_TRUE (f.store.calls.empty());
    EXPECT_TRUE (logged ("CollectionTree::renameCollection:", "Name has not changed:Alpha"));

    f.panel.renameCollection ("A", "Rain");
    EXPECT_EQ (f.store.names(), juce::StringArray ({ "rename:Rain" }));
    EXPECT_EQ (f.builder.find ("A").getProperty (F::name).toString(), "Rain");

    // The store is asked before the node is changed, so a refusal leaves "Rain" in place and
    // nothing has to be undone.
    f.store.failRename = true;
    f.panel.renameCollection ("A", "Wind");
    EXPECT_EQ (f.builder.find ("A").getProperty (F::name).toString(), "Rain") << "a refused store write leaves the name";
}

// An Editor's new name is never uploaded and the next sync pass puts the
// old one back: only Admins and Owners rename.
TEST (CollectionOperations, EditorsCannotRename)
{
    PanelFixture f;
    // States the premise: access 2 is refused here, and raising the same node to 3 below is enough
    // to let the rename through.
    ASSERT_EQ ((int) f.builder.find ("B").getProperty (F::access), 2);
    f.panel.renameCollection ("B", "Renamed by an editor");
    EXPECT_TRUE (f.store.calls.empty());
    EXPECT_EQ (f.builder.find ("B").getProperty (F::name).toString(), "Beta");

    f.builder.find ("B").setProperty (F::access, 3, nullptr);
    f.panel.renameCollection ("B", "Renamed by an admin");
    EXPECT_EQ (f.builder.find ("B").getProperty (F::name).toString(), "Renamed by an admin");
}

// The root, the sections and headings are not collections one deletes.
TEST (CollectionOperations, DeleteRefusesTheRootSectionsAndHeadings)
{
    TreeBuilder b = TreeBuilder::standard();
    // H sits where an ordinary collection could sit, so it is its heading flag and not its
    // position that protects it.
    b.add (CollectionInfo (b.find (CollectionIds::myc)), "H", "A heading inside").setIsHeading (true);
    PanelFixture f (std::move (b));
    for (auto id : { CollectionIds::mongoRootCollection, juce::String(), CollectionIds::syc, CollectionIds::myc, CollectionIds::stc, juce::String ("H") })
    {
        EXPECT_FALSE (f.panel.deleteCollection (id)) << id;
    }
    EXPECT_TRUE (f.store.calls.empty());
    EXPECT_EQ (f.builder.root.tree.getNumChildren(), 3);
    EXPECT_TRUE (f.builder.find ("H").isValid());
}

TEST (CollectionOperations, DeleteRemovesTheNodeFirstThenStoreOrCache)
{
    PanelFixture f;
    EXPECT_TRUE (f.panel.deleteCollection ("sys-1"));
    EXPECT_TRUE (f.panel.deleteCollection ("A"));
    // The two deletes end in different calls, deleteStore for sys-1 and deleteCloud for A. The
    // list is in call order, so calls[1] belongs to A.
    ASSERT_EQ (f.store.names(), juce::StringArray ({ "deleteStore", "deleteCloud" }));
    EXPECT_EQ (f.store.calls[1].parentChildrenAtCall, 0) << "the node had left the tree";
    EXPECT_FALSE (f.builder.find ("A").isValid());

    int filterUpdates = 0;
    f.panel.onSearchFiltersChanged = [&] { ++filterUpdates; };
    // An unknown id is logged, and the filter change is still announced once. The counter is set
    // up after the two deletes above, so they do not count.
    f.panel.deleteWatchedCollection ("gone");
    EXPECT_TRUE (logged ("CollectionTree::deleteWatchedCollection:", "Failed to delete collection: gone"));
    EXPECT_EQ (filterUpdates, 1);
}

TEST (CollectionOperations, AWatchedFolderLandsInNameOrder)
{
    TreeBuilder b;
    auto syc = b.section (CollectionIds::syc, "System Collections");
    b.add (syc, "a", "Alpha");
    b.add (syc, "g", "Gamma");
    PanelFixture f (std::move (b));
    juce::Array<CollectionInfo> scanned;
    // Replaces the scan, so the folder need not exist on disk; the test only counts that one scan
    // was requested.
    f.panel.scanWatchedCollection = [&] (CollectionInfo c) { scanned.add (c); };

    f.panel.createWatchedFolderCollection (juce::File ("/tmp/sounds/beta"), {});
    const auto section = f.builder.find (CollectionIds::syc);
    ASSERT_EQ (section.getNumChildren(), 3);
    // The order ignores case: "beta" goes between "Alpha" and "Gamma" at index 1. Comparing raw
    // characters would put the lower-case b after "Gamma", at index 2.
    EXPECT_EQ (section.getChild (1).getProperty (F::name).toString(), "beta");
    EXPECT_EQ (section.getChild (1).getProperty (F::watchedPath).toString(), "/tmp/sounds/beta");
    EXPECT_EQ (section.getChild (1).getProperty (F::icon).toString(), "Folder_Icon");
    ASSERT_EQ (scanned.size(), 1);
    EXPECT_TRUE (f.store.names().contains ("save"));

    // Names the section outright where the first call left the parent empty; both land in System
    // Collections. "zulu" sorts last, so it becomes child 3.
    f.panel.createWatchedFolderCollection (juce::File ("/tmp/sounds/zulu"), CollectionIds::syc);
    EXPECT_EQ (section.getChild (3).getProperty (F::name).toString(), "zulu");
}

TEST (CollectionOperations, SoundsNeedACollection)
{
    PanelFixture f;
    // A CollectionInfo around an invalid node stands for no collection: both calls are logged and
    // stop before the store.
    f.panel.deleteSounds (CollectionInfo (juce::ValueTree()), { "s1" });
    f.panel.addOrUpdateSounds (CollectionInfo (juce::ValueTree()), {});
    EXPECT_TRUE (f.store.calls.empty());
    EXPECT_TRUE (logged ("CollectionTree::deleteSounds:", "Invalid collection!"));
    EXPECT_TRUE (logged ("CollectionTree::addOrUpdateSounds:", "Invalid collection!"));
    f.panel.deleteSounds (CollectionInfo (f.builder.find ("A")), { "s1" });
    // An empty list of sounds still reaches the store; only the missing collection stopped the
    // call above.
    f.panel.addOrUpdateSounds (CollectionInfo (f.builder.find ("A")), {});
    EXPECT_EQ (f.store.names(), juce::StringArray ({ "removeSounds", "addOrUpdate" }));
}

// Items cached by id must belong to the tree shown now.
TEST (CollectionOperations, FindItemNeverHandsOutAnItemOfAReplacedTree)
{
    PanelFixture f;
    // Looking A up before the swap gives a cache the chance to hold an item of the old tree.
    auto* before = f.panel.findItem ("A", {});
    ASSERT_NE (before, nullptr);

    f.builder = TreeBuilder::standard ("user-2");
    f.panel.reload (true);
    // The rows have to be opened again after the swap, because an item exists only while its
    // parent is open.
    f.openAll();
    auto* after = f.panel.findItem ("A", {});
    ASSERT_NE (after, nullptr);
    // Comparing ValueTrees compares the node itself and not its content, so an equal-looking A
    // from the old tree would fail here.
    EXPECT_EQ (after->getNode(), f.builder.find ("A"));

    // Closing A removes the items of its children, so a cached pointer to A1 would now point to a
    // deleted item.
    f.item ("A")->setExpanded (false);
    EXPECT_EQ (f.panel.findItem ("A1", {}), nullptr) << "the item of a closed parent is gone";
}

TEST (CollectionPanel, NotificationTexts)
{
    struct Case
    {
        int count;
        const char* first;
    };
    // The sign chooses between added and removed, and the number is shown without it. The plural
    // starts at 2, so 0 gives "0 Sound" and -5 gives "5 Sounds removed".
    for (auto c : { Case { 3, "3 Sounds added to Collection" }, Case { 1, "1 Sound added to Collection" }, Case { -5, "5 Sounds removed from Collection" },
                    Case { 0, "0 Sound added to Collection" }, Case { -1, "1 Sound removed from Collection" } })
    {
        const auto [first, second] = CollectionsComponent::notificationText (c.count, "Rain");
        EXPECT_EQ (first, c.first);
        EXPECT_EQ (second, "Rain");
    }

    PanelFixture f;
    // In a panel only 40 wide the popup must end up with width 0, not a negative one.
    f.panel.setSize (40, 60);
    f.panel.showNotification (3, "Rain");
    EXPECT_EQ (f.panel.getNotificationPopup().getWidth(), 0);
    EXPECT_EQ (f.panel.getNotificationPopup().getHeight(), 12);
}

TEST (CollectionPanel, SoundsDroppedOnACollectionAreAddedAndCounted)
{
    PanelFixture f;
    // The three sounds must reach the store in a single call.
    f.panel.getSelectedSounds = [] { return juce::Array<VeskSound> { VeskSound(), VeskSound(), VeskSound() }; };
    f.panel.getTree().onSoundsDropped (CollectionInfo (f.builder.find ("A")));
    EXPECT_EQ (f.store.names(), juce::StringArray ({ "addSounds" }));
}

// Shift turns a drop of sounds into a move out of the collection being
// viewed (the anchor row, the only one selected): the sounds that were in it
// leave it, when the user may edit it; the search then runs again.
TEST (CollectionPanel, AShiftDropMovesTheSoundsOutOfTheViewedCollection)
{
    struct Case
    {
        const char* name;
        bool shift;
        int sourceAccess;
        bool secondRowSelected;
        const char* removed; // the store call, empty for none
    };
    // The first case changes one condition against each of the others: without Shift, with access
    // 1 or with a second selected row, the sounds are added to the target but stay in the source.
    for (const auto& c : { Case { "shift, editor", true, 2, false, "removeSoundsById:in-a:sync" }, Case { "no shift", false, 4, false, "" },
                           Case { "viewer", true, 1, false, "" }, Case { "two rows selected", true, 4, true, "" } })
    {
        SCOPED_TRACE (c.name);
        PanelFixture f;
        f.builder.find ("A").setProperty (F::access, c.sourceAccess, nullptr);
        auto& tree = f.panel.getTree();
        tree.handleItemClick (f.item ("A"), {});
        f.item ("A")->setSelected (true, true);
        // B is selected directly on its item because the tree ignores clicks on cloud collections
        // while offline. Passing false keeps A selected beside it.
        if (c.secondRowSelected)
            f.item ("B")->setSelected (true, false);

        // Builds a sound whose userLib property lists the ids of the collections it is in.
        auto soundIn = [] (const juce::String& uuid, juce::StringArray lists)
        {
            VeskSound s;
            s.setProperty (SoundFields::veskUUID, uuid);
            juce::Array<juce::var> ids;
            for (const auto& l : lists)
                ids.add (l);
            s.setProperty (SoundFields::userLib, ids);
            return s;
        };
        // Only the first sound is in A. The expected call therefore names "in-a" alone:
        // "elsewhere" is added to the target but has nothing to leave.
        f.panel.getSelectedSounds = [&] { return juce::Array<VeskSound> { soundIn ("in-a", { "A", "B2" }), soundIn ("elsewhere", { "B2" }) }; };
        f.panel.isShiftHeld = [&] { return c.shift; };
        int searches = 0;
        f.panel.startSearch = [&] { ++searches; };

        // Drops whatever the setup recorded, so that only the calls of the drop are compared.
        f.store.calls.clear();
        tree.onSoundsDropped (CollectionInfo (f.builder.find ("B")));

        // The add is expected in every case and comes first, so a moved sound is in its target
        // before it leaves A.
        juce::StringArray expected { "addSounds" };
        if (juce::String (c.removed).isNotEmpty())
            expected.add (c.removed);
        EXPECT_EQ (f.store.names(), expected);
        if (juce::String (c.removed).isNotEmpty())
        {
            EXPECT_EQ (f.store.calls.back().id, "A");
            EXPECT_EQ (searches, 1);
        }
    }
}

TEST (CollectionPanel, ViewStateIsSavedPerUserAndNeverAppliedToAnother)
{
    juce::String aKey;
    {
        // The fixture is closed at the end of this block; only the saved options carry the state
        // over to the next blocks.
        PanelFixture f;
        f.item ("B")->setSelected (true, true);
        f.builder.find ("A2").setProperty (F::searched, false, nullptr);
        f.panel.saveViewState();
        // The saved key is not the bare id: it starts with the collection's source.
        aKey = CollectionsComponent::itemKeyFor (f.builder.find ("A"));
        EXPECT_TRUE (aKey.startsWith ("localDatabaseSource_"));
        EXPECT_TRUE (Options::getValue (OptionKeys::ExpandedItemIds, {}, "user-1").contains (aKey));
        EXPECT_EQ (Options::getValue (OptionKeys::SelectedItemIds, {}, "user-1"), CollectionsComponent::itemKeyFor (f.builder.find ("B")));
        EXPECT_EQ (Options::getValue (OptionKeys::UnsearchedItemIds, {}, "user-1"), CollectionsComponent::itemKeyFor (f.builder.find ("A2")));
    }

    // The same user gets the state back on the first load.
    {
        PanelFixture f (TreeBuilder::standard(), false, true);
        // An item for A exists only if its section was opened again, so this already checks part
        // of the restored state.
        ASSERT_NE (f.item ("A"), nullptr);
        EXPECT_TRUE (f.item ("A")->isExpanded());
        EXPECT_FALSE (f.item ("B")->isExpanded());
        EXPECT_TRUE (f.item ("B")->isSelected());
        EXPECT_FALSE ((bool) f.builder.find ("A2").getProperty (F::searched, true));
    }

    // Another user with the same tree gets none of it.
    {
        // This tree has the same collection ids, so only the user id can keep the state saved
        // above from being applied.
        PanelFixture f (TreeBuilder::standard ("user-2"), false, true);
        // The section is checked instead of A, because A has no item while its section is closed.
        auto* myc = f.item (CollectionIds::myc);
        ASSERT_NE (myc, nullptr);
        EXPECT_FALSE (myc->isExpanded());
        EXPECT_TRUE ((bool) f.builder.find ("A2").getProperty (F::searched, true));
        EXPECT_EQ (f.panel.getTree().getNumSelectedItems(), 0);
    }
}

TEST (CollectionPanel, TargetedItemAndLayout)
{
    PanelFixture f;
    EXPECT_EQ (f.panel.getTargetedItem(), nullptr);
    f.panel.getTree().setTargetItem (f.item ("A1"));
    EXPECT_EQ (f.panel.getTargetedItem(), f.item ("A1"));

    // The search button ends at x 67 (12 + 55) and its arrow starts at 68, one pixel on. Both end
    // at y 32, and the tree starts 8 pixels lower at 40.
    EXPECT_EQ (f.panel.getSearchAllButton().getBounds(), juce::Rectangle<int> (12, 8, 55, 24));
    EXPECT_EQ (f.panel.getSearchAllArrowButton().getBounds(), juce::Rectangle<int> (68, 8, 24, 24));
    EXPECT_EQ (f.panel.getTree().getBounds(), juce::Rectangle<int> (8, 40, 392, 860));
    EXPECT_FALSE (f.panel.getSpinner().isVisible()) << "the first reload with rows hides the spinner";
}
} // namespace orvanta::test
