/*
 * Keeps the database's collections in step with watched folders on disk. File events become
 * scheduled scans, which the timer turns into queued jobs once their folder has been quiet; the
 * background thread runs the jobs one by one and then hands over folder creations. Database writes
 * and collection changes go to the message thread, guarded by a weak lifetime token. The queues,
 * the schedule and the folder watcher each have their own lock, while pausing, cancelling and busy
 * states are flags shared between threads. beginScanning must run before any job can be processed,
 * since it starts the thread.
 */
#include "scan/FolderWatcher.h"

#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/store/VeskDatabase.h"
#include "library/formats/ChunkFormatRegistry.h"
#include "scan/VeskScanner.h"
#include "scan/WatchedFolderCollections.h"
#include "scan/WatchedFolderScanner.h"

#include <algorithm>
#include <exception>
#include <new>

namespace
{
// Lines whose whole text is the logger's prefix.
void logLine (const juce::String& text) { VeskLogger::getInstance().logDebug (text, {}); }
void logErrorLine (const juce::String& text) { VeskLogger::getInstance().logError (text, {}); }

// Binding a reference reads nothing from the string, so it does not matter which file's statics
// are constructed first.
const juce::String& systemRootId = CollectionIds::syc;

// isAChildOf is false for the folder itself, hence the separate equality test.
bool isInsideOrSame (const juce::File& path, const juce::File& folder) { return path == folder || path.isAChildOf (folder); }

// The tick sets how often the schedule is looked at, and the quiet time how long a folder must go
// without events before its scan. The thread wait bounds how long the loop sleeps without a
// signal, and the stop time-out how long stopScanning waits.
constexpr int tickMs = 1000;
constexpr int quietBeforeScanMs = 1000;
constexpr int threadWaitMs = 2000;
constexpr int stopTimeoutMs = 5000;
} // namespace

// Runs the call at once when already on the message thread, otherwise posts it. Callers therefore
// can't rely on it having run on return, and an inline call can overtake calls posted earlier from
// another thread.
void runOnMessageThread (std::function<void()> f)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        f();
        return;
    }
    juce::MessageManager::callAsync (std::move (f));
}

// Success gives an empty string, so the text is only useful after comparing the result with done.
juce::String FolderWatcher::getResultText (int result)
{
    switch (result)
    {
        case done:
            return {};
        case alreadyWatched:
            return "Already watched";
        case notFound:
            return "Not found";
        case notAFolder:
            return "Not a folder";
        case notScanning:
            return "Not scanning";
        case failed:
            return "Error";
        default:
            return "Unknown error";
    }
}

//==============================================================================
FolderWatcher::FolderWatcher()
    : juce::Thread ("FolderWatcher")
    , wakeEvent (false)
    , runId (juce::Uuid().toString())
    , lifetime (std::make_shared<FolderWatcher*> (this))
{
    // Formats are registered before any job exists, because hasAudioFileExtension answers from
    // this manager.
    formats::ChunkFormatRegistry::registerFormats (formatManager);
    startTimer (tickMs);
}

FolderWatcher::~FolderWatcher()
{
    lifetime.reset(); // calls still posted do nothing now

    // A time-out here is only logged; the unlimited wait below is what ensures that the thread has
    // ended before members are destroyed.
    if (stopScanning() == failed)
        VeskLogger::getInstance().logError ("FolderWatcher::~FolderWatcher", "Failed to stop scanning thread within timeout period");
    // The running job sees the stop before its next file; the members it
    // uses stay until the thread has ended.
    waitForThreadToExit (-1);

    const std::lock_guard<std::recursive_mutex> lock (watchedLock);
    watcher.removeListener (this);
}

