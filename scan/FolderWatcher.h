#pragma once

#include "core/CollectionInfo.h"
#include "core/VeskSound.h"
#include "platform/watcher/FolderTreeWatcher.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class VeskDatabase;

// Runs f at once when called on the message thread, else posts it there.
void runOnMessageThread (std::function<void()> f);

// What the folder watcher asks of the collection tree (message thread).
class WatchedFolderCollections
{
public:
    virtual ~WatchedFolderCollections() = default;

    // Creates the collection of folder (named after it, its "watchedPath" the
    // folder) below the collection parentId, or finds the one that exists,
    // saves it and queues its scan (FolderWatcher::scanCollection with all
    // three flags). May throw a std::exception.
    virtual void createWatchedFolderCollection (const juce::File& folder, const juce::String& parentId) = 0;
    // Deletes the collection, with the collections below it, from the store.
    virtual void deleteWatchedCollection (const juce::String& id) = 0;
};

// The collections of the folders asked for, and the folders without one.
struct FolderCollectionsResult
{
    juce::Array<CollectionInfo> collections;
    juce::StringArray missingPaths;
};

// Keeps the watched-folder collections in step with the disk. A watched root
// is a child of the system root collection "syc" with its folder in
// "watchedPath"; each subfolder is a child collection of its folder's
// collection, and the sounds of a folder's own files are its members.
//
// - beginScanning (once start-up has completed) queues a scan of every root
//   and watches the roots with all their subfolders;
// - a change on disk schedules a rescan of the folder it happened in; a
//   schedule is merged with one for the same, an enclosing or an enclosed
//   folder, and starts once it has been quiet for a second (1 to 2 s after
//   its last change), and only while no job or collection creation is queued;
// - the scans (FolderWatcher::Scanner jobs) run one at a time on the thread
//   "FolderWatcher" and hand their results to the message thread, which
//   writes the store; collections of new folders are created one at a time
//   on the message thread (WatchedFolderCollections);
// - a change message goes out when the watcher becomes busy or idle, and once
//   per busy period when a scan has changed the library (isBusy,
//   hasChangedWhileBusy).
//
// Every entry point is called on the message thread. The object is destroyed
// on the message thread: it stops its thread first (the running job sees the
// stop before its next file) and waits until the thread has ended.
class FolderWatcher : public juce::Timer, public juce::ChangeBroadcaster, public watcher::FolderTreeWatcher::Listener, private juce::Thread
{
public:
    // The results of the entry points.
    enum Result
    {
        done = 0,
        alreadyWatched = 1, // the folder is, or lies inside, a watched folder
        notFound = 3,
        notAFolder = 4,
        notScanning = 6, // the thread is not running
        failed = 8 // a job could not be made, or the thread did not stop in time
    };
    static juce::String getResultText (int result);

    // One planned rescan: the folder and the job flags.
    struct ScheduledScan
    {
        juce::String path;
        bool scanFiles = false, scanFolders = false, recurse = false;
        juce::int64 timeMs = juce::Time::currentTimeMillis(); // the last scheduling or merge
    };

    class Scanner;

    FolderWatcher();
    ~FolderWatcher() override;

    // Starts the thread and queues a scan of every watched root. Without
    // collections, the collections of new folders are made in the store
    // directly. May be called again (with the same store): every root is
    // queued again.
    void beginScanning (VeskDatabase* database, WatchedFolderCollections* collections = nullptr);
    // Stops the timer, the change events and the thread (waiting up to 5 s):
    // done, or failed when the thread is still running.
    int stopScanning();

    // Pausing lets the running job finish and starts no further job,
    // creation or scheduled scan until resumeScanning. notScanning before
    // beginScanning. The export controller pauses the watcher for a send.
    int pauseScanning();
    int resumeScanning();
    bool isPaused() const noexcept { return paused; }
    // Drops every queued job, creation and schedule; the running job stops
    // early, handing over what it has found and deleting nothing.
    void cancelPendingScans();

    // Queues a scan of the collection's folder and watches the folder unless
    // it lies in a watched folder (then alreadyWatched, the job queued all
    // the same); notAFolder without an existing folder. Any thread.
    int scanCollection (const CollectionInfo& collection, bool scanFiles, bool scanFolders, bool recurse);
    // A new watched root: notAFolder, alreadyWatched, or done (its collection
    // is created below "syc" and scanned).
    int addWatchedFolder (const juce::File& folder);
    // Queues the creation of the folder's collection below parent. Any thread.
    void addCollectionForFolder (const juce::File& folder, const CollectionInfo& parent);
    // Deletes the collection (through WatchedFolderCollections) and stops
    // watching its folder when it is a root. Any thread.
    void deleteCollection (const CollectionInfo& collection);

