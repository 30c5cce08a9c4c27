/*
 * Drives a real FolderTreeWatcher over temporary folders and checks which changes, watches and
 * rescan requests come out. The fixture gives each test a watched root, a folder outside it and a
 * Recorder that notes the callbacks. Tests change files on disk, then pump the message loop until
 * the expected report shows up, since reports arrive on the message thread. settle() marks the end
 * of what went before with a sentinel file. Hooks on the watcher pause its reader, shrink its
 * limits or fake refused watches, so that bursts, lost events and shortages come about on demand.
 */
#include "platform/watcher/FolderTreeWatcher.h"

#include "core/VeskLogger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

using watcher::FolderTreeWatcher;
using orvanta::test::pumpUntil;

namespace
{
constexpr int waitMs = 10000;

struct Report
{
    juce::String path;
    FolderTreeWatcher::FileSystemEvent event;
};

struct Rescan
{
    juce::StringArray roots;
    FolderTreeWatcher::RescanReason reason;
};

// Records what the watcher reports, and on which thread.
struct Recorder : FolderTreeWatcher::Listener
{
    std::vector<Report> reports;
    std::vector<Rescan> rescans;
    juce::StringArray changedFolders;
    bool offMessageThread = false;

    void fileChanged (const juce::File& file, FolderTreeWatcher::FileSystemEvent event) override
    {
        // Once true it stays true: a single call on another thread is enough to fail the check at
        // the end.
        offMessageThread |= ! juce::MessageManager::getInstance()->isThisTheMessageThread();
        reports.push_back ({ file.getFullPathName(), event });
    }
    void folderChanged (const juce::File& folder) override { changedFolders.addIfNotAlreadyThere (folder.getFullPathName()); }
    void rootsNeedRescan (const juce::Array<juce::File>& roots, FolderTreeWatcher::RescanReason reason) override
    {
        Rescan r { {}, reason };
        for (const auto& f : roots)
            r.roots.add (f.getFullPathName());
        rescans.push_back (r);
    }

    int count (const juce::File& f, FolderTreeWatcher::FileSystemEvent e) const
    {
        int n = 0;
        for (const auto& r : reports)
            n += (r.path == f.getFullPathName() && r.event == e) ? 1 : 0;
        return n;
    }
    bool saw (const juce::File& f, FolderTreeWatcher::FileSystemEvent e) const { return count (f, e) > 0; }
    bool sawAnythingAbout (const juce::File& f) const
    {
        for (const auto& r : reports)
            if (r.path == f.getFullPathName())
                return true;
        return false;
    }
    int countRescans (FolderTreeWatcher::RescanReason reason) const
    {
        int n = 0;
        for (const auto& r : rescans)
            n += r.reason == reason ? 1 : 0;
        return n;
    }
};

// Appends, so a file that exists keeps its content and a missing one is made. Even with no text
// the file is opened for writing and closed, which the watcher reports as fileUpdated after
// fileCreated.
void makeFile (const juce::File& f, const char* text = "")
{
    std::ofstream out (f.getFullPathName().toStdString(), std::ios::binary | std::ios::app);
    out << text;
}

bool logContains (const juce::String& text) { return VeskLogger::getInstance().getLogFile().loadFileAsString().contains (text); }

class FolderTreeWatcherTest : public ::testing::Test
{
protected:
    // Leaves the watcher without folders, so that a test can first lay out files or set test hooks
    // and then call watchRoot.
    void SetUp() override
    {
        root = orvanta::test::makeTempFolder ("watched");
        outside = orvanta::test::makeTempFolder ("outside");
        watcher = std::make_unique<FolderTreeWatcher>();
        watcher->addListener (&recorder);
    }

    void TearDown() override
    {
        // The watcher goes first, so deleting the two folders reaches no listener. After
        // ListenerMayDestroyTheWatcher the pointer is already null and reset does nothing.
        watcher.reset();
        root.deleteRecursively();
        outside.deleteRecursively();
    }

    void watchRoot() { ASSERT_TRUE (watcher->addFolder (root)); }

