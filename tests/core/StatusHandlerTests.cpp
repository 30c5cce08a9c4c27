/*
 * Tests how statuses travel from a broadcaster to its listeners. sendStatus posts deliveries to
 * the message loop, so the tests pump that loop before they look at what a Recorder has received.
 * A listener added with the priority flag can get a held status in place of the one sent, while
 * one added without it gets each status as sent. The last tests put the StatusHandler singleton
 * between a source and a listener.
 */
#include "core/StatusHandler.h"
#include "core/VeskLogger.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using Type = StatusMessage::Type;
using SourceType = StatusBroadcaster::SourceType;

// A broadcaster whose kind each test picks. tries can be a plain int because tryAgain runs on the
// message thread, which is also where the tests read it.
struct Source : StatusBroadcaster
{
    explicit Source (SourceType k)
        : kind (k)
    {
    }
    SourceType getSourceType() const override { return kind; }
    void tryAgain() override { ++tries; }
    SourceType kind;
    int tries = 0;
};

// One delivery as it arrived. source is not owned, and the tests only compare it.
struct Received
{
    StatusBroadcaster* source;
    Type type;
    juce::String message;
};

// Keeps deliveries in arrival order, so that tests can check them by index.
struct Recorder : StatusListener
{
    void statusChanged (StatusBroadcaster* source, Type type, const juce::String& message) override
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        received.push_back ({ source, type, message });
    }
    std::vector<Received> received;
};

// Deliveries are posted to the message loop: this runs it until a given
// number have arrived, or until everything posted so far is through.
bool receivedAtLeast (const Recorder& r, size_t count)
{
    return orvanta::test::pumpUntil ([&] { return r.received.size() >= count; }, 5000);
}

// Called after receivedAtLeast, this lets surplus deliveries through as well, so that the exact
// size checks can catch one too many. Tests that expect no delivery rely on it alone.
bool allDelivered() { return orvanta::test::pumpPostedMessages(); }
} // namespace

TEST (StatusListener, StartsAtTheDefaultStatus)
{
    Recorder r;
    EXPECT_FALSE (r.usesPriority);
    EXPECT_EQ (r.priorityStatus.type, Type::idle);
    EXPECT_EQ (r.priorityStatus.message, "Idle: Nothing to Sync...");
    EXPECT_EQ (r.currentStatus.source, nullptr);
}

TEST (StatusListener, PrioritySequences)
{
    Source tracker (SourceType::connectionTracker), sync (SourceType::collectionStates);
    Recorder bar;
    // The listener has one priority status for all the broadcasters it is added to, which is how a
    // status from tracker can hold back those from sync.
    tracker.addListener (&bar, true);
    sync.addListener (&bar, true);

    // Syncing, finished, idle: shown as sent; the finished clears the hold.
    sync.sendStatus (Type::syncing, "Syncing: 3 collections...");
    sync.sendStatus (Type::syncFinished, "Finished: Finished Syncing...");
    EXPECT_EQ (bar.priorityStatus.type, Type::idle);
    EXPECT_EQ (bar.priorityStatus.source, nullptr);
    sync.sendStatus (Type::idle, "Idle: Nothing to sync...");
    ASSERT_TRUE (receivedAtLeast (bar, 3));
    ASSERT_TRUE (allDelivered());
    ASSERT_EQ (bar.received.size(), 3u);
    EXPECT_EQ (bar.received[0].message, "Syncing: 3 collections...");
    EXPECT_EQ (bar.received[1].message, "Finished: Finished Syncing...");
    EXPECT_EQ (bar.received[2].message, "Idle: Nothing to sync...");
    EXPECT_EQ (bar.received[2].source, &sync);
    bar.received.clear();

    // A connection loss stays through sync statuses until the tracker is ready.
    tracker.sendStatus (Type::connectionLost, "Connection: Error... connection lost!");
    sync.sendStatus (Type::syncing, "Syncing: 1 collections...");
    sync.sendStatus (Type::syncFinished, "Finished: Finished Syncing...");
    tracker.sendStatus (Type::idle, "Connection: Ready...");
    ASSERT_TRUE (receivedAtLeast (bar, 4));
    ASSERT_TRUE (allDelivered());
    ASSERT_EQ (bar.received.size(), 4u);
    // Four sends give four deliveries: a hold replaces what is delivered but drops nothing.
    // Entries 0 to 2 all carry the connection loss with tracker as the source, although sync sent
    // two of them. Entry 3 is the idle status that released the hold.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (bar.received[(size_t) i].type, Type::connectionLost);
        EXPECT_EQ (bar.received[(size_t) i].message, "Connection: Error... connection lost!");
        EXPECT_EQ (bar.received[(size_t) i].source, &tracker);
    }
    EXPECT_EQ (bar.received[3].message, "Connection: Ready...");
    EXPECT_EQ (bar.priorityStatus.type, Type::idle);
    EXPECT_EQ (bar.priorityStatus.source, nullptr);
}

