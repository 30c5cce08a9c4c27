// The folder watcher: how changes are scheduled and merged, when scheduled
// scans start, its result codes, and stopping it while a job runs.

#include "WatchedFolderFixture.h"

#include "core/VeskLogger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvanta::test
{
namespace
{
using Event = watcher::FolderTreeWatcher::FileSystemEvent;

// Makes the collection that stands for a watched folder. Tests that use two collections at once
// pass a second id, so that the child is told apart from its root.
CollectionInfo collectionFor (const juce::File& folder, const juce::String& id = "c1")
{
    CollectionInfo c;
    c.setUserLibId (id);
    c.setUserId ("system");
    c.setWatchedPath (folder.getFullPathName());
    return c;
}

// Counts every occurrence in the whole log, including those of earlier tests in the same log.
// Callers that wait for a message therefore take a count first and wait for it to grow, or search
// for text that holds their own folder's path.
int countInLog (const juce::String& text)
{
    const auto log = VeskLogger::getInstance().getLogFile().loadFileAsString();
    int count = 0;
    for (int at = log.indexOf (text); at >= 0; at = log.indexOf (at + 1, text))
        ++count;
    return count;
}

class FolderWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Several tests follow the watcher by the lines it logs, so the level is set to debug
        // before each of them.
        VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
        root = makeTempFolder ("watched");
    }

    juce::File root;
};

// Blocks the first file step of the watcher's jobs until released (or for
// at most `limitMs`); counts the steps.
struct BlockingStep
{
    // The limit ends the wait even if nobody signals release, so a failed test cannot hold the job
    // for good.
    explicit BlockingStep (int limit)
        : limitMs (limit)
    {
    }

    void operator() (const juce::String&)
    {
        // Just the first call blocks; later ones are counted and return at once. entered is
        // signalled before the wait, so the test knows that the job is inside a file. returned is
        // set after the wait whether it was released or ran out of time.
        if (steps++ == 0)
        {
            entered.signal();
            release.wait (limitMs);
            returned = true;
        }
    }

    // Set on construction and not changed afterwards, so the job's thread can read it without a
    // lock.
    int limitMs;
    std::atomic<int> steps { 0 };
    std::atomic<bool> returned { false };
    juce::WaitableEvent entered, release;
};
} // namespace

TEST_F (FolderWatcherTest, ChangesScheduleARescanOfTheirFolder)
{
    const auto sub = root.getChildFile ("Sub");
    ASSERT_TRUE (sub.createDirectory());
    const auto file = root.getChildFile ("a.wav");
    writeTestWav (file);
    // Never created, so the disk cannot tell whether it was a file or a folder.
    const auto gone = root.getChildFile ("gone.wav");

    const struct
    {
        juce::File item;
        Event event;
        bool scanFiles, scanFolders, recurse;
    } cases[] = {
        { file, Event::fileCreated, true, false, false }, // a file that now exists
        { file, Event::fileUpdated, true, false, false },       { file, Event::fileRenamedNewName, true, false, false },
        { sub, Event::fileCreated, false, true, true }, // a folder that now exists
        { sub, Event::fileRenamedNewName, false, true, true },  { gone, Event::fileDeleted, true, true, false }, // whatever went, both steps, no recursion
        { gone, Event::fileRenamedOldName, true, true, false },
    };
    for (const auto& c : cases)
    {
        // A new watcher for each case, since schedules for the same folder would merge and mix the
        // flags of the cases.
        FolderWatcher w;
        w.fileChanged (c.item, c.event);
        const auto scans = w.getScheduledScans();
        ASSERT_EQ (scans.size(), 1);
        // What is scheduled is the parent of the changed item, for folders as well: a change to
        // Sub gives a scan of root, with recursion to take in what Sub holds.
        EXPECT_EQ (scans[0].path, root.getFullPathName()) << c.item.getFileName();
        EXPECT_EQ (scans[0].scanFiles, c.scanFiles) << c.item.getFileName() << " " << (int) c.event;
        EXPECT_EQ (scans[0].scanFolders, c.scanFolders) << c.item.getFileName() << " " << (int) c.event;
        EXPECT_EQ (scans[0].recurse, c.recurse) << c.item.getFileName() << " " << (int) c.event;
    }
}

