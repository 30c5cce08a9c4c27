// The collection cache over an in-memory store: loading, the reactions to
// edits of the tree, and deleting synced collections.

#include "FakeCollectionStore.h"
#include "SyncTestSupport.h"

#include "collections/sync/CollectionCache.h"
#include "collections/sync/CollectionSyncHandler.h"
#include "core/CollectionInfoFields.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvanta::test;
namespace F = CollectionInfoFields;

namespace
{
// The ids of a node's children, in order.
juce::StringArray childIds (const juce::ValueTree& node)
{
    juce::StringArray ids;
    for (const auto& c : node)
        ids.add (c.getProperty (F::id).toString());
    return ids;
}

// Counts the node itself as well as its descendants at every depth, so a result of 1 means that
// the id occurs exactly once in the whole tree.
int countNodesWithId (const juce::ValueTree& tree, const juce::String& id)
{
    int n = tree.getProperty (F::id).toString() == id ? 1 : 0;
    for (const auto& c : tree)
        n += countNodesWithId (c, id);
    return n;
}
} // namespace

class CollectionCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Some tests count log lines through LogWatch, so the logger is opened down to debug
        // level.
        VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
        // Online, so that loads do not add the system section (no request
        // goes out: the cache has no API client).
        setOnline (true);
    }

    void TearDown() override { setOnline (false); }

    // root -> myc -> {a -> a1 -> a2, b}
    void putHierarchy (int stateOfA = CollectionSyncHandler::Synced)
    {
        // uniqueIdAt takes the path from the node up to its section, the node's own id first: a2
        // below a1 below a below myc is { "a2", "a1", "a", "myc" }. The documents and the child
        // lists are stored separately, and it is the lists that give the tree its shape.
        store.put ("myc", "My Collections", uniqueIdAt ({ "myc" }), CollectionSyncHandler::Synced);
        store.put ("a", "A", uniqueIdAt ({ "a", "myc" }), stateOfA);
        store.put ("a1", "A1", uniqueIdAt ({ "a1", "a", "myc" }), CollectionSyncHandler::Synced);
        store.put ("a2", "A2", uniqueIdAt ({ "a2", "a1", "a", "myc" }), CollectionSyncHandler::Synced);
        store.put ("b", "B", uniqueIdAt ({ "b", "myc" }), CollectionSyncHandler::Synced);
        store.setChildren ("a1", { "a2" });
        store.setChildren ("a", { "a1" });
        store.setChildren ("myc", { "a", "b" });
        store.setChildren ("mongoRootCollection", { "myc" });
    }

    // Goes through getCollectionsTree, so the first call also loads the cache. Tests that count
    // saves or log lines fetch their nodes beforehand for that reason. An unknown id gives an
    // invalid tree.
    juce::ValueTree node (const juce::String& id) { return findDescendantWithProperty (cache.getCollectionsTree().tree, F::id, id); }

    // Declared before the cache because members are built in this order and the cache is built
    // from the store.
    FakeCollectionStore store;
    CollectionCache cache { store, nullptr };
};

TEST_F (CollectionCacheTest, UniqueIdsFollowTheIdPath)
{
    // Worked examples of the path hash, as the service computes them too.
    EXPECT_EQ (uniqueIdAt ({ "abc" }), -98812126);
    EXPECT_EQ (uniqueIdAt ({ "myc" }), 1956886125);

    store.put ("abc", "abc", uniqueIdAt ({ "abc" }), CollectionSyncHandler::Synced);
    store.put ("myc", "My Collections", uniqueIdAt ({ "myc" }), CollectionSyncHandler::Synced);
    // "abc" listed twice by the root still makes one node.
    store.setChildren ("mongoRootCollection", { "abc", "myc", "abc" });

    auto root = cache.getCollectionsTree();
    EXPECT_EQ (childIds (root.tree), juce::StringArray ({ "abc", "myc" }));
    EXPECT_EQ (CollectionInfo (node ("abc")).getUniqueId(), -98812126);
    EXPECT_EQ (CollectionInfo (node ("myc")).getUniqueId(), 1956886125);
    EXPECT_EQ (countNodesWithId (root.tree, "abc"), 1);

    // The tree is already loaded at this point, so this checks that loading again replaces the
    // nodes and does not add to them.
    cache.loadCollections();
    EXPECT_EQ (countNodesWithId (cache.getCollectionsTree().tree, "abc"), 1) << "a second load makes no duplicate";
}