    // Every change made before this call has been delivered once it returns
    // true: events of one inotify instance are delivered in order.
    bool settle()
    {
        // The counter gives each sentinel a name of its own (sentinel1, sentinel2 and so on); with
        // one fixed name, an old report would end the wait at once.
        const auto sentinel = root.getChildFile ("sentinel" + juce::String (++sentinels));
        makeFile (sentinel);
        const bool seen = pumpUntil ([&] { return recorder.saw (sentinel, FolderTreeWatcher::fileCreated); }, waitMs);
        // The report of this deletion may turn up after the next step begins, so a test that
        // compares whole lists has to leave sentinels out.
        sentinel.deleteFile();
        return seen;
    }

    juce::File root, outside;
    int sentinels = 0;
    Recorder recorder;
    std::unique_ptr<FolderTreeWatcher> watcher;
};
} // namespace

//==============================================================================
// Each action on a watched tree is reported with the paths it concerns, in
// the order they happened, on the message thread.
TEST_F (FolderTreeWatcherTest, ReportsEachKindOfChangeWithItsPath)
{
    using E = FolderTreeWatcher::FileSystemEvent;
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& dir)> prepare;
        std::function<void (const juce::File& dir)> act;
        std::vector<std::pair<const char*, E>> expected; // relative paths
    };
    // An empty new file gives two reports, because closing it after opening for writing counts as
    // an update; a new folder gives one. A rename gives the old name first, then the new one.
    const std::vector<Case> cases {
        { "create",
          nullptr,
          [] (const juce::File& d) { makeFile (d.getChildFile ("new.wav")); },
          { { "new.wav", E::fileCreated }, { "new.wav", E::fileUpdated } } },
        { "write",
          [] (const juce::File& d) { makeFile (d.getChildFile ("w.wav")); },
          [] (const juce::File& d) { makeFile (d.getChildFile ("w.wav"), "data"); },
          { { "w.wav", E::fileUpdated } } },
        { "touch",
          [] (const juce::File& d) { makeFile (d.getChildFile ("t.wav")); },
          [] (const juce::File& d) { d.getChildFile ("t.wav").setLastModificationTime (juce::Time (2000, 1, 1, 0, 0)); },
          { { "t.wav", E::fileUpdated } } },
        { "delete",
          [] (const juce::File& d) { makeFile (d.getChildFile ("d.wav")); },
          [] (const juce::File& d) { d.getChildFile ("d.wav").deleteFile(); },
          { { "d.wav", E::fileDeleted } } },
        { "rename",
          [] (const juce::File& d) { makeFile (d.getChildFile ("old.wav")); },
          [] (const juce::File& d) { d.getChildFile ("old.wav").moveFileTo (d.getChildFile ("new.wav")); },
          { { "old.wav", E::fileRenamedOldName }, { "new.wav", E::fileRenamedNewName } } },
        { "folder", nullptr, [] (const juce::File& d) { d.getChildFile ("sub").createDirectory(); }, { { "sub", E::fileCreated } } },
        { "deep file",
          [] (const juce::File& d) { d.getChildFile ("x/y").createDirectory(); },
          [] (const juce::File& d) { makeFile (d.getChildFile ("x/y/deep.wav")); },
          { { "x/y/deep.wav", E::fileCreated }, { "x/y/deep.wav", E::fileUpdated } } },
    };

    watchRoot();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A folder for each case keeps apart names that occur twice, such as new.wav in "create"
        // and "rename".
        const auto dir = root.getChildFile (c.name);
        dir.createDirectory();
        if (c.prepare)
            c.prepare (dir);
        // Brings in the reports from making the folder and from prepare, so that before marks the
        // first report caused by act.
        ASSERT_TRUE (settle());
        const auto before = recorder.reports.size();

        c.act (dir);
        ASSERT_TRUE (settle());

        std::vector<std::pair<juce::String, E>> got;
        // The previous sentinel's deletion and the new one's creation fall into this range, hence
        // the filter.
        for (auto i = before; i < recorder.reports.size(); ++i)
            if (! recorder.reports[i].path.contains ("sentinel"))
                got.emplace_back (recorder.reports[i].path, recorder.reports[i].event);
        // A report repeated at once (both halves of a write, read apart) says nothing new.
        got.erase (std::unique (got.begin(), got.end()), got.end());
        std::vector<std::pair<juce::String, E>> want;
        for (const auto& [rel, e] : c.expected)
            want.emplace_back (dir.getChildFile (rel).getFullPathName(), e);
        EXPECT_EQ (got, want);
    }
    EXPECT_FALSE (recorder.offMessageThread);
    // folderChanged names the folder that directly holds the file, not the root.
    EXPECT_TRUE (recorder.changedFolders.contains (root.getChildFile ("deep file/x/y").getFullPathName()));
}