TEST_F (FolderWatcherTest, LostChangesScheduleAFullRescanOfTheRoots)
{
    using Reason = watcher::FolderTreeWatcher::RescanReason;
    const auto other = makeTempFolder ("other");
    for (const auto reason : { Reason::eventsLost, Reason::watchLimitReached })
    {
        FolderWatcher w;
        // The two roots lie apart, so they stay two entries in the order given. Both reasons lead
        // to the same full rescan, because neither tells which files changed.
        w.rootsNeedRescan ({ root, other }, reason);
        const auto scans = w.getScheduledScans();
        ASSERT_EQ (scans.size(), 2);
        EXPECT_EQ (scans[0].path, root.getFullPathName());
        EXPECT_EQ (scans[1].path, other.getFullPathName());
        for (const auto& s : scans)
            EXPECT_TRUE (s.scanFiles && s.scanFolders && s.recurse);
    }
}

TEST_F (FolderWatcherTest, SchedulesMergeWithTheSameAnEnclosingOrAnEnclosedFolder)
{
    const auto a = root.getChildFile ("A");
    const auto b = a.getChildFile ("B");
    const auto other = root.getChildFile ("Other");

    struct Step
    {
        juce::File folder;
        bool scanFiles, scanFolders, recurse;
    };
    // When one folder encloses the other, the outer path stays, the flags are or-ed and recursion
    // is switched on. In the third case A asks for files and B for folders, neither with
    // recursion, yet the result recurses, as B would not be reached from A without it. In the last
    // case A brings no flags and takes the file scan from B.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        juce::String path;
        bool scanFiles, scanFolders, recurse;
    } cases[] = {
        { "same folder: flags or-ed", { { a, true, false, false }, { a, false, true, false } }, a.getFullPathName(), true, true, false },
        { "same folder keeps recursion", { { a, false, false, true }, { a, true, false, false } }, a.getFullPathName(), true, false, true },
        { "inside the scheduled one", { { a, true, false, false }, { b, false, true, false } }, a.getFullPathName(), true, true, true },
        { "around the scheduled one", { { b, true, false, false }, { a, false, false, false } }, a.getFullPathName(), true, false, true },
    };
    for (const auto& c : cases)
    {
        FolderWatcher w;
        for (const auto& s : c.steps)
            w.scheduleScan (s.folder, s.scanFiles, s.scanFolders, s.recurse);
        const auto scans = w.getScheduledScans();
        ASSERT_EQ (scans.size(), 1) << c.name;
        EXPECT_EQ (scans[0].path, c.path) << c.name;
        EXPECT_EQ (scans[0].scanFiles, c.scanFiles) << c.name;
        EXPECT_EQ (scans[0].scanFolders, c.scanFolders) << c.name;
        EXPECT_EQ (scans[0].recurse, c.recurse) << c.name;
    }

    // Unrelated folders are scheduled one by one, in order; a merge postpones its entry.
    FolderWatcher w;
    w.scheduleScan (a, true, false, false);
    w.scheduleScan (other, true, false, false);
    const auto first = w.getScheduledScans()[0].timeMs;
    // The times are in milliseconds. A merge within the same millisecond could leave an equal
    // time, so the test lets the clock move on before it asks for a later one.
    ASSERT_TRUE (pumpUntil ([&] { return juce::Time::currentTimeMillis() > first; }, 1000));
    // B lies inside A, so this changes A's entry and adds none: there are still two, A keeps its
    // place in front of Other, and its time moves on.
    w.scheduleScan (b, true, false, false);
    const auto scans = w.getScheduledScans();
    ASSERT_EQ (scans.size(), 2);
    EXPECT_EQ (scans[0].path, a.getFullPathName());
    EXPECT_EQ (scans[1].path, other.getFullPathName());
    EXPECT_GT (scans[0].timeMs, first);
}