TEST (StatusListener, SyncErrorHoldsAndRetryClears)
{
    Source sync (SourceType::collectionStates);
    Recorder bar;
    sync.addListener (&bar, true);

    sync.sendStatus (Type::syncError, "Error: Sync Error...");
    // A finished sync clears a held syncing status but not a held error, so this delivery repeats
    // the error.
    sync.sendStatus (Type::syncFinished, "Finished: Finished Syncing...");
    ASSERT_TRUE (receivedAtLeast (bar, 2));
    ASSERT_TRUE (allDelivered());
    ASSERT_EQ (bar.received.size(), 2u);
    EXPECT_EQ (bar.received[1].type, Type::syncError);
    EXPECT_EQ (bar.received[1].message, "Error: Sync Error...");

    bar.retry();
    // retry resets the held status at once, but the call to tryAgain is only posted, so the count
    // stays 0 until the loop runs.
    EXPECT_EQ (bar.priorityStatus.type, Type::idle);
    EXPECT_EQ (sync.tries, 0); // runs on the message thread
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return sync.tries >= 1; }, 5000));
    // Drains the loop so that a second call to tryAgain would show in the count.
    ASSERT_TRUE (allDelivered());
    EXPECT_EQ (sync.tries, 1);

    Recorder fresh;
    fresh.retry(); // no source: nothing
    ASSERT_TRUE (allDelivered());
    EXPECT_EQ (sync.tries, 1);
    EXPECT_TRUE (fresh.received.empty());
}

TEST (StatusListener, EqualTypesKeepTheHeldText)
{
    Source sync (SourceType::collectionStates);
    Recorder bar;
    sync.addListener (&bar, true);
    sync.sendStatus (Type::syncing, "Syncing: 3 collections...");
    // Same type as the held status, so it is delivered with its own text but does not replace what
    // is held: the listener is sent 2 collections while priorityStatus still says 3.
    sync.sendStatus (Type::syncing, "Syncing: 2 collections...");
    ASSERT_TRUE (receivedAtLeast (bar, 2));
    ASSERT_TRUE (allDelivered());
    ASSERT_EQ (bar.received.size(), 2u);
    EXPECT_EQ (bar.received[1].message, "Syncing: 2 collections...");
    EXPECT_EQ (bar.priorityStatus.message, "Syncing: 3 collections...");
}

TEST (StatusListener, WithoutPriorityEverythingPasses)
{
    Source tracker (SourceType::connectionTracker), sync (SourceType::collectionStates);
    Recorder plain;
    tracker.addListener (&plain, false);
    sync.addListener (&plain, false);
    tracker.sendStatus (Type::connectionLost, "lost");
    sync.sendStatus (Type::syncing, "syncing");
    // Even a value cast to Type arrives unchanged, and the earlier connection loss replaces
    // neither this status nor the one before it.
    sync.sendStatus (static_cast<Type> (7), "odd type");
    ASSERT_TRUE (receivedAtLeast (plain, 3));
    ASSERT_TRUE (allDelivered());
    ASSERT_EQ (plain.received.size(), 3u);
    EXPECT_EQ (plain.received[1].message, "syncing");
    EXPECT_EQ (plain.received[2].type, static_cast<Type> (7));
}

TEST (StatusBroadcaster, AddingTwiceKeepsOneEntryAndTheLastFlag)
{
    Source s (SourceType::other);
    Recorder r;
    s.addListener (&r, true);
    s.addListener (&r, false);
    // The flag is a member of the listener, not of its entry in the broadcaster, so the latest
    // call decides.
    EXPECT_FALSE (r.usesPriority);
    s.sendStatus (Type::syncing, "x");
    ASSERT_TRUE (receivedAtLeast (r, 1));
    ASSERT_TRUE (allDelivered());
    EXPECT_EQ (r.received.size(), 1u);

    s.removeListener (&r);
    s.sendStatus (Type::syncing, "y");
    ASSERT_TRUE (allDelivered());
    EXPECT_EQ (r.received.size(), 1u);
}