// A burst of writes to one file that the message thread has not yet taken
// up is reported once.
TEST_F (FolderTreeWatcherTest, BurstOfWritesIsReportedOnce)
{
    const auto file = root.getChildFile ("growing.wav");
    makeFile (file);
    watchRoot();

    watcher->setReadingPausedForTesting (true); // the whole burst arrives before any of it is delivered
    // Each round opens, appends and closes, so 1000 updates wait to be read, and all of them must
    // come out as one report.
    for (int i = 0; i < 1000; ++i)
        makeFile (file, "0123456789");
    watcher->setReadingPausedForTesting (false);
    ASSERT_TRUE (settle());

    EXPECT_EQ (recorder.count (file, FolderTreeWatcher::fileUpdated), 1);
}

// A folder tree made in one go (mkdir -p, then a file at the bottom) is
// watched to its last level, and what was made before the watches existed is
// reported as created.
TEST_F (FolderTreeWatcherTest, NewNestedFoldersAreWatchedAndTheirContentReported)
{
    watchRoot();
    const auto deepest = root.getChildFile ("a/b/c");
    // Only "a" is made in a watched folder. "b", "c" and early.wav may appear before their parents
    // have watches, in which case no event tells of them and the watcher has to find them by
    // looking into the new folder.
    ASSERT_TRUE (deepest.createDirectory());
    makeFile (deepest.getChildFile ("early.wav"));

    ASSERT_TRUE (
        pumpUntil ([&] { return watcher->hasWatch (deepest) && recorder.saw (deepest.getChildFile ("early.wav"), FolderTreeWatcher::fileCreated); }, waitMs));
    EXPECT_TRUE (watcher->hasWatch (root.getChildFile ("a")));
    EXPECT_TRUE (watcher->hasWatch (root.getChildFile ("a/b")));
    EXPECT_TRUE (recorder.saw (root.getChildFile ("a/b"), FolderTreeWatcher::fileCreated));
    EXPECT_EQ (watcher->getNumWatches(), 4);

    // By now the deepest folder has its watch, so this file is reported through an event and not
    // by the look into a new folder.
    makeFile (deepest.getChildFile ("late.wav"));
    EXPECT_TRUE (pumpUntil ([&] { return recorder.saw (deepest.getChildFile ("late.wav"), FolderTreeWatcher::fileCreated); }, waitMs));
}

TEST_F (FolderTreeWatcherTest, DeletedFoldersLoseTheirWatches)
{
    root.getChildFile ("sub/inner").createDirectory();
    watchRoot();
    ASSERT_EQ (watcher->getNumWatches(), 3);

    root.getChildFile ("sub").deleteRecursively();

    EXPECT_TRUE (pumpUntil ([&] { return watcher->getNumWatches() == 1; }, waitMs));
    EXPECT_FALSE (watcher->hasWatch (root.getChildFile ("sub/inner")));
    // Waited for on its own, as the watch count may fall before the report is delivered.
    EXPECT_TRUE (pumpUntil ([&] { return recorder.saw (root.getChildFile ("sub"), FolderTreeWatcher::fileDeleted); }, waitMs));
}