TEST_F (FolderWatcherTest, NoScheduledScanStartsWhileAJobOrACreationIsQueued)
{
    const auto sub = root.getChildFile ("Sub");
    ASSERT_TRUE (sub.createDirectory());

    // Either kind of queued work must hold the scan back: a scan job in the first round, the
    // creation of a collection in the second.
    for (const bool queueJob : { true, false })
    {
        FolderWatcher w; // its thread is not started: what is queued stays queued
        if (queueJob)
            EXPECT_EQ (w.scanCollection (collectionFor (root), true, true, true), FolderWatcher::done);
        else
            w.addCollectionForFolder (sub, collectionFor (root));
        w.scheduleScan (root, true, false, false);

        // Three ticks of the timer, the entry due from the second on, and it still waits.
        const auto before = countInLog ("WATCHEDFOLDERS: timerCallback: waiting for pause because thread pool is busy");
        // The count is compared with the one taken just before, because the first round has
        // already left such lines in the log when the second begins.
        ASSERT_TRUE (pumpUntil ([&] { return countInLog ("waiting for pause because thread pool is busy") >= before + 3; }, 10000)) << queueJob;
        EXPECT_EQ (w.getScheduledScans().size(), 1) << queueJob;
        EXPECT_TRUE (w.isBusy()) << queueJob;
        // The text holds this test's own folder, so the expected count is zero over the whole log
        // and for both rounds.
        EXPECT_EQ (countInLog ("performing scheduled scan for " + root.getFullPathName()), 0);
    }
}

TEST_F (FolderWatcherTest, ResultCodesOfTheEntryPoints)
{
    FolderWatcher w;
    const auto file = root.getChildFile ("a.wav");
    writeTestWav (file);
    const auto sub = root.getChildFile ("Sub");
    ASSERT_TRUE (sub.createDirectory());

    // Before beginScanning the thread does not run.
    EXPECT_EQ (w.pauseScanning(), FolderWatcher::notScanning);
    EXPECT_EQ (w.resumeScanning(), FolderWatcher::notScanning);
    EXPECT_FALSE (w.isPaused());

    // A plain file and a missing path give the same code. So does a collection without a path,
    // below.
    EXPECT_EQ (w.addWatchedFolder (file), FolderWatcher::notAFolder);
    EXPECT_EQ (w.addWatchedFolder (root.getChildFile ("missing")), FolderWatcher::notAFolder);
    EXPECT_EQ (w.scanCollection (CollectionInfo(), true, true, true), FolderWatcher::notAFolder);
    EXPECT_EQ (w.scanCollection (collectionFor (file), true, true, true), FolderWatcher::notAFolder);

    // The first scan of a folder watches it; a folder inside is already watched (its job queued all the same).
    EXPECT_EQ (w.scanCollection (collectionFor (root), true, true, true), FolderWatcher::done);
    EXPECT_EQ (w.getWatchedFolders(), juce::Array<juce::File> { root });
    EXPECT_TRUE (w.isWatchedPath (sub));
    EXPECT_FALSE (w.isWatchedPath (root.getParentDirectory()));
    // alreadyWatched refers to the folder watch alone and is no failure of the scan, which is why
    // callers should not take it as a sign that no job was queued.
    EXPECT_EQ (w.scanCollection (collectionFor (sub, "c2"), true, true, true), FolderWatcher::alreadyWatched);
    EXPECT_EQ (w.addWatchedFolder (sub), FolderWatcher::alreadyWatched);
    EXPECT_EQ (w.getWatchedFolders().size(), 1);

    // Deleting a child collection leaves the watched root alone; deleting the root's stops watching it.
    w.deleteCollection (collectionFor (sub, "c2"));
    EXPECT_EQ (w.getWatchedFolders().size(), 1);
    // The watch belongs to the root's path, so it goes with the root's collection, after the
    // child's deletion had left it in place.
    w.deleteCollection (collectionFor (root));
    EXPECT_TRUE (w.getWatchedFolders().isEmpty());

    EXPECT_EQ (FolderWatcher::getResultText (FolderWatcher::alreadyWatched), "Already watched");
    EXPECT_EQ (FolderWatcher::getResultText (FolderWatcher::failed), "Error");
    // A number outside the result codes still gives a text.
    EXPECT_EQ (FolderWatcher::getResultText (42), "Unknown error");
}

