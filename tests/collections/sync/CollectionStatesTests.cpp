// The one sync status of all collections, from the "syncState" changes of
// the cache's tree.

#include "FakeCollectionStore.h"
#include "SyncTestSupport.h"

#include "collections/sync/CollectionCache.h"
#include "collections/sync/CollectionStates.h"
#include "core/CollectionInfoFields.h"
#include "core/StatusListener.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvanta::test;
namespace F = CollectionInfoFields;

namespace
{
// Keeps every broadcast as one string, the type's number first, so a test can compare type, text
// and order in a single array. An error of type -1 arrives as "-1 Error: Sync Error...".
class Recorder : public StatusListener
{
public:
    void statusChanged (StatusBroadcaster*, StatusMessage::Type type, const juce::String& message) override
    {
        received.add (juce::String ((int) type) + " " + message);
    }
    juce::StringArray received;
};
} // namespace

class CollectionStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setOnline (false);
        for (auto id : { "c1", "c2" })
            store.put (id, id, uniqueIdAt ({ id }), 11);
        // Comes after both puts, because setChildren copies each child's uniqueId out of the
        // child's own document.
        store.setChildren ("mongoRootCollection", { "c1", "c2" });
        states.addListener (&recorder, false);
        states.setCache (&cache);
    }

    void TearDown() override { states.forgetCache (&cache); }

    // The cache's first change message: the states now watch its tree.
    void startWatching() { states.changeListenerCallback (&cache); }

    // Writes straight to the node in the cache's tree, as a sync would. A ValueTree notifies its
    // listeners only when the value differs, so setting the same state twice is silent.
    void setState (const juce::String& id, int state)
    {
        findDescendantWithProperty (cache.getCollectionsTree().tree, F::id, id).setProperty (F::syncState, state, nullptr);
    }

    // Delivers the posted messages first, then hands out and clears what arrived. Each call
    // therefore reports only what was sent since the call before.
    juce::StringArray sent()
    {
        pumpPostedMessages();
        auto out = recorder.received;
        recorder.received.clear();
        return out;
    }

    FakeCollectionStore store;
    CollectionCache cache { store, nullptr };
    CollectionStates states;
    Recorder recorder;
};

TEST_F (CollectionStatesTest, SyncingThenFinishedThenIdle)
{
    startWatching();
    EXPECT_FALSE (states.isSyncing()) << "nothing recorded yet";

    // Each change is reported with the count at that moment, so two collections entering state 9
    // give two messages, with 1 and then 2.
    setState ("c1", 9);
    setState ("c2", 9);
    EXPECT_TRUE (states.isSyncing());
    EXPECT_EQ (sent(), juce::StringArray ({ "1 Syncing: 1 collections...", "1 Syncing: 2 collections..." }));

    setState ("c1", 11);
    EXPECT_EQ (sent(), juce::StringArray ({ "1 Syncing: 1 collections..." }));
    setState ("c2", 11);
    EXPECT_FALSE (states.isSyncing());
    EXPECT_EQ (sent(), juce::StringArray ({ "0 Finished: Finished Syncing..." }));
    // A further notification of either, still synced.
    findDescendantWithProperty (cache.getCollectionsTree().tree, F::id, "c2").sendPropertyChangeMessage (F::syncState);
    // Setting 11 again would notify nobody, hence the explicit change message above. Finished is
    // sent once, when the last collection leaves syncing; the next quiet notification gives Idle.
    EXPECT_EQ (sent(), juce::StringArray ({ "2 Idle: Nothing to sync..." }));
}

TEST_F (CollectionStatesTest, AFailureShowsTheErrorUntilTryAgain)
{
    startWatching();
    setState ("c2", 9);
    // State 12 is the failure. It outranks the syncing count in the status, while isSyncing still
    // answers for c2 on its own.
    setState ("c1", 12);
    EXPECT_EQ (states.getStatus(), CollectionStates::error);
    EXPECT_TRUE (states.isSyncing()) << "c2 still syncs";
    EXPECT_EQ (sent().strings.getLast(), "-1 Error: Sync Error...");

    setState ("c2", 11);
    EXPECT_EQ (states.getStatus(), CollectionStates::error) << "the error stays";
    EXPECT_EQ (sent(), juce::StringArray ({ "-1 Error: Sync Error..." }));

    // The counter has already risen by now, so only the difference shows that tryAgain asked.
    const int asksBefore = store.readyChecks;
    states.tryAgain();
    EXPECT_GT (store.readyChecks, asksBefore) << "a sync was asked for";
    EXPECT_FALSE (states.isSyncing());
    EXPECT_EQ (sent(), juce::StringArray()) << "try again sends nothing itself";

    // State 3 counts as syncing too. The status can show it again only because tryAgain cleared
    // the error.
    setState ("c1", 3);
    EXPECT_EQ (sent(), juce::StringArray ({ "1 Syncing: 1 collections..." }));
}

TEST_F (CollectionStatesTest, OtherPropertiesTheRootAndEarlyChangesSendNothing)
{
    setState ("c1", 9);
    EXPECT_EQ (sent(), juce::StringArray()) << "before the cache's first change message";
    EXPECT_FALSE (states.isSyncing());

    startWatching();
    auto c1 = findDescendantWithProperty (cache.getCollectionsTree().tree, F::id, "c1");
    c1.setProperty (F::version, 5, nullptr);
    c1.setProperty (F::searched, false, nullptr);
    // The root carries a syncState of its own, which must not be counted as a collection.
    cache.getCollectionsTree().tree.setProperty (F::syncState, 3, nullptr);
    EXPECT_EQ (sent(), juce::StringArray());
}

TEST_F (CollectionStatesTest, TheSharedInstanceIsTheCachesListener)
{
    auto* shared = CollectionStates::getInstance();
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (CollectionStates::getInstance(), shared);
    EXPECT_EQ (shared->getSourceType(), StatusBroadcaster::SourceType::collectionStates);
}
