/*
 * Drives the search manager with scripted sources whose replies the tests release by hand, and
 * records what listeners and the results updater are told. A search first gives the sources their
 * queries, then getNextBlock() requests a block from those that are enabled and not exhausted.
 * Replies are merged into one result list, which goes to the listeners whole. Because a test
 * decides when each reply arrives, it can deliver one late, after a newer search or after the
 * sources are cleared. A separate test at the end covers getChildTrees().
 */
#include "SearchFakes.h"

#include "search/SearchTextParser.h"

#include <gtest/gtest.h>

using namespace orvanta::test;

namespace
{
struct ManagerFixture : public ::testing::Test
{
    ManagerFixture() { manager.addListener (&listener); }

    // Returns the source so that a test can script its answers. The tests never delete it, and the
    // pointer must not be used once clearSources() has been called.
    ScriptedSource* addScripted (const juce::String& id, bool enabled = true)
    {
        auto* s = new ScriptedSource (id, enabled);
        manager.addSource (s);
        return s;
    }

    // Starting takes two steps: search() sets the query and getNextBlock() sends the first
    // requests. A test that needs just the queries can call search() alone.
    void startSearch (const juce::String& text)
    {
        manager.search (parseSearchText ({}, text));
        manager.getNextBlock();
    }

    VeskSearchManager manager;
    RecordingListener listener;
};
} // namespace

TEST_F (ManagerFixture, WithoutEnabledSourcesTheFirstFetchDeliversOneEmptyList)
{
    // Having no source at all and having one that is disabled must look the same to a listener.
    // Each round uses a fresh manager, so the counts start from zero.
    for (bool withDisabledSource : { false, true })
    {
        VeskSearchManager m;
        RecordingListener l;
        m.addListener (&l);
        if (withDisabledSource)
            m.addSource (new ScriptedSource ("a", false));

        m.search (parseSearchText ({}, "dog"));
        m.getNextBlock();

        EXPECT_EQ (l.starts, 1);
        EXPECT_EQ (l.lastStartedQueryText, "dog");
        ASSERT_EQ (l.received.size(), 1u);
        EXPECT_TRUE (l.received[0].isEmpty());
        // With no enabled source there is none left to ask, so this holds although nothing was
        // ever requested.
        EXPECT_TRUE (m.areAllEnabledSourcesExhausted());
    }
}

TEST_F (ManagerFixture, BlocksAccumulateAndEveryListenerCallCarriesTheWholeList)
{
    auto* local = addScripted (SourceIds::localDatabaseSource);
    startSearch ("dog");

    ASSERT_EQ (local->pending.size(), 1u);
    EXPECT_EQ (local->counts[0], 50);
    // The first argument is the result code, where 0 means success, and the reply goes to the
    // oldest open request. The sounds are numbered from the second argument, so this block holds
    // a0 to a49 and the next one a50 to a79.
    local->answer (0, makeSounds ("a", 0, 50));

    manager.getNextBlock();
    local->answer (0, makeSounds ("a", 50, 30));

    ASSERT_EQ (listener.received.size(), 2u);
    EXPECT_EQ (listener.received[0].size(), 50);
    EXPECT_EQ (listener.received[1].size(), 80);
    EXPECT_EQ (manager.getNumResults(), 80);
    EXPECT_EQ (manager.getResult (79).getProperty (SoundFields::veskUUID).toString(), "a79");
    EXPECT_EQ (manager.getResult (0).getProperty (SoundFields::sourceId).toString(), SourceIds::localDatabaseSource);
    EXPECT_EQ (listener.starts, 1); // the second fetch does not start the search again
}

// The listeners are handed the records as they arrived, not copies made for
// each of them on each block: every listener's records of a row are one
// record, on the second block as on the first, and the table's edits of a
// row reach them.
TEST_F (ManagerFixture, ListenersShareTheRecordsAndGetNoCopiesOfThem)
{
    RecordingListener second;
    manager.addListener (&second);
    auto* local = addScripted (SourceIds::localDatabaseSource);
    startSearch ("dog");
    local->answer (0, makeSounds ("a", 0, 50));
    manager.getNextBlock();
    local->answer (0, makeSounds ("a", 50, 10));
    ASSERT_EQ (listener.received.size(), 2u);
    ASSERT_EQ (second.received.size(), 2u);
    // These are the first and last rows of the first block. Comparing two juce::ValueTree objects
    // with == tests whether they refer to the same underlying node, so equal contents in a copy
    // would not pass.
    for (int row : { 0, 49 })
    {
        // (getReference: the array's operator[] hands out a copy)
        EXPECT_TRUE (listener.received[0].getReference (row).tree == second.received[0].getReference (row).tree) << row;
        EXPECT_TRUE (listener.received[0].getReference (row).tree == listener.received[1].getReference (row).tree) << row;
    }
    manager.setResultProperty (3, SoundFields::category, "EDITED");
    EXPECT_EQ (listener.received[1].getReference (3).getProperty (SoundFields::category).toString(), "EDITED");
    EXPECT_EQ (manager.getResult (3).getProperty (SoundFields::category).toString(), "EDITED");
    // The second listener is local to this test while the manager belongs to the fixture and
    // outlives it, so it has to be removed before it goes out of scope.
    manager.removeListener (&second);
}