TEST_F (FolderWatcherTest, PausingStartsNoFurtherJob)
{
    writeTestWav (root.getChildFile ("a.wav"));
    FolderWatcher w;
    std::atomic<int> steps { 0 };
    // Set before the thread starts, so the job cannot run a step without it. steps is atomic
    // because the job and the test share it.
    w.setFileStepHookForTesting ([&] (const juce::String&) { ++steps; });
    w.beginScanning (nullptr);
    // Paused before anything is queued, so there is no moment at which the job could start.
    ASSERT_EQ (w.pauseScanning(), FolderWatcher::done);
    EXPECT_TRUE (w.isPaused());

    w.scanCollection (collectionFor (root), true, false, false);
    // Two wake-ups of the paused thread, and the job still waits.
    const auto before = countInLog ("+ SCANNING PAUSED, WAITING FOR RESUME");
    ASSERT_TRUE (pumpUntil ([&] { return countInLog ("+ SCANNING PAUSED, WAITING FOR RESUME") >= before + 2; }, 10000));
    EXPECT_EQ (steps, 0);
    // A waiting job keeps the watcher from being idle even while it is paused. That is what makes
    // isIdle() usable below as the sign that the job has run.
    EXPECT_FALSE (w.isIdle());

    ASSERT_EQ (w.resumeScanning(), FolderWatcher::done);
    EXPECT_TRUE (pumpUntil ([&] { return w.isIdle(); }, 10000));
    // The folder holds one file, so a complete run is exactly one step.
    EXPECT_EQ (steps, 1);
}

TEST_F (FolderWatcherTest, StoppingEndsARunningJobAtItsNextFile)
{
    // With 50 ms for each step, 40 files take at least 2 s, so a stop right after the first step
    // comes well before the end of the job.
    for (int i = 0; i < 40; ++i)
        writeTestWav (root.getChildFile ("f" + juce::String (i) + ".wav"));

    // Declared outside the block so that they outlive the watcher: the hook holds references to
    // them and could still be called while the watcher is being destroyed.
    std::atomic<int> steps { 0 };
    std::atomic<bool> stepAfterDestruction { false };
    std::atomic<bool> destroyed { false };
    {
        auto w = std::make_unique<FolderWatcher>();
        w->setFileStepHookForTesting (
            [&] (const juce::String&)
            {
            if (destroyed)
                stepAfterDestruction = true;
            ++steps;
            juce::Thread::sleep (50); // a slow disk
        });
        w->beginScanning (nullptr);
        w->scanCollection (collectionFor (root), true, false, false);
        // The stop has to meet a running job. Without this wait it could come before the first
        // file, and the check on the steps would prove nothing.
        ASSERT_TRUE (pumpUntil ([&] { return steps > 0; }, 10000));

        EXPECT_EQ (w->stopScanning(), FolderWatcher::done);
        EXPECT_LT (steps, 40); // the job did not walk on to the end
        w.reset();
        // Set after the watcher is gone, so a step that finds it true ran on a thread that
        // outlived its owner.
        destroyed = true;
    }
    EXPECT_FALSE (stepAfterDestruction);
}

