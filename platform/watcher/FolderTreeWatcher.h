#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace watcher
{
// Follows whole folder trees through Linux inotify: every root folder is
// watched with all its subfolders. Subfolders that appear later (created or
// moved in) get watches of their own, and a new subfolder is read once when
// its watch is added, so that what was created inside it before the watch
// existed is found too; subfolders that are deleted or moved out lose
// theirs. Changes are reported with their paths to the listeners, on the
// message thread.
//
// One thread reads the inotify descriptor (poll on it and on an eventfd that
// wakes the thread for stopping); an idle tree costs no CPU. Events are
// collected into one queue that the message thread empties in bounded slices;
// an event that repeats the last pending one for the same path is dropped, so
// a burst of writes to a file yields one report.
//
// When events were lost (the kernel queue overflowed, or the message thread
// fell too far behind) or a folder could not be watched because the inotify
// watch limit is reached, a warning is logged and the listeners are asked to
// rescan the roots concerned; after an overflow the watches themselves are
// brought back in step with the folders on disk.
//
// Something created inside a new folder just as its watch is added may be
// reported as created twice (by the listing and by the watch).
//
// The folder list may be read and changed from any thread. Adding a root
// returns once its whole tree is watched (it reads every folder of the tree:
// about 0.1 s for 5,000 folders holding 100,000 files). The object may be
// destroyed on any thread: no listener is called once the destructor has
// returned; destroyed off the message thread, it first waits for a delivery
// in progress to end.
class FolderTreeWatcher
{
public:
    enum FileSystemEvent
    {
        fileCreated,
        fileDeleted,
        fileUpdated, // written, closed after writing, or its attributes (times, mode) changed
        fileRenamedOldName,
        fileRenamedNewName
    };

    enum class RescanReason
    {
        eventsLost, // the event queue overflowed: any change may have been missed
        watchLimitReached // some folders are not followed (inotify watch limit)
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        // Once per delivered batch for each folder in which something changed.
        virtual void folderChanged (const juce::File& folder) { juce::ignoreUnused (folder); }
        // The changed item (a file or a folder) and what happened to it.
        virtual void fileChanged (const juce::File& file, FileSystemEvent event) { juce::ignoreUnused (file, event); }
        // Changes under these roots may have gone unreported: read them again.
        virtual void rootsNeedRescan (const juce::Array<juce::File>& unreportedRoots, RescanReason reason) { juce::ignoreUnused (unreportedRoots, reason); }
    };

    FolderTreeWatcher();
    ~FolderTreeWatcher();

    // Watches the folder and every folder below it. False when it is not an
    // existing folder or inotify is unavailable; true (and nothing changes)
    // when the very folder is already a root.
    bool addFolder (const juce::File& folder);
    // Stops watching the root (exact path). Folders below it that lie inside
    // another root stay watched.
    void removeFolder (const juce::File& folder);
    void removeAllFolders();
    // The roots, in the order they were added.
    juce::Array<juce::File> getWatchedFolders() const;

    // Listeners are called on the message thread.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // The number of folders with a watch, and whether a folder has one.
    int getNumWatches() const;
    bool hasWatch (const juce::File& folder) const;

    // At most this many undelivered events are kept; beyond it they are
    // dropped and the listeners asked to rescan, as after a kernel overflow.
    static constexpr size_t maxPendingEvents = 200000;
    // Events handed to the listeners per turn of the message loop.
    static constexpr size_t eventsPerDelivery = 2000;

    // Test seams. The function replaces inotify_add_watch (same arguments and
    // result, errno set on failure). Pausing stops reading the inotify queue
    // (the kernel keeps queueing). A simulated overflow is handled as the
    // kernel's IN_Q_OVERFLOW event is. The maximum replaces maxPendingEvents.
    using AddWatchFunction = std::function<int (int fd, const char* path, uint32_t mask)>;
    void setAddWatchFunctionForTesting (AddWatchFunction function);
    void setReadingPausedForTesting (bool shouldPause);
    void simulateQueueOverflowForTesting();
    void setMaxPendingEventsForTesting (size_t maximum);

private:
    struct Change
    {
        std::string path;
        FileSystemEvent event;
    };
    struct Rescan
    {
        std::vector<std::string> roots;
        RescanReason reason;
    };
    // What the message thread delivers; shared with the posted callbacks so
    // that they never touch a destroyed watcher.
    struct Delivery;

    struct PendingDirectoryMove
    {
        uint32_t cookie = 0;
        std::string path;
    };

    // Everything below is guarded by stateLock.
    struct Batch
    {
        std::vector<Change> changes;
        std::vector<Rescan> rescans;
    };

    void run();
    void readEvents (Batch& batch);
    void handleEvent (int wd, uint32_t mask, uint32_t cookie, const std::string& name, Batch& batch);
    void finishPendingMove();
    void handleOverflow (Batch& batch);
    void watchTree (const std::string& top, std::vector<Change>* created, Batch& batch);
    int addWatch (const std::string& path);
    void forgetWatch (int wd);
    void unwatchTree (const std::string& top, bool keepOtherRoots);
    void renameTree (const std::string& from, const std::string& to);
    std::vector<std::string> rootsContaining (const std::string& path) const;
    bool isRoot (int wd) const;
    void send (Batch& batch);
    void wake();

    int inotifyFd = -1;
    int wakeFd = -1;
    std::thread reader;
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> readingPaused { false };
    std::atomic<bool> overflowSimulated { false };

    mutable std::mutex stateLock;
    std::vector<std::string> roots;
    std::map<int, std::string> pathByWd;
    std::map<std::string, int> wdByPath;
    PendingDirectoryMove pendingMove;
    bool limitReported = false;
    AddWatchFunction addWatchFunction;

    std::shared_ptr<Delivery> delivery;

    JUCE_DECLARE_NON_COPYABLE (FolderTreeWatcher)
};
} // namespace watcher