//==============================================================================
void FolderWatcher::beginScanning (VeskDatabase* store, WatchedFolderCollections* tree)
{
    if (database != store) // the thread reads it: a repeated call writes nothing
        database = store;
    // A tree passed in takes precedence and stays owned by the caller. Otherwise an adapter over
    // the store is built and owned here, with collections pointing into it. With neither, the
    // earlier pointer stays.
    if (tree != nullptr)
        collections = tree;
    else if (store != nullptr)
    {
        storeCollections = std::make_unique<StoreWatchedFolderCollections> (*store, *this);
        collections = storeCollections.get();
    }

    logLine ("WATCHEDFOLDERS: beginScanning.");
    if (! isThreadRunning())
    {
        // stopScanning leaves this flag set, so it must be cleared before a new thread starts, or
        // the first jobs would see a cancellation.
        cancelRequested = false;
        startThread();
    }

    for (const auto& root : getWatchedRoots())
    {
        const auto result = scanCollection (root, true, true, true);
        if (result != done)
            VeskLogger::getInstance().logError ("FolderWatcher::beginScanning",
                                                "Failed to scan root " + root.getWatchedPath() + " because: " + getResultText (result));
    }

    // The listening flag, guarded by the same lock as the watcher, prevents a second registration;
    // stopScanning clears it so that a later start registers again.
    const std::lock_guard<std::recursive_mutex> lock (watchedLock);
    if (! listening)
    {
        watcher.addListener (this);
        listening = true;
    }
}

// Shuts down in order: first the timer and the file events, so that neither adds more work, then
// the thread. Queued jobs stay in the queue. The result is failed if the thread is still running
// after the time-out, and in that case it is left to finish by itself.
int FolderWatcher::stopScanning()
{
    logLine ("WATCHEDFOLDERS: stopScanning.");
    stopTimer();
    {
        const std::lock_guard<std::recursive_mutex> lock (watchedLock);
        watcher.removeListener (this);
        listening = false;
    }
    // The running job stops at its next step, whatever is queued.
    cancelRequested = true;
    signalThreadShouldExit();
    // Wakes a thread that is sleeping in its wait, so that it sees the exit request at once.
    wakeEvent.signal();
    // Never stopThread with a time-out: it kills a thread that does not end in time.
    return waitForThreadToExit (stopTimeoutMs) ? done : failed;
}

// Only sets the flag: a job already running is not interrupted from here, while the thread's loop
// and the timer check it before taking more work. Queued and scheduled scans are kept.
int FolderWatcher::pauseScanning()
{
    if (! isThreadRunning())
        return notScanning;
    paused = true;
    return done;
}

int FolderWatcher::resumeScanning()
{
    if (! isThreadRunning())
        return notScanning;
    logLine ("+ RESUMING SCANNING");
    // The exchange makes sure that only a real change from paused to running wakes the thread; a
    // resume without a pause does nothing more.
    if (paused.exchange (false))
        wakeEvent.signal();
    return done;
}

// Drops queued jobs, queued creations and scheduled scans, and raises the flag for the job in
// progress. A creation already handed to the message thread still runs. The thread lowers the flag
// once it finds both queues empty.
void FolderWatcher::cancelPendingScans()
{
    logLine ("WATCHEDFOLDERS: cancelPendingScans.");
    cancelRequested = true;
    {
        const juce::ScopedLock sl (queueLock);
        jobQueue.clear();
        createQueue.clear();
    }
    // Taken after the queue lock has been released; the two locks are never held together, so
    // their order can't cause a deadlock.
    const juce::ScopedLock sl (scheduleLock);
    scheduled.clear();
}

//==============================================================================
int FolderWatcher::scanCollection (const CollectionInfo& collection, bool scanFiles, bool scanFolders, bool recurse)
{
    const auto path = collection.getWatchedPath();
    if (path.isEmpty())
        return notAFolder;
    const juce::File folder (path);
    if (! folder.isDirectory())
    {
        logErrorLine ("WATCHEDFOLDERS: scanCollection: path is not a directory: " + path);
        return notAFolder;
    }

    logLine ("WATCHEDFOLDERS: scheduling scan of: " + path);
    {
        const juce::ScopedLock sl (queueLock);
        try
        {
            jobQueue.push_back (std::make_unique<Scanner> (this, collection, scanFiles, scanFolders, recurse));
        }
        catch (const std::bad_alloc& e)
        {
            VeskLogger::getInstance().logError ("FolderWatcher::scanCollection", "Failed to allocate memory for scanner: " + juce::String (e.what()));
            return failed;
        }
    }
    wakeEvent.signal();
    // Shows the busy state right away instead of at the next timer tick.
    if (! busy)
        setBusy (true);

    // The lock is recursive because isWatchedPath takes it again. Holding it across the test and
    // addFolder keeps two callers from both finding the folder unwatched and adding it twice.
    const std::lock_guard<std::recursive_mutex> lock (watchedLock);
    if (isWatchedPath (folder))
        return alreadyWatched;
    watcher.addFolder (folder);
    return done;
}