TEST_F (FolderWatcherTest, StopTimesOutWhileAJobIsStuckInOneFile)
{
    // Two files, so that a job which missed the stop would go on to a second step and show up in
    // the count.
    writeTestWav (root.getChildFile ("a.wav"));
    writeTestWav (root.getChildFile ("b.wav"));
    // The limit of 60 s lies far beyond the stop's time-out, so the step ends by the release below
    // and not by itself. The hook keeps its own share of the step, which therefore lives as long
    // as the watcher can call it.
    auto step = std::make_shared<BlockingStep> (60000);
    FolderWatcher w;
    w.setFileStepHookForTesting ([step] (const juce::String& path) { (*step) (path); });
    w.beginScanning (nullptr);
    w.scanCollection (collectionFor (root), true, false, false);
    ASSERT_TRUE (step->entered.wait (10000));

    // The stop runs out of time because the job cannot look for it inside a file. The request
    // stays in force, though: the job ends after its release without being asked again.
    EXPECT_EQ (w.stopScanning(), FolderWatcher::failed);
    step->release.signal();
    // Released, the job sees the stop before its next file.
    EXPECT_TRUE (pumpUntil ([&] { return step->returned.load(); }, 10000));
    // A second stop after a failed one succeeds once the thread can end.
    EXPECT_EQ (w.stopScanning(), FolderWatcher::done);
    EXPECT_EQ (step->steps, 1);
}

TEST_F (FolderWatcherTest, DestroyedWhileAJobIsStuckItWaitsForTheThreadToEnd)
{
    writeTestWav (root.getChildFile ("a.wav"));
    writeTestWav (root.getChildFile ("b.wav"));
    // The job is stuck for longer than the stop's time-out.
    auto step = std::make_shared<BlockingStep> (7000);
    auto w = std::make_unique<FolderWatcher>();
    w->setFileStepHookForTesting ([step] (const juce::String& path) { (*step) (path); });
    w->beginScanning (nullptr);
    w->scanCollection (collectionFor (root), true, false, false);
    // Destruction must begin while the job is inside the file, so the test waits for that first.
    ASSERT_TRUE (step->entered.wait (10000));

    // Nobody signals release, so the step ends through its own limit of 7 s. The destructor's stop
    // gives up before that, as the log line below shows, and reset() still must not return until
    // the thread has ended.
    w.reset();
    EXPECT_TRUE (step->returned); // the members outlived the job
    EXPECT_EQ (step->steps, 1);
    // Counted over the whole log, so this also expects that no earlier test logged the same
    // message.
    EXPECT_EQ (countInLog ("FolderWatcher::~FolderWatcher\tFailed to stop scanning thread within timeout period"), 1);
}

//==============================================================================
TEST_F (WatchedFolderStoreTest, BeginScanningQueuesEveryRootAndReportsTheOnesItCannotWatch)
{
    const auto library = makeTempFolder ("lib");
    const auto inner = library.getChildFile ("Inner");
    writeTestWav (library.getChildFile ("a.wav"));
    writeTestWav (inner.getChildFile ("b.wav"));
    const auto missing = library.getSiblingFile ("not-there");

    // Inner lies inside a folder that is watched with its subfolders, and the third root does not
    // exist. Each of the two must be reported with its own reason without keeping the others from
    // being scanned.
    makeRoot (library);
    makeRoot (inner); // a root inside another root
    makeRoot (missing);

    watcher->beginScanning (db.get());
    ASSERT_TRUE (settle());

    const auto log = DatabaseTestEnvironment::readLog();
    EXPECT_TRUE (log.contains ("Failed to scan root " + inner.getFullPathName() + " because: Already watched"));
    EXPECT_TRUE (log.contains ("Failed to scan root " + missing.getFullPathName() + " because: Not a folder"));
    // The trailing space matters: Inner's path begins with the library's path, so its own message
    // would match without it.
    EXPECT_FALSE (log.contains ("Failed to scan root " + library.getFullPathName() + " "));
    EXPECT_EQ (watcher->getWatchedFolders(), juce::Array<juce::File> { library });

    // Both scanned: each file a member of its own folder's collection.
    EXPECT_TRUE (isMember (library.getChildFile ("a.wav"), idOf (library)));
    // Inner is scanned although it is not watched separately, and its file belongs to the nearest
    // root, not to the outer one as well.
    EXPECT_TRUE (isMember (inner.getChildFile ("b.wav"), idOf (inner)));
    EXPECT_FALSE (isMember (inner.getChildFile ("b.wav"), idOf (library)));
}

