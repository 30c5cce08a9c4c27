/*
 * Drives a collections panel fed by a CollectionCache, whose records come from a fake store
 * holding one heading with two collections under it. A test starts a load, through a change
 * message or a direct reload, and then compares what the panel shows with the cache's current
 * tree. The fixture switches the online state on before the records are added and off again at the
 * end.
 */
#include "CollectionTreeFixtures.h"

#include "collections/sync/CollectionCache.h"
#include "collections/sync/CollectionSyncHandler.h"
#include "collections/sync/FakeCollectionStore.h"
#include "collections/sync/SyncTestSupport.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
using namespace colltree;
namespace F = CollectionInfoFields;

namespace
{
struct CachedPanel : ::testing::Test
{
    CachedPanel()
    {
        setOnline (true);
        const auto synced = CollectionSyncHandler::Synced;
        store.put ("myc", "My Collections", uniqueIdAt ({ "myc" }), synced).setProperty (F::isHeading, true, nullptr);
        // The id path runs from the node up to its heading, so A is listed as a, then myc.
        store.put ("a", "A", uniqueIdAt ({ "a", "myc" }), synced);
        store.put ("b", "B", uniqueIdAt ({ "b", "myc" }), synced);
        store.setChildren ("myc", { "a", "b" });
        store.setChildren ("mongoRootCollection", { "myc" });
        panel.getUserId = [] { return juce::String ("user-ada"); };
        panel.connect (cache, nullptr);
        panel.setSize (400, 600);
    }
    ~CachedPanel() override { setOnline (false); }

    // Members are destroyed in reverse order, so the panel goes before the cache and stores it was
    // given.
    FakeCollectionStore store;
    CollectionCache cache { store, nullptr };
    FakeStore treeStore;
    CollectionsComponent panel { treeStore };
};
} // namespace

TEST_F (CachedPanel, ShowsTheCachesTreeAndReloadsOnItsChangeMessage)
{
    cache.sendChangeMessage();
    ASSERT_TRUE (pumpUntil ([&] { return panel.getTree().getRootCollectionItem() != nullptr; }, 2000));
    auto* root = panel.getTree().getRootCollectionItem();
    EXPECT_EQ (root->getNode(), cache.getCollectionsTree().tree);
    auto* myc = root->findItemById ("myc");
    ASSERT_NE (myc, nullptr);
    myc->setExpanded (true);
    EXPECT_NE (root->findItemById ("a"), nullptr);
    EXPECT_FALSE (panel.getSpinner().isVisible());

    // A sign-out empties the cache; the next load is a new tree, never the old items.
    cache.clear();
    cache.sendChangeMessage();
    // A root item already exists from the first load, so the wait compares nodes. ValueTree
    // equality means the same shared node, not equal content.
    ASSERT_TRUE (pumpUntil ([&] { return panel.getTree().getRootCollectionItem()->getNode() == cache.getCollectionsTree().tree; }, 2000));
}

TEST_F (CachedPanel, DeletingACollectionHandsItToTheCache)
{
    panel.reload (true);
    panel.getTree().getRootCollectionItem()->findItemById ("myc")->setExpanded (true);
    // Drops the calls recorded during the reload, so that only those made by the deletion are
    // compared.
    treeStore.calls.clear();
    EXPECT_TRUE (panel.deleteCollection ("a"));
    EXPECT_EQ (treeStore.names(), juce::StringArray ({ "deleteCloud" }));
    EXPECT_FALSE (findDescendantWithProperty (cache.getCollectionsTree().tree, F::id, "a").isValid());
}
} // namespace orvanta::test