// A folder renamed inside the tree keeps its watches under the new paths; one
// moved out loses them; one moved in gets them.
TEST_F (FolderTreeWatcherTest, MovedFoldersAreFollowed)
{
    root.getChildFile ("before/inner").createDirectory();
    root.getChildFile ("leaving/inner").createDirectory();
    outside.getChildFile ("arriving/inner").createDirectory();
    watchRoot();
    // The root and two folders each under before and leaving; arriving still lies outside. After
    // the moves, leaving's two are gone and arrived's two have come, so the count is 5 again.
    ASSERT_EQ (watcher->getNumWatches(), 5);

    ASSERT_TRUE (root.getChildFile ("before").moveFileTo (root.getChildFile ("after")));
    ASSERT_TRUE (root.getChildFile ("leaving").moveFileTo (outside.getChildFile ("left")));
    ASSERT_TRUE (outside.getChildFile ("arriving").moveFileTo (root.getChildFile ("arrived")));

    // A move out of the tree shows as a disappearance with no new name, so the loss of leaving's
    // watches is waited for along with the gain of arrived's.
    ASSERT_TRUE (pumpUntil ([&]
                            { return watcher->hasWatch (root.getChildFile ("arrived/inner")) && ! watcher->hasWatch (root.getChildFile ("leaving/inner")); },
                            waitMs));
    EXPECT_TRUE (watcher->hasWatch (root.getChildFile ("after/inner")));
    EXPECT_FALSE (watcher->hasWatch (root.getChildFile ("before/inner")));
    EXPECT_EQ (watcher->getNumWatches(), 5);

    makeFile (root.getChildFile ("after/inner/x.wav"));
    makeFile (root.getChildFile ("arrived/inner/y.wav"));
    // An inotify watch stays with the folder wherever it is moved. A watch left on it would report
    // this file under the old path, leaving/inner/z.wav, so both paths are checked below.
    makeFile (outside.getChildFile ("left/inner/z.wav"));
    ASSERT_TRUE (settle());
    EXPECT_TRUE (recorder.saw (root.getChildFile ("after/inner/x.wav"), FolderTreeWatcher::fileCreated));
    EXPECT_TRUE (recorder.saw (root.getChildFile ("arrived/inner/y.wav"), FolderTreeWatcher::fileCreated));
    EXPECT_FALSE (recorder.sawAnythingAbout (outside.getChildFile ("left/inner/z.wav")));
    EXPECT_FALSE (recorder.sawAnythingAbout (root.getChildFile ("leaving/inner/z.wav")));
}

TEST_F (FolderTreeWatcherTest, RootsAreAddedAndRemovedAtRunTime)
{
    const auto inner = root.getChildFile ("inner");
    inner.getChildFile ("deeper").createDirectory();
    makeFile (root.getChildFile ("plain.txt"));

    EXPECT_FALSE (watcher->addFolder (root.getChildFile ("plain.txt")));
    EXPECT_FALSE (watcher->addFolder (root.getChildFile ("missing")));
    EXPECT_TRUE (watcher->addFolder (inner));
    EXPECT_TRUE (watcher->addFolder (root));
    EXPECT_TRUE (watcher->addFolder (root)); // already a root: nothing changes
    EXPECT_EQ (watcher->getWatchedFolders(), (juce::Array<juce::File> { inner, root }));
    EXPECT_EQ (watcher->getNumWatches(), 3); // one watch per folder, however many roots hold it

    // Removing the outer root keeps the inner root's tree.
    watcher->removeFolder (root);
    EXPECT_EQ (watcher->getWatchedFolders(), (juce::Array<juce::File> { inner }));
    EXPECT_EQ (watcher->getNumWatches(), 2);
    EXPECT_TRUE (watcher->hasWatch (inner.getChildFile ("deeper")));

    // Written first: when the report on watched.wav is in, one on unwatched.wav would have come
    // before it.
    makeFile (root.getChildFile ("unwatched.wav"));
    makeFile (inner.getChildFile ("watched.wav"));
    ASSERT_TRUE (pumpUntil ([&] { return recorder.saw (inner.getChildFile ("watched.wav"), FolderTreeWatcher::fileCreated); }, waitMs));
    EXPECT_FALSE (recorder.sawAnythingAbout (root.getChildFile ("unwatched.wav")));

    watcher->removeAllFolders();
    EXPECT_TRUE (watcher->getWatchedFolders().isEmpty());
    EXPECT_EQ (watcher->getNumWatches(), 0);
}