TEST_F (WatchedFolderStoreTest, ABurstOfChangesGivesOneScanAfterASecondOfQuiet)
{
    const auto library = makeTempFolder ("burst");
    const auto file = library.getChildFile ("a.wav");
    writeTestWav (file);
    makeRoot (library);

    std::atomic<juce::int64> firstStepAfterBurst { 0 };
    std::atomic<bool> burstStarted { false };
    std::atomic<int> stepsDuringBurst { 0 };
    watcher->setFileStepHookForTesting (
        [&] (const juce::String&)
        {
        // The first full scan also passes through this hook. Its steps are left out so that just
        // the scan caused by the burst is counted.
        if (! burstStarted)
            return;
        ++stepsDuringBurst;
        juce::int64 expected = 0;
        // Changes the value just while it is still 0, so the time of the first step stays even if
        // more follow.
        firstStepAfterBurst.compare_exchange_strong (expected, juce::Time::currentTimeMillis());
    });
    watcher->beginScanning (db.get());
    ASSERT_TRUE (settle());
    // Settled and no longer busy: nothing from the first scan may be left that could be taken for
    // the result of the burst.
    ASSERT_TRUE (pumpUntil ([&] { return ! watcher->isBusy(); }, 5000));

    // A writer touches the file every 500 ms, six times.
    std::atomic<juce::int64> lastWrite { 0 }, longestGap { 0 };
    std::atomic<bool> writerDone { false };
    // Set before the writer starts, so that even a scan that came too early, after the first
    // write, would be counted.
    burstStarted = true;
    std::thread writer (
        [&]
        {
        // Five pauses of 500 ms make a burst of about 2.5 s. If a change did not postpone the
        // scan, one would start a second after the first write, in the middle of the burst.
        for (int i = 0; i < 6; ++i)
        {
            if (i > 0)
                juce::Thread::sleep (500);
            juce::FileOutputStream out (file);
            out.writeByte (0);
            out.flush();
            const auto now = juce::Time::currentTimeMillis();
            // The longest pause really taken, measured because a sleep can last longer than asked.
            if (i > 0)
                longestGap = juce::jmax (longestGap.load(), now - lastWrite);
            lastWrite = now;
        }
        writerDone = true;
    });

    const bool scanned = pumpUntil ([&] { return writerDone && firstStepAfterBurst > 0; }, 15000);
    // Joined before the assertion: a failed ASSERT_TRUE returns at once, and destroying a thread
    // that is still joinable ends the whole program.
    writer.join();
    ASSERT_TRUE (scanned);
    // A pause close to one second is itself long enough for a scan to start, so the result would
    // say nothing about merging.
    if (longestGap > 900)
        GTEST_SKIP() << "the machine held the writer up for " << longestGap << " ms: no burst to measure";
    const auto delay = firstStepAfterBurst - lastWrite;
    RecordProperty ("delayAfterLastChangeMs", juce::String (delay).toStdString());
    EXPECT_GT (delay, 1000); // never during the burst, and only after a second of quiet
    EXPECT_LT (delay, 3000); // 1 to 2 s, with room for a busy machine
    // Lets a second scan, if there is one, run its course before the steps are counted.
    ASSERT_TRUE (settle());
    // The folder holds one file, so the number of steps equals the number of scans.
    EXPECT_EQ (stepsDuringBurst, 1); // one scan for the whole burst
}
} // namespace orvanta::test
