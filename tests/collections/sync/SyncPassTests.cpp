// How a pass pairs the service's collections with local nodes and which
// handlers it makes, shown right after the pass with replies of our own.

#include "ServiceSyncFixture.h"

using namespace orvanta::test;
namespace F = CollectionInfoFields;
using H = CollectionSyncHandler;

namespace
{
// A cloud collection of a reply, with its sub-collections.
juce::var cloudNode (const juce::String& id, const juce::StringArray& path, juce::Array<juce::var> children = {})
{
    // The path runs from the node up to its section: { "b", "a", "myc" } is b inside a inside myc.
    // Version 3 equals that of the local nodes in SetUp, so a listed node brings no version
    // difference unless a test makes one.
    auto node = object ({ { "id", id }, { "name", "Cloud " + id }, { "source", "col" }, { "access", 4 }, { "version", 3 }, { "uniqueId", uniqueIdAt (path) } });
    if (! children.isEmpty())
        node.getDynamicObject()->setProperty ("collections", children);
    return node;
}

UserCollectionsResponseInfo replyOf (juce::Array<juce::var> sections)
{
    return UserCollectionsResponseInfo (object ({ { "sources", juce::Array<juce::var>() }, { "collections", sections } }));
}

// The "myc" section as the service lists it, with the same unique id as the local one, so that a
// pass can pair the two.
juce::var myc (juce::Array<juce::var> children)
{
    auto node = object ({ { "id", "myc" }, { "name", "My Collections" }, { "source", "" }, { "isHeading", true }, { "uniqueId", uniqueIdAt ({ "myc" }) } });
    node.getDynamicObject()->setProperty ("collections", children);
    return node;
}
} // namespace

// Starts each test from a small local tree in step with the service, so that a handler or a move
// seen after a pass comes from the one thing the test changed.
class SyncPass : public ServiceSyncTest
{
protected:
    void SetUp() override
    {
        ServiceSyncTest::SetUp();
        // Local: myc -> {a, b}, all synced at the service's version.
        store.put ("myc", "My Collections", uniqueIdAt ({ "myc" }), H::Synced).setProperty (F::isHeading, true, nullptr);
        for (auto id : { "a", "b" })
            store.put (id, id, uniqueIdAt ({ id, "myc" }), H::Synced).setProperty (F::version, 3, nullptr);
        // Children are stored as id lists on the parent's document, separate from the nodes, which
        // is why the adoption test can look for "b" in the saved document of "a".
        store.setChildren ("myc", { "a", "b" });
        store.setChildren ("mongoRootCollection", { "myc" });
        cache->getCollectionsTree();
    }

    // A pass leaves its handlers and its hierarchy post talking to the
    // service after the checks: the test ends once every request has been
    // answered and its reply delivered.
    void TearDown() override
    {
        // The waiting has to come before the base class's TearDown, while the cache and client
        // that the replies are delivered to still exist.
        if (cache != nullptr && client != nullptr)
        {
            EXPECT_TRUE (settle());
            EXPECT_TRUE (pumpUntil ([this] { return client->getRequestPool().getNumOwnedJobs() == 0; }, 30000));
        }
        ServiceSyncTest::TearDown();
    }

    // Hands a ready reply straight to startSyncRound without asking the service, so the tree and
    // the handlers can be checked as soon as it returns.
    void pass (juce::Array<juce::var> underMyc) { cache->startSyncRound (replyOf ({ myc (underMyc) }), QfnApiClient::ResponseStatus::success); }
};

TEST_F (SyncPass, TheServicesParentIsAdoptedAndSaved)
{
    // Older here than on the service: its handler has work to do.
    node ("b").setProperty (F::version, 2, nullptr);
    // Taken before the pass because SetUp has already used the store; only the increase counts.
    const int savesBefore = store.saves;
    // The service has b inside a, while locally both lie directly under myc. The pass has to move
    // b and give it the unique id of its new path.
    pass ({ cloudNode ("a", { "a", "myc" }, { cloudNode ("b", { "b", "a", "myc" }) }) });

    EXPECT_EQ (node ("b").getParent(), node ("a"));
    EXPECT_EQ (CollectionInfo (node ("b")).getUniqueId(), uniqueIdAt ({ "b", "a", "myc" }));
    EXPECT_GT (store.saves, savesBefore);
    EXPECT_TRUE (getStringArrayProperty (store.document ("a"), F::children).contains ("b")) << "the new parent is saved";
    EXPECT_NE (cache->getActiveHandler ("b"), nullptr);
}

TEST_F (SyncPass, AParentOnlyTheServiceHasIsPlacedBeforeItsChildren)
{
    auto parent = cloudNode ("p", { "p" }, { cloudNode ("b", { "b", "p" }) });
    // The parent p is unknown locally and comes after myc in the reply, while its child b is
    // already here under myc.
    cache->startSyncRound (replyOf ({ myc ({ cloudNode ("a", { "a", "myc" }) }), parent }), QfnApiClient::ResponseStatus::success);

    // Counts p among the root's children: making it once as the parent of b and once again as a
    // listed node would give 2.
    int copies = 0;
    for (const auto& child : cache->getCollectionsTree().tree)
        copies += child.getProperty (F::id).toString() == "p" ? 1 : 0;
    EXPECT_EQ (copies, 1);
    EXPECT_EQ (node ("b").getParent(), node ("p"));
    EXPECT_EQ (node ("p").getParent(), cache->getCollectionsTree().tree);
}