TEST_F (ManagerFixture, TheFirstSourceToDeliverASoundWins)
{
    auto* cloud = addScripted ("cloudLib");
    auto* local = addScripted (SourceIds::localDatabaseSource);
    startSearch ("dog");

    cloud->answer (0, { makeSound ("x"), makeSound ("y") });
    // The sound y is already in the list, so this reply adds z alone, and row 1 keeps the source
    // id of the cloud source.
    local->answer (0, { makeSound ("y"), makeSound ("z") });

    EXPECT_EQ (uuidsOf (manager.getResultsCopy()), juce::StringArray ({ "x", "y", "z" }));
    EXPECT_EQ (manager.getResult (1).getProperty (SoundFields::sourceId).toString(), "cloudLib");
    EXPECT_EQ (manager.getResult (2).getProperty (SoundFields::sourceId).toString(), SourceIds::localDatabaseSource);
}

TEST_F (ManagerFixture, SoundsWithoutIdKeepOnlyTheFirst)
{
    auto* local = addScripted (SourceIds::localDatabaseSource);
    startSearch ("dog");
    // Two missing ids count as the same id, so two.wav is dropped as a duplicate of one.wav, and
    // one.wav and k remain.
    local->answer (0, { makeSound ({}, "one.wav"), makeSound ({}, "two.wav"), makeSound ("k") });
    EXPECT_EQ (manager.getNumResults(), 2);
}

TEST_F (ManagerFixture, AReplyToAReplacedSearchIsDropped)
{
    auto* local = addScripted (SourceIds::localDatabaseSource);
    startSearch ("dog");
    startSearch ("cat");
    // The scripted source keeps a cancelled request open, which lets the test play a reply that
    // arrives too late. Each search cancels, the very first included, hence two cancels for two
    // searches.
    ASSERT_EQ (local->pending.size(), 2u);
    EXPECT_EQ (local->cancels, 2);

    listener.received.clear();
    local->answer (0, makeSounds ("old", 0, 5)); // the reply to "dog"
    EXPECT_EQ (manager.getNumResults(), 0);
    EXPECT_TRUE (listener.received.empty());

    local->answer (0, makeSounds ("new", 0, 3));
    EXPECT_EQ (uuidsOf (manager.getResultsCopy()), juce::StringArray ({ "new0", "new1", "new2" }));
}

TEST_F (ManagerFixture, AFailedSourceStillNotifiesAndCountsAsExhausted)
{
    auto* local = addScripted (SourceIds::localDatabaseSource);
    auto* cloud = addScripted ("cloudLib");
    startSearch ("dog");

    local->answer (0, makeSounds ("a", 0, 50));
    // A code other than 0 reports a failure. The manager marks the source as exhausted but still
    // notifies, so a listener waiting for this source hears that it has finished.
    cloud->answer (3, {});

    ASSERT_EQ (listener.received.size(), 2u);
    EXPECT_EQ (listener.received[1].size(), 50); // the list as it stands
    EXPECT_TRUE (cloud->exhausted);
    EXPECT_FALSE (local->exhausted);
    EXPECT_FALSE (manager.areAllEnabledSourcesExhausted());

    manager.getNextBlock(); // only the local source is asked again
    EXPECT_EQ (local->pending.size(), 1u);
    EXPECT_TRUE (cloud->pending.empty());

    // A new search opens the failed source again.
    startSearch ("cat");
    EXPECT_FALSE (cloud->exhausted);
}

TEST_F (ManagerFixture, AFailureOfAReplacedSearchChangesNothing)
{
    auto* cloud = addScripted ("cloudLib");
    startSearch ("dog");
    startSearch ("cat");
    listener.received.clear();

    // The oldest open request belongs to the replaced search for dog. If its failure counted, the
    // source would be closed for the running search for cat, whose own reply is still to come.
    cloud->answer (2, {});
    EXPECT_FALSE (cloud->exhausted);
    EXPECT_TRUE (listener.received.empty());
}

TEST_F (ManagerFixture, EachSourceGetsItsOwnNarrowedQuery)
{
    auto* local = addScripted (SourceIds::localDatabaseSource);
    auto* cloud = addScripted ("cloudLib");

    auto q = parseSearchText ({}, "dog");
    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", { "c1" }, SourceIds::allSources, "All"));
    q.filters.push_back (SearchFilter (SearchFilter::Kind::transaction, "maintenanceTransaction", { "t1" }, SourceIds::localDatabaseSource, "Import"));
    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", { "c2" }, "otherLib", "Other"));
    // The filter for all sources goes to both, and the one naming the local source to that source
    // alone. The third names a source that was not added, so neither receives it, yet the
    // manager's own query keeps all three.
    manager.search (q);

    ASSERT_EQ (local->query.filters.size(), 2u);
    EXPECT_EQ (local->query.filters[1].label, "Import");
    ASSERT_EQ (cloud->query.filters.size(), 1u);
    EXPECT_EQ (cloud->query.filters[0].label, "All");
    EXPECT_EQ (manager.getQuery().filters.size(), 3u);
}