TEST_F (CollectionCacheTest, TheRootIsNamedAndOwnedByTheSignedInUser)
{
    putHierarchy();
    auto root = cache.getCollectionsTree();
    // No document was put for the root, just a child list under its id, so its name comes from the
    // cache and not from the store.
    EXPECT_EQ (root.getId(), "mongoRootCollection");
    EXPECT_EQ (root.getName(), "root");
    EXPECT_FALSE ((bool) root.tree.getProperty (F::isLoading));
    EXPECT_EQ (childIds (node ("myc")), juce::StringArray ({ "a", "b" }));
    EXPECT_EQ (getStringArrayProperty (node ("myc"), F::childUniqueIds),
               juce::StringArray (juce::String (uniqueIdAt ({ "a", "myc" })), juce::String (uniqueIdAt ({ "b", "myc" }))));
}

TEST_F (CollectionCacheTest, ACycleInTheStoredHierarchyIsCutOnce)
{
    // root lists two sections; a collection of the first lists the first
    // section as its child.
    store.put ("s1", "S1", uniqueIdAt ({ "s1" }), CollectionSyncHandler::Synced);
    store.put ("s2", "S2", uniqueIdAt ({ "s2" }), CollectionSyncHandler::Synced);
    store.put ("x", "X", uniqueIdAt ({ "x", "s1" }), CollectionSyncHandler::Synced);
    // This closes the ring s1 -> x -> s1. Loading has to drop the link back to s1 and still go on
    // to s2, the section listed after it.
    store.setChildren ("x", { "s1" });
    store.setChildren ("s1", { "x" });
    store.setChildren ("mongoRootCollection", { "s1", "s2" });

    LogWatch log;
    auto root = cache.getCollectionsTree();
    EXPECT_EQ (childIds (root.tree), juce::StringArray ({ "s1", "s2" }));
    EXPECT_EQ (childIds (node ("s1")), juce::StringArray ({ "x" }));
    EXPECT_EQ (node ("x").getNumChildren(), 0);
    // Exactly one report, naming the unique id of s1, the child that was turned away. The other
    // message stays at zero, so the ring is caught in one place and not reported twice.
    EXPECT_EQ (log.count ("Detected infinite loop, child is being added to itself as a descendant. childId:" + juce::String (uniqueIdAt ({ "s1" }))), 1);
    EXPECT_EQ (log.count ("node found itself as an ancestor"), 0);
}

TEST_F (CollectionCacheTest, UnfinishedStepsLoadAsNeedsToSyncAndDeletionsGoPending)
{
    struct Case
    {
        int stored, loaded;
    };
    // Pairs of stored and loaded state. 7, 12 and 4 become 3, which is NeedsToSync, so that work
    // broken off by a restart is taken up again; 4 is the HierarchyChanged that a move leaves
    // behind. 11, 2, 0 and 3 load as they were stored.
    const Case cases[] = { { 7, 3 }, { 12, 3 }, { 4, 3 }, { 11, 11 }, { 2, 2 }, { 0, 0 }, { 3, 3 } };

    juce::StringArray ids;
    for (const auto& c : cases)
    {
        const auto id = "c" + juce::String (c.stored);
        store.put (id, id, uniqueIdAt ({ id }), c.stored);
        ids.add (id);
    }
    // The root still lists this id, so it is the stored state and not a lacking link that keeps
    // the node out of the tree and sends it to the pending one.
    store.put ("gone", "gone", uniqueIdAt ({ "gone" }), CollectionSyncHandler::Deleted);
    ids.add ("gone");
    store.setChildren ("mongoRootCollection", ids);

    auto root = cache.getCollectionsTree();
    for (const auto& c : cases)
        EXPECT_EQ (CollectionInfo (node ("c" + juce::String (c.stored))).getSyncState(), c.loaded) << "stored " << c.stored;

    EXPECT_FALSE (node ("gone").isValid());
    const auto pending = cache.getPendingDeletionTree();
    EXPECT_TRUE (findDescendantWithProperty (pending, F::id, "gone").isValid());
}

