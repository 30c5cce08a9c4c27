/*
 * Brings the component up offline, selects an item in the collections tree and then reports
 * another sign-in attempt, checking that the selection was stored for the user. The attempt has to
 * arrive while the tree still has its rows, so start-up, the new collection, the cache reload and
 * the selection must come in that order. The signed-in bit has to outlast the new attempt.
 */
#include "../VeskComponentFixture.h"
#include "core/OptionKeys.h"

using orvanta::test::pumpUntil;
using orvanta::test::VeskComponentTest;

namespace orvanta::test
{
TEST_F (VeskComponentTest, ANewSignInKeepsTheCollectionTreesViewBeforeTheCacheIsCleared)
{
    component->showSplash();
    services->report (ShellServices::signedInOffline);
    ASSERT_TRUE (pumpUntil ([this] { return component->isMainWindowInitialised(); }, 60000)) << "start-up never ended";

    auto& database = component->getDatabase();
    ASSERT_TRUE (database.createNewUserCollection ("Ambiences", database.getRootCollection(), {}).getId().isNotEmpty());
    // The tree shows the cache, which reads the store again.
    auto* cache = dynamic_cast<CollectionCache*> (component->getCollectionCache());
    ASSERT_NE (cache, nullptr);
    cache->loadCollections();
    auto& tree = component->getCollectionsPanel().getTree();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
        // The row count is read again on each pass, so rows uncovered by opening a parent are
        // visited in the same sweep.
        for (int row = 0; row < tree.getNumRowsInTree(); ++row)
            if (auto* shown = tree.getItemOnRow (row); shown != nullptr && shown->mightContainSubItems() && ! shown->isOpen())
                shown->setOpen (true);
        return tree.getNumRowsInTree() > 1;
        },
        30000))
        << tree.getNumRowsInTree() << " rows";
    auto* item = tree.getItemOnRow (tree.getNumRowsInTree() - 1);
    ASSERT_NE (item, nullptr);
    item->setSelected (true, true);
    // Emptied first, so that a value left from an earlier save cannot satisfy the check after the
    // sign-in notice.
    Options::setValue (OptionKeys::SelectedItemIds, {}, "user-1");

    // Another sign-in begins while this user's tree is shown.
    component->signInStatusChanged (ShellServices::signInInProgress);
    EXPECT_TRUE (Options::getValue (OptionKeys::SelectedItemIds, {}, "user-1").isNotEmpty()) << "the selection was not saved";
    EXPECT_EQ (component->getStartupDependencies() & VeskComponent::signedIn, (juce::uint64) VeskComponent::signedIn)
        << "a new attempt does not take the signed-in bit back";
}
} // namespace orvanta::test