TEST_F (ManagerFixture, EnabledSourcesFollowTheGivenIds)
{
    addScripted ("a", false);
    addScripted ("b", false);
    addScripted ("c", false);

    // Ids are matched with their case, so B selects nothing. The enabled ids come back in the
    // order the sources were added, not in the order given here.
    manager.setEnabledSources ({ "c", "a", "B" });
    EXPECT_EQ (manager.getEnabledSourceIds(), juce::StringArray ({ "a", "c" }));
    manager.enableAllSources();
    EXPECT_EQ (manager.getEnabledSourceIds(), juce::StringArray ({ "a", "b", "c" }));
}

TEST_F (ManagerFixture, ExhaustedSourcesAreNotAskedAgain)
{
    auto* local = addScripted (SourceIds::localDatabaseSource);
    startSearch ("dog");
    // The flag is set before the reply, as by a source that knows this block is its last. The ten
    // sounds are still accepted; the flag affects the next fetch only.
    local->exhausted = true;
    local->answer (0, makeSounds ("a", 0, 10));
    listener.received.clear();

    manager.getNextBlock();
    EXPECT_TRUE (local->pending.empty());
    EXPECT_TRUE (listener.received.empty()); // sources enabled but all exhausted: nothing happens
}

TEST_F (ManagerFixture, ClearingSourcesWhileARequestIsOpenIsSafe)
{
    auto* local = addScripted (SourceIds::localDatabaseSource);
    startSearch ("dog");
    // The callback is copied out because the source and its list of pending requests are gone
    // after clearSources(). Calling the copy plays a reply that outlives its source.
    auto callback = local->pending.front();
    manager.clearSources();

    callback (0, makeSounds ("a", 0, 3)); // the source is gone: ignored
    EXPECT_EQ (manager.getNumResults(), 0);
}

TEST_F (ManagerFixture, TheResultsUpdaterFollowsSearchesAndVisibleRows)
{
    RecordingUpdater updater;
    manager.setResultsUpdater (&updater);
    auto* local = addScripted (SourceIds::localDatabaseSource);
    auto* cloud = addScripted ("cloudLib");

    startSearch ("dog");
    EXPECT_EQ (updater.resets, 1);

    cloud->answer (0, makeSounds ("c", 0, 5));
    EXPECT_TRUE (updater.windows.empty()); // only the local source's first block starts it
    local->answer (0, makeSounds ("a", 0, 50));
    ASSERT_EQ (updater.windows.size(), 1u);
    // A window is a start row and a number of rows, so this one covers the whole first block.
    EXPECT_EQ (updater.windows[0], std::make_pair (0, 50));

    updater.windows.clear();
    manager.setVisibleRow (5, 20); // within the first page: nothing
    manager.setVisibleRow (30, 20); // past the first page: rows from max (30 - 50, 0), 100 long
    manager.setVisibleRow (70, 20); // within 50 rows of 30: nothing
    manager.setVisibleRow (81, 20); // more than 50 after 30
    manager.setVisibleRow (20, 20); // more than 50 before 81

    // Row 70 is 40 rows from 30 and is ignored, and it does not become the new reference row:
    // otherwise 81, only 11 further on, would be ignored too. Measured from 30, row 81 is 51 away
    // and starts a window of 50 rows at itself. Row 20 is 61 before 81, so its window starts at
    // max (20 - 50, 0) = 0 and is 100 long.
    const std::vector<std::pair<int, int>> expected { { 0, 100 }, { 81, 50 }, { 0, 100 } };
    EXPECT_EQ (updater.windows, expected);

    // Replaced (here before it goes, the manager living on), the updater is detached from the list first.
    manager.setResultsUpdater (nullptr);
    ASSERT_EQ (updater.detached.size(), 1u);
    EXPECT_EQ (updater.detached[0], updater.lastList);
}

TEST (ChildTrees, OneRecordPerChildInOrder)
{
    juce::ValueTree root ("collections");
    for (auto id : { "lib1", "lib2", "lib3" })
    {
        juce::ValueTree child ("collections");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("url", juce::String ("https://example.invalid/") + id, nullptr);
        root.appendChild (child, nullptr);
    }

    const auto records = getChildTrees (root);
    ASSERT_EQ (records.size(), 3u);
    EXPECT_EQ (records[1].getId(), "lib2");
    EXPECT_EQ (records[2].getUrl(), "https://example.invalid/lib3");
    // An invalid tree has no children, so it gives an empty list and callers need no check of
    // their own beforehand.
    EXPECT_TRUE (getChildTrees (juce::ValueTree()).empty());
}