// Returns done once the request is queued; the collection itself is created later on the message
// thread. A folder below a watched root counts as already watched.
int FolderWatcher::addWatchedFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return notAFolder;
    if (isWatchedPath (folder))
        return alreadyWatched;
    addCollectionForFolder (folder, getSystemCollection());
    return done;
}

void FolderWatcher::addCollectionForFolder (const juce::File& folder, const CollectionInfo& parent)
{
    if (! folder.isDirectory())
    {
        logErrorLine ("WATCHEDFOLDERS: addCollectionForFolder: path is not a directory: " + folder.getFullPathName());
        return;
    }
    {
        // Only the path and the parent's id are queued, so the request does not depend on the
        // caller's objects.
        const juce::ScopedLock sl (queueLock);
        createQueue.emplace_back (folder.getFullPathName(), parent.getId());
    }
    wakeEvent.signal();
}

// Removes the collection through the tree on the message thread and stops watching its folder on
// the calling thread. Only an exact root is unwatched: deleting the collection of a subfolder
// leaves the watch on the root above it in place.
void FolderWatcher::deleteCollection (const CollectionInfo& collection)
{
    const auto path = collection.getWatchedPath();
    const auto id = collection.getId();
    logLine ("WATCHEDFOLDERS: deleteCollection: removing watched folder: " + path + " with id: " + id);

    // The posted call holds a weak token instead of the bare pointer. The destructor resets the
    // token, so a call arriving later finds it empty and returns.
    std::weak_ptr<FolderWatcher*> alive = lifetime;
    runOnMessageThread (
        [alive, id]
        {
        if (auto self = alive.lock())
            if (auto* tree = (*self)->collections)
                tree->deleteWatchedCollection (id);
    });

    if (path.isEmpty())
        return;
    const juce::File folder (path);
    const std::lock_guard<std::recursive_mutex> lock (watchedLock);
    const auto roots = watcher.getWatchedFolders();
    for (int i = roots.size(); --i >= 0;)
    {
        if (roots.getReference (i) == folder)
        {
            watcher.removeFolder (roots.getReference (i));
            return;
        }
    }
}

bool FolderWatcher::isWatchedPath (const juce::File& path) const
{
    const std::lock_guard<std::recursive_mutex> lock (watchedLock);
    for (const auto& root : watcher.getWatchedFolders())
        if (isInsideOrSame (path, root))
            return true;
    return false;
}

int FolderWatcher::getNumWatches() const
{
    const std::lock_guard<std::recursive_mutex> lock (watchedLock);
    return watcher.getNumWatches();
}

// All four conditions are read under the queue lock. The thread sets scanning and raises
// creationsInFlight under that lock while it removes the item, so work can't slip unseen from a
// queue into progress.
bool FolderWatcher::isIdle() const
{
    const juce::ScopedLock sl (queueLock);
    return jobQueue.empty() && createQueue.empty() && ! scanning && creationsInFlight == 0;
}

juce::Array<juce::File> FolderWatcher::getWatchedFolders() const
{
    const std::lock_guard<std::recursive_mutex> lock (watchedLock);
    return watcher.getWatchedFolders();
}

//==============================================================================
bool FolderWatcher::isStoreUsable() const
{
    return database != nullptr && (int) database->getInitState() > (int) InitState::initStateWaitingMemoryAdjustment && database->getDatabaseName().isNotEmpty()
           && database->getClientPool() != nullptr;
}

// Reads the root's child ids, fetches those collections and puts them back in child order. Ids
// without a collection are skipped. An unusable store or a database without system collections
// gives an empty list.
juce::Array<CollectionInfo> FolderWatcher::getWatchedRoots()
{
    if (! isStoreUsable())
        return {};
    auto pool = database->getClientPool();
    if (pool == nullptr)
        return {};
    auto entry = pool->acquire();
    auto& client = entry.getClient();

    const auto system = database->getSystemCollectionsWithClient (client);
    if (system.isEmpty())
    {
        VeskLogger::getInstance().logError ("FolderWatcher::getWatchedRoots", "No system collections found in database");
        return {};
    }

    juce::StringArray childIds;
    for (const auto& c : system)
        if (c.getId() == systemRootId)
            childIds = c.getChildIds();

    // In the order of the root's children.
    const auto found = database->getCollectionsByIdsWithClient (childIds, client);
    juce::Array<CollectionInfo> roots;
    for (const auto& id : childIds)
        for (const auto& c : found)
            if (c.getId() == id)
            {
                roots.add (c);
                // Takes one match per id, so a duplicate in the fetched list adds no second root.
                break;
            }
    return roots;
}