TEST_F (SyncPass, AMovedCollectionStaysWhereTheUserPutIt)
{
    // This state is the only difference from the adoption case: the reply again puts b inside a,
    // but a move made here and not yet sent wins over the service's parent.
    node ("b").setProperty (F::syncState, (int) H::HierarchyChanged, nullptr);
    pass ({ cloudNode ("a", { "a", "myc" }, { cloudNode ("b", { "b", "a", "myc" }) }) });
    EXPECT_EQ (node ("b").getParent(), node ("myc"));
}

TEST_F (SyncPass, TheSystemSectionIsAttachedOnceWithoutAHandler)
{
    auto syc = object ({ { "id", "syc" }, { "name", "System" }, { "source", "" }, { "uniqueId", uniqueIdAt ({ "syc" }) } });
    // The second round gets the same reply and has to find the section attached by the first, so
    // one "syc" is expected and not two.
    for (int i = 0; i < 2; ++i)
        cache->startSyncRound (replyOf ({ myc ({ cloudNode ("a", { "a", "myc" }), cloudNode ("b", { "b", "myc" }) }), syc }),
                               QfnApiClient::ResponseStatus::success);

    int sections = 0;
    for (const auto& child : cache->getCollectionsTree().tree)
        sections += child.getProperty (F::id).toString() == "syc" ? 1 : 0;
    EXPECT_EQ (sections, 1);
    auto system = cache->getSystemCollectionsTree();
    // The reply contains neither isHeading nor a user id for this section, so both values have to
    // be set on this side when it is attached.
    EXPECT_TRUE ((bool) system.getProperty (F::isHeading));
    EXPECT_EQ (system.getProperty (F::userId).toString(), "system");
    EXPECT_EQ (cache->getActiveHandler ("syc"), nullptr);
}

TEST_F (SyncPass, AHandlerStillRunningIsNotMadeTwice)
{
    // Without this, "a" would be synced at version 3 on both sides and the pass would have no work
    // to give a handler.
    node ("a").setProperty (F::syncState, (int) H::NeedsToSync, nullptr);
    const auto listed = juce::Array<juce::var> { cloudNode ("a", { "a", "myc" }), cloudNode ("b", { "b", "myc" }) };
    pass (listed);
    const auto first = cache->getActiveHandler ("a");
    ASSERT_NE (first, nullptr);
    pass (listed);
    // Compares the handler itself, not just its presence: a replacement under the same id would
    // fail here.
    EXPECT_EQ (cache->getActiveHandler ("a"), first);
}

TEST_F (SyncPass, ARetiredHandlerReportingLeavesTheNewOne)
{
    node ("a").setProperty (F::syncState, (int) H::NeedsToSync, nullptr);
    const auto listed = juce::Array<juce::var> { cloudNode ("a", { "a", "myc" }), cloudNode ("b", { "b", "myc" }) };
    pass (listed);
    // Stopping frees the place of "a" among the active handlers at once, but the stopped handler
    // stays counted as retired until its report is delivered.
    ASSERT_TRUE (cache->stopSyncHandler ("a"));
    EXPECT_EQ (cache->getNumRetiredHandlers(), 1);

    node ("a").setProperty (F::syncState, (int) H::NeedsToSync, nullptr);
    pass (listed);
    const auto second = cache->getActiveHandler ("a");
    ASSERT_NE (second, nullptr);

    // The retired one reports (posted), the new one stays.
    ASSERT_TRUE (pumpUntil ([&] { return cache->getNumRetiredHandlers() == 0; }, 5000));
    // The new handler may already have finished while messages were pumped, so none being active
    // is accepted. What must not appear is a different one.
    if (cache->getActiveHandler ("a") != nullptr)
    {
        EXPECT_EQ (cache->getActiveHandler ("a"), second);
    }
}

TEST_F (SyncPass, PausingStopsTheTimerAndTheHandlersAndResumingSyncsAtOnce)
{
    node ("a").setProperty (F::syncState, (int) H::NeedsToSync, nullptr);
    pass ({ cloudNode ("a", { "a", "myc" }), cloudNode ("b", { "b", "myc" }) });
    // Started by hand so that pausing has a running timer to stop and resuming can be seen to
    // start it again with the same period.
    cache->startTimer (CollectionCache::syncPeriodMs);

    cache->pauseSyncing (true);
    EXPECT_FALSE (cache->isTimerRunning());
    // Pausing cancels the handler but does not remove it yet, so it can still be fetched here and
    // its state read.
    EXPECT_EQ (cache->getActiveHandler ("a")->getState(), H::Cancelled);
    cache->syncWithCloud();
    EXPECT_FALSE (cache->isPassPending()) << "paused: no request";

    cache->pauseSyncing (false);
    EXPECT_TRUE (cache->isTimerRunning());
    EXPECT_EQ (cache->getTimerInterval(), CollectionCache::syncPeriodMs);
    EXPECT_TRUE (cache->isPassPending()) << "resuming syncs at once";
    // Stopped before settling, so that the timer cannot begin another pass during the wait.
    cache->stopTimer();
    settle();
}

TEST_F (SyncPass, OfflineTheFirstAttemptAloneTellsTheViews)
{
    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } counter;

    setOnline (false);
    // A cache of its own, made while already offline, so that the first of the three calls below
    // really is its first attempt.
    CollectionCache offline (store, client.get());
    offline.addChangeListener (&counter);
    for (int i = 0; i < 3; ++i)
        offline.syncWithCloud();
    pumpPostedMessages();
    EXPECT_EQ (counter.count, 1);
    EXPECT_FALSE (offline.isPassPending());
    offline.removeChangeListener (&counter);
    // The online state outlives this cache, so it is put back for the TearDown and the tests that
    // follow.
    setOnline (true);
}