// With the reader held back, more events than the kernel queues are made;
// the lost ones are announced, and a folder made after the queue was full
// (whose creation was lost) is watched all the same.
TEST_F (FolderTreeWatcherTest, KernelQueueOverflowAsksForRescanAndRestoresWatches)
{
    // Stays 0 if the file cannot be read, and the test is then skipped.
    int queueLimit = 0;
    std::ifstream ("/proc/sys/fs/inotify/max_queued_events") >> queueLimit;
    if (queueLimit <= 0 || queueLimit > 100000)
        GTEST_SKIP() << "the kernel queue holds " << queueLimit << " events: too many to fill here";

    watchRoot();
    const auto flood = root.getChildFile ("flood");
    flood.createDirectory();
    // Without a watch on flood, the files made there would cause no events and the queue would not
    // fill.
    ASSERT_TRUE (pumpUntil ([&] { return watcher->hasWatch (flood); }, waitMs));
    watcher->setReadingPausedForTesting (true);
    // One file more than the queue holds, each with at least one event: a limit of 16384 gives
    // 16385 files.
    for (int i = 0; i <= queueLimit; ++i)
    {
        const auto path = flood.getChildFile (juce::String (i)).getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE (fd, 0);
        ::close (fd);
    }
    const auto late = root.getChildFile ("late");
    late.createDirectory();
    watcher->setReadingPausedForTesting (false);

    ASSERT_TRUE (pumpUntil ([&] { return recorder.countRescans (FolderTreeWatcher::RescanReason::eventsLost) > 0; }, waitMs));
    EXPECT_EQ (recorder.rescans.back().roots, juce::StringArray (root.getFullPathName()));
    EXPECT_TRUE (watcher->hasWatch (late));
    EXPECT_TRUE (logContains ("event queue overflowed"));

    makeFile (late.getChildFile ("after.wav"));
    EXPECT_TRUE (pumpUntil ([&] { return recorder.saw (late.getChildFile ("after.wav"), FolderTreeWatcher::fileCreated); }, waitMs));
}

TEST_F (FolderTreeWatcherTest, SimulatedOverflowAsksForRescanOfEveryRoot)
{
    watchRoot();
    ASSERT_TRUE (watcher->addFolder (outside));
    watcher->simulateQueueOverflowForTesting();

    // One request names both roots, in the order they were added, rather than one request for
    // each.
    ASSERT_TRUE (pumpUntil ([&] { return recorder.countRescans (FolderTreeWatcher::RescanReason::eventsLost) == 1; }, waitMs));
    EXPECT_EQ (recorder.rescans[0].roots, juce::StringArray (root.getFullPathName(), outside.getFullPathName()));
    EXPECT_EQ (watcher->getNumWatches(), 2);
}

// Changes that the message thread has not taken up are kept up to a limit;
// past it they are dropped and a rescan is asked for instead.
TEST_F (FolderTreeWatcherTest, TooManyUndeliveredChangesAskForRescan)
{
    watchRoot();
    watcher->setMaxPendingEventsForTesting (50);
    watcher->setReadingPausedForTesting (true); // so that all of them arrive at once
    for (int i = 0; i < 200; ++i)
        makeFile (root.getChildFile ("f" + juce::String (i)));
    watcher->setReadingPausedForTesting (false);

    ASSERT_TRUE (pumpUntil ([&] { return recorder.countRescans (FolderTreeWatcher::RescanReason::eventsLost) > 0; }, waitMs));
    // 200 files with fileCreated and fileUpdated each would make 400 reports; fewer means that
    // some were dropped.
    EXPECT_LT (recorder.reports.size(), 400u);
    EXPECT_TRUE (logContains ("were dropped"));
}

// A watch refused for the inotify limit is logged and announced once; after
// a watch has been freed, the next refusal is announced again.
TEST_F (FolderTreeWatcherTest, WatchLimitIsReportedOncePerShortage)
{
    // Refuses any path that contains "/full" with ENOSPC, the error inotify gives when the user's
    // watches are used up, and passes other paths to the kernel. It must be set before addFolder,
    // which places the first watches.
    watcher->setAddWatchFunctionForTesting (
        [] (int fd, const char* path, uint32_t mask)
        {
        if (juce::String (path).contains ("/full"))
        {
            errno = ENOSPC;
            return -1;
        }
        return ::inotify_add_watch (fd, path, mask);
    });
    root.getChildFile ("full1").createDirectory();
    root.getChildFile ("spare").createDirectory();

    EXPECT_TRUE (watcher->addFolder (root));
    EXPECT_TRUE (watcher->hasWatch (root));
    EXPECT_FALSE (watcher->hasWatch (root.getChildFile ("full1")));
    ASSERT_TRUE (pumpUntil ([&] { return recorder.countRescans (FolderTreeWatcher::RescanReason::watchLimitReached) == 1; }, waitMs));
    EXPECT_EQ (recorder.rescans[0].roots, juce::StringArray (root.getFullPathName()));
    EXPECT_TRUE (logContains ("watch limit"));

    // A second refusal with no watch freed since then belongs to the same shortage, so the count
    // stays at 1.
    root.getChildFile ("full2").createDirectory();
    ASSERT_TRUE (settle());
    EXPECT_EQ (recorder.countRescans (FolderTreeWatcher::RescanReason::watchLimitReached), 1);

    // Given a watch and then deleted, this folder frees one, which ends the shortage; the refusal
    // of full3 then counts as a new one.
    root.getChildFile ("spare2").createDirectory();
    ASSERT_TRUE (pumpUntil ([&] { return watcher->hasWatch (root.getChildFile ("spare2")); }, waitMs));
    root.getChildFile ("spare2").deleteRecursively();
    ASSERT_TRUE (pumpUntil ([&] { return ! watcher->hasWatch (root.getChildFile ("spare2")); }, waitMs));
    root.getChildFile ("full3").createDirectory();
    EXPECT_TRUE (pumpUntil ([&] { return recorder.countRescans (FolderTreeWatcher::RescanReason::watchLimitReached) == 2; }, waitMs));
}