// On failure the result is a blank collection, recognisable by its empty id.
CollectionInfo FolderWatcher::getSystemCollection()
{
    const auto found = getCollectionsByIds ({ systemRootId });
    if (found.isEmpty() || found.getReference (0).getId().isEmpty())
    {
        VeskLogger::getInstance().logError ("FolderWatcher::getSystemCollection", "System collection not found in database");
        return {};
    }
    return found.getReference (0);
}

// Not finding a collection is no error here: it is logged, and the caller must test the returned
// id for emptiness.
CollectionInfo FolderWatcher::findCollectionForFolder (const juce::String& path)
{
    CollectionInfo result;
    if (isStoreUsable())
    {
        if (auto pool = database->getClientPool())
        {
            auto entry = pool->acquire();
            result = database->findCollectionForFolderWithClient (path, entry.getClient());
        }
    }
    if (result.getId().isEmpty())
        logLine ("findCollectionForFolder: " + path + " not found");
    return result;
}

juce::Array<CollectionInfo> FolderWatcher::getCollectionsByIds (const juce::StringArray& ids)
{
    if (ids.isEmpty() || ! isStoreUsable())
        return {};
    auto pool = database->getClientPool();
    if (pool == nullptr)
        return {};
    auto entry = pool->acquire();
    return database->getCollectionsByIdsWithClient (ids, entry.getClient());
}

// Splits the paths into those with a collection and those without, using one database client for
// the whole batch.
FolderCollectionsResult FolderWatcher::findCollectionsForFoldersWithMissing (const juce::StringArray& paths, int jobNumber)
{
    logLine ("WATCHEDFOLDERS (" + juce::String (jobNumber) + "): findCollectionsForFoldersWithMissing: looking for " + juce::String (paths.size())
             + " collections.");
    FolderCollectionsResult result;
    // Until the database has answered, every path counts as missing, so the early returns below
    // report no collections and the full list.
    result.missingPaths = paths;
    if (! isStoreUsable())
        return result;
    auto pool = database->getClientPool();
    if (pool == nullptr)
        return result;
    auto entry = pool->acquire();
    auto [found, missing] = database->findCollectionsForFoldersWithMissingWithClient (paths, entry.getClient());
    result.collections = std::move (found);
    result.missingPaths = std::move (missing);
    return result;
}

juce::Array<VeskSound> FolderWatcher::getSoundsInCollectionById (const juce::String& id)
{
    if (database == nullptr)
    {
        VeskLogger::getInstance().logError ("FolderWatcher::getSoundsInCollectionById",
                                            "Database pointer is null, cannot retrieve sounds for collection: " + id);
        return {};
    }
    auto pool = database->getClientPool();
    if (pool == nullptr || database->getDatabaseName().isEmpty())
        return {};
    auto entry = pool->acquire();
    return database->getSoundsInCollectionWithClient (id, entry.getClient());
}

// A folder that can't be read gives an empty list and a log entry; the exception does not reach
// the caller.
juce::Array<juce::StringArray> FolderWatcher::getSoundFilesInFolder (const juce::File& folder)
{
    try
    {
        return VeskScanner::FolderEntry (folder.getFullPathName()).getGroups();
    }
    catch (const std::exception& e)
    {
        VeskLogger::getInstance().logError ("FolderWatcher::getSoundFilesInFolder",
                                            "Failed to scan folder for audio files: " + folder.getFullPathName() + " - " + juce::String (e.what()));
        return {};
    }
}

// Judges by the name alone without touching the disk, so it also works for files already deleted.
// For "kick.wav" the registered formats are asked about ".wav"; a name without an extension is
// refused at once.
bool FolderWatcher::hasAudioFileExtension (const juce::String& path)
{
    const auto extension = juce::File::createFileWithoutCheckingPath (path).getFileExtension();
    return extension.isNotEmpty() && formatManager.findFormatForFileExtension (extension) != nullptr;
}