TEST (StatusBroadcaster, DeliveriesToRemovedOrDestroyedListenersAreDropped)
{
    Source s (SourceType::other);
    Recorder kept;
    // This listener stays throughout, and its two deliveries prove that both sends were posted and
    // run while the other listeners got nothing.
    s.addListener (&kept, false);
    {
        // Destroyed with a delivery still queued and without a call to removeListener, so neither
        // that delivery nor the next send may reach it.
        auto gone = std::make_unique<Recorder>();
        s.addListener (gone.get(), false);
        s.sendStatus (Type::syncing, "posted before destruction");
    }
    auto removed = std::make_unique<Recorder>();
    s.addListener (removed.get(), false);
    s.sendStatus (Type::syncing, "posted before removal");
    // Removal also cancels what was posted before it, although the listener is still alive.
    s.removeListener (removed.get());
    ASSERT_TRUE (receivedAtLeast (kept, 2));
    ASSERT_TRUE (allDelivered());
    EXPECT_EQ (kept.received.size(), 2u);
    EXPECT_TRUE (removed->received.empty());

    // A source destroyed with deliveries pending.
    Recorder r;
    {
        Source shortLived (SourceType::other);
        shortLived.addListener (&r, false);
        // A delivery hands its source to the listener as a pointer, so it is dropped once the
        // source is gone, even with the listener alive.
        shortLived.sendStatus (Type::syncing, "from a source that is gone");
    }
    ASSERT_TRUE (allDelivered());
    EXPECT_TRUE (r.received.empty());
}

TEST (StatusBroadcaster, SendsFromOtherThreadsArriveOnTheMessageThread)
{
    Source s (SourceType::connectionTracker);
    Recorder r;
    s.addListener (&r, false);
    std::thread t ([&s] { s.sendStatus (Type::idle, "Connection: Ready..."); });
    // The sending thread has ended before the loop is pumped. Recorder itself checks which thread
    // the delivery arrives on.
    t.join();
    EXPECT_TRUE (orvanta::test::pumpUntil ([&r] { return r.received.size() == 1; }, 2000));
}

TEST (StatusHandler, PassesStatusesOnWithTheirSourceAndLogsThem)
{
    auto& logger = VeskLogger::getInstance();
    logger.setLevel (VeskLogger::Level::debug);
    // The log may already hold text, so only what follows this length is searched.
    const auto before = logger.getLogFile().loadFileAsString();

    auto* hub = StatusHandler::getInstance();
    EXPECT_EQ (hub, StatusHandler::getInstance());

    Source tracker (SourceType::connectionTracker);
    Recorder bar;
    // The hub is listener and broadcaster at once. It takes statuses without priority and leaves
    // holding to bar, which still sees tracker, not the hub, as the source.
    tracker.addListener (hub, false);
    hub->addListener (&bar, true);

    tracker.sendStatus (Type::connectionLost, "Connection: Error... connection lost!");
    EXPECT_TRUE (orvanta::test::pumpUntil ([&bar] { return bar.received.size() == 1; }, 2000));
    EXPECT_EQ (bar.received[0].source, &tracker);
    EXPECT_EQ (bar.received[0].type, Type::connectionLost);

    const auto added = logger.getLogFile().loadFileAsString().substring (before.length());
    EXPECT_TRUE (added.contains ("### StatusHandler::sendStatusMessage:\tStatusType: -2 : Connection: Error... connection lost!")) << added;

    // The hub outlives this test while tracker and bar are locals, so both links are undone before
    // those go out of scope.
    tracker.removeListener (hub);
    hub->removeListener (&bar);
}

TEST (StatusHandler, ConcurrentFirstUseGivesOneInstance)
{
    // Each thread writes only its own slot, and the slots are read after the joins, so no lock is
    // needed.
    StatusHandler* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back ([&seen, i] { seen[i] = StatusHandler::getInstance(); });
    for (auto& t : threads)
        t.join();
    for (auto* p : seen)
        EXPECT_EQ (p, seen[0]);
}