//==============================================================================
// Watchers destroyed while a writer keeps changing their tree, on the
// message thread and on another thread: no listener is called afterwards.
TEST_F (FolderTreeWatcherTest, DestroyedWhileBusyCallsNoListenerAfterwards)
{
    struct Guarded : FolderTreeWatcher::Listener
    {
        // Set while no watcher exists, so a call that finds it true has come too late.
        std::atomic<bool> gone { false };
        std::atomic<int> calls { 0 };
        std::atomic<int> lateCalls { 0 };
        void fileChanged (const juce::File&, FolderTreeWatcher::FileSystemEvent) override
        {
            ++calls;
            lateCalls += gone ? 1 : 0;
        }
    } guarded;

    std::atomic<bool> writing { true };
    std::thread writer (
        [&]
        {
        // Names repeat, so the same files and folders come and go. For i = 21 it writes churn21
        // and deletes it, then makes dir1; for i = 121 it removes dir1.
        for (int i = 0; writing; ++i)
        {
            const auto f = root.getChildFile ("churn" + juce::String (i % 50));
            makeFile (f, "x");
            if (i % 3 == 0)
                f.deleteFile();
            if (i % 7 == 0)
                root.getChildFile ("dir" + juce::String (i % 10)).createDirectory();
            if (i % 11 == 0)
                root.getChildFile ("dir" + juce::String (i % 10)).deleteRecursively();
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        auto w = std::make_unique<FolderTreeWatcher>();
        w->addListener (&guarded);
        ASSERT_TRUE (w->addFolder (root));
        // Waits for at least one call in this round, so the watcher is in the middle of its work
        // when it is destroyed.
        const int before = guarded.calls;
        pumpUntil ([&] { return guarded.calls > before; }, waitMs);
        // Even rounds destroy it on the message thread, odd ones on a thread of their own; join
        // sees to it that the destructor is done before gone is set.
        if (round % 2 == 0)
            w.reset();
        else
            std::thread ([&] { w.reset(); }).join();
        guarded.gone = true;
        // Runs messages that were already posted when the watcher went; they must not reach the
        // listener.
        orvanta::test::pumpFor (10);
        guarded.gone = false;
    }
    // The writer uses root and has to end before the test does: a std::thread destroyed while
    // joinable ends the program.
    writing = false;
    writer.join();

    EXPECT_GT (guarded.calls.load(), 0);
    EXPECT_EQ (guarded.lateCalls.load(), 0);
}

// A listener may destroy the watcher from its own callback; the rest of the
// batch is then not delivered.
TEST_F (FolderTreeWatcherTest, ListenerMayDestroyTheWatcher)
{
    struct Destroyer : FolderTreeWatcher::Listener
    {
        std::unique_ptr<FolderTreeWatcher>* owner = nullptr;
        int calls = 0;
        void fileChanged (const juce::File&, FolderTreeWatcher::FileSystemEvent) override
        {
            ++calls;
            // The watcher's members are gone when this returns, so the watcher must not touch them
            // afterwards.
            owner->reset();
        }
    } destroyer;
    destroyer.owner = &watcher;
    watcher->addListener (&destroyer);
    watchRoot();

    // 20 files would bring 40 reports, created and updated; one call is all that may come.
    for (int i = 0; i < 20; ++i)
        makeFile (root.getChildFile ("f" + juce::String (i)));

    ASSERT_TRUE (pumpUntil ([&] { return watcher == nullptr; }, waitMs));
    // Gives messages still in the queue time to run; one that reached the listener would raise
    // calls above 1.
    orvanta::test::pumpFor (50);
    EXPECT_EQ (destroyer.calls, 1);
}