//==============================================================================
void FolderWatcher::writeToStore (const juce::String& prefix, const CollectionInfo& collection, const juce::String& failure,
                                  std::function<void (VeskDatabase&, const CollectionInfo&)> write)
{
    std::weak_ptr<FolderWatcher*> alive = lifetime;
    runOnMessageThread (
        [alive, prefix, collection, failure, write]
        {
        auto self = alive.lock();
        if (self == nullptr)
            return;
        if (collection.getId().isEmpty())
        {
            VeskLogger::getInstance().logWarning (prefix, "Invalid collection!");
            return;
        }
        auto* store = (*self)->database;
        if (store == nullptr)
            return;
        try
        {
            write (*store, collection);
        }
        catch (const std::exception& e)
        {
            VeskLogger::getInstance().logError (prefix, failure + collection.getWatchedPath() + " - " + juce::String (e.what()));
        }
    });
}

void FolderWatcher::addOrUpdateSounds (const CollectionInfo& collection, const juce::Array<VeskSound>& sounds)
{
    logLine ("WATCHEDFOLDERS: addOrUpdateSounds: adding or updating " + juce::String (sounds.size()) + " sounds in collection " + collection.getWatchedPath());
    writeToStore ("FolderWatcher::addOrUpdateSounds", collection, "Failed to add/update sounds in collection: ",
                  [sounds] (VeskDatabase& store, const CollectionInfo& c) { store.addOrUpdateSounds (c, sounds, true); });
}

void FolderWatcher::deleteSounds (const CollectionInfo& collection, const juce::StringArray& ids)
{
    logLine ("WATCHEDFOLDERS: deleteSounds: deleting " + juce::String (ids.size()) + " sounds in collection " + collection.getWatchedPath());
    writeToStore ("FolderWatcher::deleteSounds", collection, "Failed to delete sounds from collection: ",
                  [ids] (VeskDatabase& store, const CollectionInfo& c) { store.removeSoundsByIdFromCollectionAsync (c, ids); });
}

void FolderWatcher::setBusy (bool isNowBusy)
{
    // The exchange returns the old value, so listeners hear only about transitions: setting true
    // twice sends one message.
    if (busy.exchange (isNowBusy) == isNowBusy)
        return;
    // A new busy phase allows notifyChanged to send one message again.
    if (isNowBusy)
        changedWhileBusy = false;
    sendChangeMessage();
}

// Sends at most one message per busy phase: the first call sets the flag and later ones find it
// set, so a scan of many files does not flood the listeners.
void FolderWatcher::notifyChanged()
{
    if (! changedWhileBusy.exchange (true))
        sendChangeMessage();
}

//==============================================================================
void FolderWatcher::fileChanged (const juce::File& file, watcher::FolderTreeWatcher::FileSystemEvent event)
{
    using W = watcher::FolderTreeWatcher;
    const bool isFolder = file.isDirectory();
    const bool isFile = file.existsAsFile();

    const char* text = "";
    bool scanFiles = isFile, scanFolders = isFolder, recurse = isFolder;
    switch (event)
    {
        case W::fileCreated:
            text = "WATCHEDFOLDERS: fileCreated: ";
            break;
        case W::fileUpdated:
            text = "WATCHEDFOLDERS: fileUpdated: ";
            break;
        case W::fileRenamedNewName:
            text = "WATCHEDFOLDERS: fileRenamedNewName: ";
            break;
        case W::fileDeleted:
            text = "WATCHEDFOLDERS: fileDeleted: ";
            // A path that has gone is neither a file nor a folder on disk any more, so both flags
            // would be false. Scanning for both covers either kind, and the parent level is enough
            // to notice the loss.
            scanFiles = scanFolders = true;
            recurse = false;
            break;
        case W::fileRenamedOldName:
            text = "WATCHEDFOLDERS: fileRenamedOldName: ";
            scanFiles = scanFolders = true;
            recurse = false;
            break;
    }
    logLine (juce::String (text) + file.getFullPathName());
    scheduleScan (file.getParentDirectory(), scanFiles, scanFolders, recurse);
}