TEST_F (CollectionCacheTest, OfflineTheSystemSectionIsTheLastChildExactlyOnce)
{
    setOnline (false);
    putHierarchy();
    store.put ("syc", "System Collections", uniqueIdAt ({ "syc" }), CollectionSyncHandler::Synced).setProperty (F::userId, "system", nullptr);
    store.put ("sys1", "Sys 1", uniqueIdAt ({ "sys1", "syc" }), CollectionSyncHandler::Synced).setProperty (F::userId, "system", nullptr);
    // The root's child list names myc alone; syc is not in it. The cache adds the system section
    // itself when offline, after the listed children.
    store.setChildren ("syc", { "sys1" });

    // Repeated because the section is added on each load: three rounds would show a second syc, or
    // a place other than the last, if an earlier one were kept.
    for (int i = 0; i < 3; ++i)
    {
        cache.loadCollections();
        auto root = cache.getCollectionsTree();
        EXPECT_EQ (childIds (root.tree), juce::StringArray ({ "myc", "syc" }));
        EXPECT_EQ (childIds (node ("syc")), juce::StringArray ({ "sys1" }));
    }
}

TEST_F (CollectionCacheTest, ClearThenGetLoadsAgain)
{
    putHierarchy();
    EXPECT_TRUE (node ("a2").isValid());
    cache.clear();
    EXPECT_EQ (cache.getPendingDeletionTree().getNumChildren(), 0);
    // Stored after the clear, so the loaded tree cannot have held it. Finding "late" shows that
    // the next access read the store again.
    store.put ("late", "Late", uniqueIdAt ({ "late", "myc" }), CollectionSyncHandler::Synced);
    store.setChildren ("myc", { "a", "b", "late" });
    EXPECT_TRUE (node ("late").isValid());
}

//==============================================================================
// Edits of the tree.

TEST_F (CollectionCacheTest, RenamingASyncedUserCollectionMarksItForSync)
{
    putHierarchy();
    auto b = node ("b");
    // Both counts are taken after node() has loaded the tree, so that saves or checks made by the
    // load are not put down to the rename.
    const int savesBefore = store.saves;
    const int asksBefore = store.readyChecks;

    b.setProperty (F::name, "B renamed", nullptr);

    EXPECT_EQ (CollectionInfo (b).getSyncState(), CollectionSyncHandler::NeedsToSync);
    EXPECT_EQ (store.document ("b").getProperty (F::syncState), juce::var (3)) << "saved";
    EXPECT_GT (store.saves, savesBefore);
    // The cache has no API client, so no request can be seen here. The store being asked whether
    // it is ready is the sign that a sync was wanted.
    EXPECT_GT (store.readyChecks, asksBefore) << "a sync was asked for";
}

TEST_F (CollectionCacheTest, BookkeepingAndForeignCollectionsAreNoEdits)
{
    putHierarchy();
    auto b = node ("b");
    const int savesBefore = store.saves;
    const int asksBefore = store.readyChecks;

    // A new random value for each key, because a ValueTree does not notify its listeners when a
    // property is set to the value it already has.
    for (const auto* key : { &F::expanded, &F::searched, &F::targeted, &F::version, &F::readers })
        b.setProperty (*key, juce::Uuid().toString(), nullptr);
    EXPECT_EQ (CollectionInfo (b).getSyncState(), CollectionSyncHandler::Synced);

    auto a = node ("a");
    // The source is set first: it makes the collection a foreign one, and after that even a new
    // name, which marked b for sync in the test above, changes no state and saves nothing.
    a.setProperty (F::source, "lib-foley", nullptr);
    a.setProperty (F::name, "A renamed", nullptr);
    EXPECT_EQ (CollectionInfo (a).getSyncState(), CollectionSyncHandler::Synced);

    EXPECT_EQ (store.saves, savesBefore);
    EXPECT_EQ (store.readyChecks, asksBefore);
}