    // Whether path is a watched folder or lies inside one. Any thread.
    bool isWatchedPath (const juce::File& path) const;
    juce::Array<CollectionInfo> getWatchedRoots();
    CollectionInfo getSystemCollection();
    CollectionInfo findCollectionForFolder (const juce::String& path);

    // The busy state last announced, and whether a scan changed the library
    // during the current busy period.
    bool isBusy() const noexcept { return busy; }
    // No job queued or running, no collection creation queued or under way.
    bool isIdle() const;
    bool hasChangedWhileBusy() const noexcept { return changedWhileBusy; }
    // The id written as maintenance transaction into every sound the scans write.
    const juce::String& getRunId() const noexcept { return runId; }
    juce::Array<ScheduledScan> getScheduledScans() const;
    // The folders the file-system watcher follows (the roots), and the
    // number of inotify watches it holds for them and their subfolders.
    juce::Array<juce::File> getWatchedFolders() const;
    int getNumWatches() const;

    // Plans a rescan of folder (see the class comment). Message thread.
    void scheduleScan (const juce::File& folder, bool scanFiles, bool scanFolders, bool recurse);

    // Test seam: called on the watcher's thread before each entry of a job's
    // file walk, with the entry's path.
    void setFileStepHookForTesting (std::function<void (const juce::String&)> hook);

    // juce::Timer: every 1000 ms.
    void timerCallback() override;
    // The file-system watcher's callbacks (message thread).
    void fileChanged (const juce::File& file, watcher::FolderTreeWatcher::FileSystemEvent event) override;
    void folderChanged (const juce::File&) override {}
    void rootsNeedRescan (const juce::Array<juce::File>& roots, watcher::FolderTreeWatcher::RescanReason reason) override;

private:
    friend class Scanner;

    void run() override;
    void setBusy (bool isNowBusy);
    void notifyChanged();
    void createPendingCollection (const juce::String& path, const juce::String& parentId);
    bool isStoreUsable() const;
    // Whether the running job is to stop: a cancel or the thread's exit.
    bool jobsShouldStop() const { return cancelRequested || threadShouldExit(); }

    // What the jobs hand to the message thread, and their store reads.
    // A write runs on the message thread while the watcher lives, for a
    // collection with an id; an exception is logged as failure + its folder.
    void writeToStore (const juce::String& prefix, const CollectionInfo& collection, const juce::String& failure,
                       std::function<void (VeskDatabase&, const CollectionInfo&)> write);
    void addOrUpdateSounds (const CollectionInfo& collection, const juce::Array<VeskSound>& sounds);
    void deleteSounds (const CollectionInfo& collection, const juce::StringArray& ids);
    juce::Array<VeskSound> getSoundsInCollectionById (const juce::String& id);
    juce::Array<CollectionInfo> getCollectionsByIds (const juce::StringArray& ids);
    FolderCollectionsResult findCollectionsForFoldersWithMissing (const juce::StringArray& paths, int jobNumber);
    static juce::Array<juce::StringArray> getSoundFilesInFolder (const juce::File& folder);
    bool hasAudioFileExtension (const juce::String& path);
    void fileStepReached (const juce::String& path);

    VeskDatabase* database = nullptr;
    WatchedFolderCollections* collections = nullptr;
    std::unique_ptr<WatchedFolderCollections> storeCollections; // used when none is given
    juce::AudioFormatManager formatManager; // read only once built: the jobs read it on the thread

    watcher::FolderTreeWatcher watcher;
    mutable std::recursive_mutex watchedLock; // every read and change of watcher's folder list
    bool listening = false;

    juce::WaitableEvent wakeEvent; // automatic reset
    std::deque<std::unique_ptr<Scanner>> jobQueue;
    std::deque<std::pair<juce::String, juce::String>> createQueue; // folder path, parent id
    juce::CriticalSection queueLock; // both queues, and the taking of work from them

    juce::Array<ScheduledScan> scheduled;
    juce::CriticalSection scheduleLock;

    std::atomic<bool> scanning { false };
    std::atomic<bool> cancelRequested { false };
    std::atomic<bool> busy { false };
    std::atomic<bool> paused { false };
    std::atomic<int> creationsInFlight { 0 };
    std::atomic<bool> changedWhileBusy { false };
    const juce::String runId;

    std::mutex hookLock;
    std::function<void (const juce::String&)> fileStepHook;

    // Calls posted to the message thread hold this weakly and do nothing
    // once the watcher is gone.
    std::shared_ptr<FolderWatcher*> lifetime;

    JUCE_DECLARE_NON_COPYABLE (FolderWatcher)
};