void FolderWatcher::rootsNeedRescan (const juce::Array<juce::File>& roots, watcher::FolderTreeWatcher::RescanReason)
{
    // Changes under these roots went unreported: read each of them again.
    for (const auto& root : roots)
    {
        logLine ("WATCHEDFOLDERS: rescanning after unreported changes: " + root.getFullPathName());
        scheduleScan (root, true, true, true);
    }
}

// Merges a request into the first entry for the same, an enclosing or an enclosed folder, and
// otherwise adds a new one. With /a/b scheduled, a request for /a/b/c keeps the path /a/b and
// turns recursion on; a request for /a then widens the path to /a.
void FolderWatcher::scheduleScan (const juce::File& folder, bool scanFiles, bool scanFolders, bool recurse)
{
    const juce::ScopedLock sl (scheduleLock);
    const auto now = juce::Time::currentTimeMillis();
    for (auto& entry : scheduled)
    {
        const juce::File entryFolder (entry.path);
        bool nested = false;
        if (folder == entryFolder)
            nested = false;
        else if (folder.isAChildOf (entryFolder))
            nested = true;
        else if (entryFolder.isAChildOf (folder))
        {
            // The wider folder takes over the entry, and recursion keeps the original subfolder
            // covered.
            entry.path = folder.getFullPathName();
            nested = true;
        }
        else
            continue;

        // Flags are only ever added, so a merge never narrows what an earlier event asked for.
        entry.scanFiles = entry.scanFiles || scanFiles;
        entry.scanFolders = entry.scanFolders || scanFolders;
        entry.recurse = nested || entry.recurse || recurse;
        // Each merge restarts the quiet period, so a folder still being written to is not scanned
        // halfway through the burst of events.
        entry.timeMs = now;
        logLine ("WATCHEDFOLDERS: scheduleScan -- updating existing scheduled scan for " + folder.getFullPathName());
        return;
    }

    ScheduledScan entry;
    entry.path = folder.getFullPathName();
    entry.scanFiles = scanFiles;
    entry.scanFolders = scanFolders;
    entry.recurse = recurse;
    entry.timeMs = now;
    scheduled.add (entry);
    logLine ("WATCHEDFOLDERS: scheduleScan -- added new scheduled scan for " + folder.getFullPathName());
}

juce::Array<FolderWatcher::ScheduledScan> FolderWatcher::getScheduledScans() const
{
    const juce::ScopedLock sl (scheduleLock);
    return scheduled;
}

// Updates the busy state and starts at most one scheduled scan per tick, and only when both queues
// are empty. While paused it returns before doing either, so the schedule is kept for the resume.
void FolderWatcher::timerCallback()
{
    if (paused)
    {
        logLine ("+ (timerCallback) SCANNING PAUSED, WAITING FOR RESUME");
        return;
    }

    int numScheduled = 0;
    {
        const juce::ScopedLock sl (scheduleLock);
        numScheduled = scheduled.size();
    }
    size_t queued = 0;
    {
        const juce::ScopedLock sl (queueLock);
        queued = jobQueue.size() + createQueue.size();
    }
    setBusy (queued > 0 || scanning);

    if (numScheduled == 0)
        return;
    if (queued > 0)
    {
        logLine ("WATCHEDFOLDERS: timerCallback: waiting for pause because thread pool is busy");
        return;
    }

    ScheduledScan due;
    {
        const juce::ScopedLock sl (scheduleLock);
        // With an entry stamped 10000 and a quiet time of 1000 ms, a tick at 11000 still waits,
        // since 10000 >= 10000, and one at 11001 lets it through. The schedule is tested for
        // emptiness again because it was unlocked since the count was taken.
        if (scheduled.isEmpty() || scheduled.getReference (0).timeMs >= juce::Time::currentTimeMillis() - quietBeforeScanMs)
            return;
        due = scheduled.removeAndReturn (0);
    }

    logLine ("WATCHEDFOLDERS: timerCallback: performing scheduled scan for " + due.path);
    // Looked up after the schedule lock is released, so file events are not held up by the
    // database. The entry has already been removed, so a folder without a collection is not tried
    // again.
    const auto collection = findCollectionForFolder (due.path);
    if (collection.getId().isEmpty())
    {
        logErrorLine ("WATCHEDFOLDERS: timerCallback: collection not found for " + due.path);
        return;
    }
    try
    {
        scanCollection (collection, due.scanFiles, due.scanFolders, due.recurse);
    }
    catch (const std::exception& e)
    {
        VeskLogger::getInstance().logError ("FolderWatcher::timerCallback",
                                            "Exception during scheduled scan: " + juce::String (e.what()) + " for folder: " + due.path);
    }
}