TEST_F (CollectionCacheTest, AMoveRunsTheHierarchyReactionOnceForTheMovedNode)
{
    putHierarchy();
    // Both nodes are looked up before the move, since node() searches the tree and could not find
    // b once it is taken out. The ValueTree held here keeps the removed node alive.
    auto b = node ("b");
    auto a = node ("a");

    LogWatch log;
    node ("myc").removeChild (b, nullptr);
    a.appendChild (b, nullptr);

    // A move reaches the cache as a removal and an addition of the same id, and the two together
    // must give one reaction. The new state is also saved, as 4, which the next load would turn
    // into NeedsToSync.
    EXPECT_EQ (log.count ("CollectionCache::valueTreeHierarchyChanged:"), 1);
    EXPECT_EQ (CollectionInfo (b).getSyncState(), CollectionSyncHandler::HierarchyChanged);
    EXPECT_EQ (store.document ("b").getProperty (F::syncState), juce::var (4));

    // A new child with another id is no move.
    LogWatch log2;
    CollectionInfo fresh;
    fresh.setUserLibId ("fresh");
    fresh.setSyncState (CollectionSyncHandler::Synced);
    // A ValueTree is a shared reference, so this puts the node of fresh itself into the tree, and
    // fresh.getSyncState() below reads what the cache may have done to it.
    a.appendChild (fresh.tree, nullptr);
    EXPECT_EQ (log2.count ("CollectionCache::valueTreeHierarchyChanged:"), 0);
    EXPECT_EQ (fresh.getSyncState(), CollectionSyncHandler::Synced);

    // A child without id when nothing was removed: the reaction runs and
    // leaves a new collection alone.
    LogWatch log3;
    juce::ValueTree blank (F::collections);
    a.appendChild (blank, nullptr);
    EXPECT_EQ (log3.count ("CollectionCache::valueTreeHierarchyChanged:"), 1);
    EXPECT_EQ (CollectionInfo (blank).getSyncState(), CollectionSyncHandler::NewCollection);
}

TEST_F (CollectionCacheTest, DeletingANestedSyncedCollectionFlattensItIntoThePendingTree)
{
    putHierarchy();
    cache.deleteCloudCollection (node ("a"));

    const auto pending = cache.getPendingDeletionTree();
    // The nested chain a -> a1 -> a2 becomes three siblings, parents before children, each without
    // children of its own. All three are marked, not just the one that was deleted, and their
    // documents are saved with state 1.
    EXPECT_EQ (childIds (pending), juce::StringArray ({ "a", "a1", "a2" }));
    for (const auto& n : pending)
    {
        EXPECT_EQ ((int) n.getProperty (F::syncState), CollectionSyncHandler::Deleted);
        EXPECT_EQ (n.getNumChildren(), 0);
        EXPECT_EQ (store.document (n.getProperty (F::id).toString()).getProperty (F::syncState), juce::var (1));
    }
    EXPECT_EQ (childIds (node ("myc")), juce::StringArray ({ "b" }));

    // After a restart the deletions are still pending, and not in the tree.
    CollectionCache again (store, nullptr);
    // The second cache shares nothing with the first but the store, so what it finds must have
    // been saved. Loading sends documents marked Deleted to the pending tree, down to the nested
    // a2.
    auto root = again.getCollectionsTree();
    EXPECT_FALSE (findDescendantWithProperty (root.tree, F::id, "a").isValid());
    EXPECT_TRUE (findDescendantWithProperty (again.getPendingDeletionTree(), F::id, "a2").isValid());
}