//==============================================================================
void FolderWatcher::run()
{
    while (! threadShouldExit())
    {
        wakeEvent.wait (threadWaitMs);
        if (threadShouldExit())
            break;
        if (paused)
        {
            logLine ("+ SCANNING PAUSED, WAITING FOR RESUME");
            continue;
        }

        while (! threadShouldExit() && ! paused)
        {
            std::unique_ptr<Scanner> job;
            {
                const juce::ScopedLock sl (queueLock);
                if (jobQueue.empty())
                    break;
                job = std::move (jobQueue.front());
                jobQueue.pop_front();
                // Set before the lock is released, so isIdle never sees an empty queue while the
                // removed job seems not to be running.
                scanning = true;
            }
            try
            {
                job->scan();
            }
            catch (const std::exception& e)
            {
                // A standard exception ends only this job; the thread goes on with the next one.
                VeskLogger::getInstance().logError ("FolderWatcher::run", "Exception during scanner execution: " + juce::String (e.what()));
            }
            scanning = false;
        }
        if (threadShouldExit())
            break;
        if (paused)
            continue;

        std::pair<juce::String, juce::String> request;
        {
            const juce::ScopedLock sl (queueLock);
            if (! jobQueue.empty())
                continue; // queued while the last job ran: jobs go first
            // The job queue is empty here and this thread runs no job, so nothing is left that
            // still has to see the cancellation.
            if (cancelRequested && createQueue.empty())
            {
                cancelRequested = false;
                logLine ("WATCHEDFOLDERS: cancellation completed, resetting flag");
            }
            // One creation at a time: the next request stays queued until createPendingCollection
            // has lowered the counter.
            if (creationsInFlight > 0)
            {
                if (! createQueue.empty())
                    logLine ("createCollectionsAreReady: collection creation in progress, returning false");
                continue;
            }
            if (createQueue.empty())
                continue;
            request = createQueue.front();
            createQueue.pop_front();
            if (request.first.isEmpty())
                continue;
            // Counted under the lock that guarded the removal, so the request is always visible
            // either in the queue or as in flight.
            ++creationsInFlight;
        }

        std::weak_ptr<FolderWatcher*> alive = lifetime;
        runOnMessageThread (
            [alive, request]
            {
            if (auto self = alive.lock())
                (*self)->createPendingCollection (request.first, request.second);
        });
    }

    VeskLogger::getInstance().logDebug ("FolderWatcher::run", "Thread exit requested, terminating main loop");
    VeskLogger::getInstance().logDebug ("FolderWatcher::run", "Background thread terminated");
}

// Second half of a creation request, run on the message thread after run() has raised the counter.
void FolderWatcher::createPendingCollection (const juce::String& path, const juce::String& parentId)
{
    try
    {
        if (collections != nullptr)
            collections->createWatchedFolderCollection (juce::File (path), parentId);
    }
    catch (const std::exception& e)
    {
        VeskLogger::getInstance().logError ("FolderWatcher::run", "Failed to create collection for: " + path + " - " + juce::String (e.what()));
    }
    // Reached without a tree and after a caught exception too; if the counter stayed up, run()
    // would start no further creation.
    --creationsInFlight;
    wakeEvent.signal(); // the next creation need not wait for the thread's time-out
}

//==============================================================================
void FolderWatcher::setFileStepHookForTesting (std::function<void (const juce::String&)> hook)
{
    const std::lock_guard<std::mutex> lock (hookLock);
    fileStepHook = std::move (hook);
}

void FolderWatcher::fileStepReached (const juce::String& path)
{
    std::function<void (const juce::String&)> hook;
    {
        const std::lock_guard<std::mutex> lock (hookLock);
        // The hook is copied under the lock and called outside it, so a slow hook does not block
        // the setter, and a hook may replace itself without deadlocking on this non-recursive
        // mutex.
        hook = fileStepHook;
    }
    if (hook)
        hook (path);
}
