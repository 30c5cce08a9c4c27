/*
 * Follows folder trees with inotify and tells listeners about changes on the message thread. A
 * reader thread turns kernel events into batches and passes them to Delivery, which merges repeats
 * and hands them over in slices. stateLock guards the roots, the pending move and the two maps
 * between watch and path, which must be changed together, as both the reader and the calls that
 * add or remove folders use them. When changes are lost, in the kernel's queue or in Delivery's,
 * the listeners are asked to rescan the roots.
 */
#include "platform/watcher/FolderTreeWatcher.h"

#include "core/VeskLogger.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fstream>
#include <unordered_map>

#include <dirent.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace watcher
{
namespace
{
const char* const logPrefix = "FolderTreeWatcher";

// IN_ONLYDIR makes a watch on anything but a folder fail with ENOTDIR, which watchTree() passes
// over; IN_EXCL_UNLINK ends reports about files that are deleted but still open.
constexpr uint32_t watchMask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// How long the reader waits for the second half of a folder's rename before
// it takes the folder as moved out of the watched trees.
constexpr int moveWaitMs = 20;
// Reads (of up to 64 KiB) per wake-up: a flood of events never keeps the
// reader from noticing that it is asked to stop, and the queue lock that the
// message thread shares is held only briefly for each hand-over.
constexpr int readsPerTurn = 8;

// Compares whole path components: "/a/b/c" and "/a/b" itself are inside "/a/b", "/a/bc" is not. A
// folder ending in a slash, such as "/", needs no further separator. folder must not be empty.
bool isInside (const std::string& path, const std::string& folder)
{
    if (path.size() < folder.size() || path.compare (0, folder.size(), folder) != 0)
        return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

// Avoids a double slash below "/": paths are map keys, and "//etc" would not match "/etc".
std::string childPath (const std::string& folder, const char* name) { return folder.back() == '/' ? folder + name : folder + "/" + name; }

// "/a/b" gives "/a", "/a" gives "/", and a path without a slash gives an empty string.
std::string parentPath (const std::string& path)
{
    const auto slash = path.rfind ('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

// Some file systems leave the type unknown; only then is the entry looked up. lstat() does not
// follow links, so a link to a folder is not descended into.
bool isDirectoryEntry (const std::string& path, const dirent* entry)
{
    if (entry->d_type == DT_DIR)
        return true;
    if (entry->d_type != DT_UNKNOWN)
        return false;
    struct stat st
    {
    };
    return ::lstat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

bool isDirectory (const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

juce::String readWatchLimit()
{
    std::ifstream in ("/proc/sys/fs/inotify/max_user_watches");
    std::string value;
    if (in >> value)
        return value;
    return "unknown";
}

juce::Array<juce::File> toFiles (const std::vector<std::string>& paths)
{
    juce::Array<juce::File> files;
    for (const auto& p : paths)
        files.add (juce::File (p));
    return files;
}
} // namespace

//==============================================================================
struct FolderTreeWatcher::Delivery : std::enable_shared_from_this<Delivery>
{
    // Held while listeners are called or changed, and by the destructor of the
    // watcher when it marks this dead; recursive so that a listener may change
    // the listeners, the folders or destroy the watcher from its callback.
    std::recursive_mutex callLock;
    // Read and written with callLock held; once false, no listener is called any more.
    bool alive = true;
    juce::ListenerList<Listener> listeners;

    // The undelivered events; a leaf lock, never held while anything else runs.
    std::mutex queueLock;
    std::deque<Change> queue;
    struct Last
    {
        FileSystemEvent event;
        size_t count;
    };
    std::unordered_map<std::string, Last> lastByPath; // per path: its last queued event, how many queued
    std::vector<Rescan> rescans;
    // True while a deliver() call is on its way, so that pushes in the meantime do not post
    // another.
    bool posted = false;
    size_t maxPending = maxPendingEvents;

    // Any thread. False when the queue was full: every undelivered change was
    // dropped, and the caller asks for a rescan.
    bool push (std::vector<Change>& changes, std::vector<Rescan>& newRescans)
    {
        bool kept = true;
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            for (auto& c : changes)
            {
                auto found = lastByPath.find (c.path);
                // Only a repeat of the path's latest pending event is dropped. Updated, updated
                // becomes one entry; created, updated, created stays three, as the order tells
                // what happened.
                if (found != lastByPath.end() && found->second.event == c.event)
                    continue; // repeats the last pending report for this path

                // The rest of the batch is dropped along with the queue, since the rescan that
                // follows covers it. Rescan requests are kept apart and still go through.
                if (queue.size() >= maxPending)
                {
                    queue.clear();
                    lastByPath.clear();
                    kept = false;
                    break;
                }
                // The count says how many entries of this path are queued, so deliver() knows when
                // the path can be forgotten.
                if (found == lastByPath.end())
                    lastByPath.emplace (c.path, Last { c.event, 1 });
                else
                    found->second = { c.event, found->second.count + 1 };
                queue.push_back (std::move (c));
            }
            for (auto& r : newRescans)
                rescans.push_back (std::move (r));
            if (posted || (queue.empty() && rescans.empty()))
                return kept;
            posted = true;
        }
        post();
        return kept;
    }

    void post()
    {
        // A weak pointer, so a call still waiting in the message loop does not keep this object
        // alive after the watcher has gone.
        std::weak_ptr<Delivery> weak = shared_from_this();
        if (! juce::MessageManager::callAsync (
                [weak]
                {
            if (auto self = weak.lock())
                self->deliver();
            }))
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            // Nothing was posted, so the next push() has to try again; the queued changes stay.
            posted = false;
        }
    }

    // Message thread: one slice of the queue, then the rescan requests.
    void deliver()
    {
        const std::lock_guard<std::recursive_mutex> call (callLock);
        if (! alive)
            return;

        std::vector<Change> slice;
        std::vector<Rescan> rescanSlice;
        bool more = false;
        {
            const std::lock_guard<std::mutex> lock (queueLock);
            const auto n = std::min (queue.size(), eventsPerDelivery);
            slice.reserve (n);
            for (size_t i = 0; i < n; ++i)
            {
                auto& c = queue.front();
                auto found = lastByPath.find (c.path);
                // When a path's last entry leaves the queue, its record goes too. Otherwise a new
                // change of the same kind would be taken for a repeat and dropped, although the
                // earlier one is already being delivered.
                if (found != lastByPath.end() && --found->second.count == 0)
                    lastByPath.erase (found);
                slice.push_back (std::move (c));
                queue.pop_front();
            }
            // Rescan requests wait until the queue is drained, so the changes queued before them
            // are reported first.
            if (queue.empty())
                rescanSlice.swap (rescans);
            more = ! queue.empty() || ! rescans.empty();
            // Stays true when more is left, because the post() below already covers it and push()
            // must not add another.
            posted = more;
        }
        if (more)
            post(); // the rest on a later turn, so the message loop keeps running

        // Lets the listener list stop in the middle of a round when a callback destroys the
        // watcher. It refers to alive instead of copying it, to see the change at once.
        struct BailOut
        {
            const bool& alive;
            bool shouldBailOut() const { return ! alive; }
        } bailOut { alive };

        std::vector<std::string> folders;
        for (const auto& c : slice)
        {
            const juce::File file (c.path);
            listeners.callChecked (bailOut, [&] (Listener& l) { l.fileChanged (file, c.event); });
            if (! alive)
                return;
            auto folder = parentPath (c.path);
            // Lists each parent once per slice: changes to "/a/x" and "/a/y" lead to a single
            // folderChanged for "/a".
            if (std::find (folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back (std::move (folder));
        }
        for (const auto& f : folders)
        {
            const juce::File folder (f);
            listeners.callChecked (bailOut, [&] (Listener& l) { l.folderChanged (folder); });
            if (! alive)
                return;
        }
        for (const auto& r : rescanSlice)
        {
            const auto files = toFiles (r.roots);
            listeners.callChecked (bailOut, [&] (Listener& l) { l.rootsNeedRescan (files, r.reason); });
            if (! alive)
                return;
        }
    }
};

//==============================================================================
FolderTreeWatcher::FolderTreeWatcher()
    : delivery (std::make_shared<Delivery>())
{
    // Non-blocking, because readEvents() reads on until nothing is left and must return then.
    inotifyFd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0)
    {
        VeskLogger::getInstance().logError (logPrefix, juce::String ("inotify is unavailable: ") + juce::String (std::strerror (errno)));
        return;
    }
    wakeFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0)
    {
        VeskLogger::getInstance().logError (logPrefix, juce::String ("no eventfd: ") + juce::String (std::strerror (errno)));
        ::close (inotifyFd);
        // -1 marks the watcher as unusable: addFolder() returns false, and the destructor does not
        // close the descriptor again.
        inotifyFd = -1;
        return;
    }
    // Started last, as the reader uses both descriptors from its first round.
    reader = std::thread ([this] { run(); });
}

FolderTreeWatcher::~FolderTreeWatcher()
{
    // The flag is set before the wake-up, so the reader finds it when poll() returns. The
    // descriptors are closed only after the join, while nobody uses them.
    stopRequested = true;
    wake();
    if (reader.joinable())
        reader.join();

    {
        // Waits for a delivery running on another thread. From inside a callback the same thread
        // takes the lock again, and deliver() sees alive is false when the callback returns.
        const std::lock_guard<std::recursive_mutex> call (delivery->callLock);
        delivery->alive = false;
        delivery->listeners.clear();
    }

    if (inotifyFd >= 0)
        ::close (inotifyFd); // frees every watch
    if (wakeFd >= 0)
        ::close (wakeFd);
}

//==============================================================================
bool FolderTreeWatcher::addFolder (const juce::File& folder)
{
    if (inotifyFd < 0 || ! folder.isDirectory())
        return false;

    const auto path = folder.getFullPathName().toStdString();
    Batch batch;
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        if (std::find (roots.begin(), roots.end(), path) != roots.end())
            return true;
        // Entered before the tree is watched: addWatch() looks in roots to decide whether a link
        // is followed, and a report about the watch limit names the roots concerned.
        roots.push_back (path);
        // Without a list for created entries, what is already in the folder is not reported as
        // new.
        watchTree (path, nullptr, batch);
    }
    // After stateLock is released, since send() may take it itself and it is not recursive.
    send (batch);
    return true;
}

void FolderTreeWatcher::removeFolder (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    const std::lock_guard<std::mutex> lock (stateLock);
    auto found = std::find (roots.begin(), roots.end(), path);
    if (found == roots.end())
        return;
    // Removed first, so that unwatchTree() sees only the remaining roots. With roots "/a" and
    // "/a/b", removing "/a" keeps the watches from "/a/b" down.
    roots.erase (found);
    unwatchTree (path, true);
}

void FolderTreeWatcher::removeAllFolders()
{
    const std::lock_guard<std::mutex> lock (stateLock);
    roots.clear();
    for (const auto& [wd, path] : pathByWd)
        ::inotify_rm_watch (inotifyFd, wd);
    // Events still queued for the removed watches find no entry here and are ignored in
    // handleEvent().
    pathByWd.clear();
    wdByPath.clear();
    pendingMove = {};
    limitReported = false;
}

juce::Array<juce::File> FolderTreeWatcher::getWatchedFolders() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return toFiles (roots);
}

void FolderTreeWatcher::addListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> call (delivery->callLock);
    delivery->listeners.add (listener);
}

void FolderTreeWatcher::removeListener (Listener* listener)
{
    const std::lock_guard<std::recursive_mutex> call (delivery->callLock);
    delivery->listeners.remove (listener);
}

int FolderTreeWatcher::getNumWatches() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return (int) pathByWd.size();
}

bool FolderTreeWatcher::hasWatch (const juce::File& folder) const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return wdByPath.count (folder.getFullPathName().toStdString()) > 0;
}

void FolderTreeWatcher::setAddWatchFunctionForTesting (AddWatchFunction function)
{
    // The reader calls this function through addWatch(), so it is replaced under the same lock.
    const std::lock_guard<std::mutex> lock (stateLock);
    addWatchFunction = std::move (function);
}

void FolderTreeWatcher::setReadingPausedForTesting (bool shouldPause)
{
    readingPaused = shouldPause;
    // The reader chooses what to poll before it sleeps; without waking it, the new setting would
    // take effect only after some other event.
    wake();
}

void FolderTreeWatcher::simulateQueueOverflowForTesting()
{
    overflowSimulated = true;
    wake();
}

void FolderTreeWatcher::setMaxPendingEventsForTesting (size_t maximum)
{
    const std::lock_guard<std::mutex> lock (delivery->queueLock);
    delivery->maxPending = maximum;
}

//==============================================================================
void FolderTreeWatcher::wake()
{
    if (wakeFd < 0)
        return;
    // An eventfd takes 8-byte values and adds them up, so several wake-ups before the next read
    // become one.
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
}

void FolderTreeWatcher::run()
{
    ::pthread_setname_np (::pthread_self(), "FolderTreeWatch");

    while (! stopRequested)
    {
        bool waitingForMove = false;
        {
            const std::lock_guard<std::mutex> lock (stateLock);
            waitingForMove = pendingMove.cookie != 0;
        }

        // poll() ignores a negative descriptor, so while reading is paused the events stay in the
        // kernel's queue.
        pollfd fds[2] = { { wakeFd, POLLIN, 0 }, { readingPaused ? -1 : inotifyFd, POLLIN, 0 } };
        // Waits without limit unless half of a folder's rename is pending, so a timeout means that
        // the other half did not come.
        const int ready = ::poll (fds, 2, waitingForMove ? moveWaitMs : -1);
        if (ready < 0)
        {
            if (errno == EINTR)
                continue;
            VeskLogger::getInstance().logError (logPrefix, juce::String ("poll failed, no more changes are followed: ") + juce::String (std::strerror (errno)));
            return;
        }
        if ((fds[0].revents & POLLIN) != 0)
        {
            uint64_t count = 0;
            // Reading sets the counter back to zero; otherwise poll() would return at once every
            // time.
            [[maybe_unused]] const auto got = ::read (wakeFd, &count, sizeof (count));
        }
        if (stopRequested)
            return;

        Batch batch;
        if ((fds[1].revents & POLLIN) != 0)
            readEvents (batch);
        if (overflowSimulated.exchange (false))
        {
            const std::lock_guard<std::mutex> lock (stateLock);
            handleOverflow (batch);
        }
        if (ready == 0)
        {
            const std::lock_guard<std::mutex> lock (stateLock);
            finishPendingMove();
        }
        send (batch);
    }
}

void FolderTreeWatcher::readEvents (Batch& batch)
{
    // Aligned because the bytes are read in place as inotify_event structures.
    alignas (inotify_event) char buffer[64 * 1024];

    for (int turn = 0; turn < readsPerTurn && ! stopRequested && ! readingPaused; ++turn)
    {
        const auto got = ::read (inotifyFd, buffer, sizeof (buffer));
        if (got <= 0)
            return; // EAGAIN: all read

        const std::lock_guard<std::mutex> lock (stateLock);
        for (ssize_t at = 0; at + (ssize_t) sizeof (inotify_event) <= got;)
        {
            const auto* e = reinterpret_cast<const inotify_event*> (buffer + at);
            // The name is padded with zero bytes up to len, so it is read as a C string and not by
            // its length.
            const std::string name = e->len > 0 ? std::string (e->name) : std::string();
            handleEvent (e->wd, e->mask, e->cookie, name, batch);
            // The step includes the padding: with a 16-byte header and "ab" padded to 16 bytes,
            // the next event starts 32 bytes on.
            at += (ssize_t) (sizeof (inotify_event) + e->len);
        }
    }
}

// Needs stateLock held. Updates the watches to match the event and adds what listeners should hear
// to the batch.
void FolderTreeWatcher::handleEvent (int wd, uint32_t mask, uint32_t cookie, const std::string& name, Batch& batch)
{
    // Checked before the watch is looked up, as an overflow event belongs to no watch.
    if ((mask & IN_Q_OVERFLOW) != 0)
    {
        handleOverflow (batch);
        return;
    }
    // Any event but the matching second half ends the wait, so the old watches are dropped before
    // later events are handled.
    if (pendingMove.cookie != 0 && ! ((mask & IN_MOVED_TO) != 0 && cookie == pendingMove.cookie))
        finishPendingMove();

    const auto found = pathByWd.find (wd);
    if (found == pathByWd.end())
        return; // a watch already given up
    // The kernel has already removed this watch, so only the maps need cleaning.
    if ((mask & IN_IGNORED) != 0)
    {
        forgetWatch (wd);
        return;
    }

    // A copy, because unwatchTree() may erase the map entry that found points to while the path is
    // still in use.
    const std::string folder = found->second;
    if (name.empty())
    {
        // The watched folder itself. Below a root its parent reports it.
        if ((mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0 && isRoot (wd))
        {
            const bool moved = (mask & IN_MOVE_SELF) != 0;
            batch.changes.push_back ({ folder, moved ? fileRenamedOldName : fileDeleted });
            if (moved)
                unwatchTree (folder, false); // every path below it is stale now
        }
        return;
    }

    auto path = childPath (folder, name.c_str());
    const bool isFolder = (mask & IN_ISDIR) != 0;

    if ((mask & IN_CREATE) != 0)
    {
        // Things may be created inside a new folder before its watch exists. watchTree() therefore
        // lists the folder and reports what it finds as created too; a report that the watch
        // repeats is merged in push() if still pending.
        batch.changes.push_back ({ path, fileCreated });
        if (isFolder)
            watchTree (path, &batch.changes, batch);
    }
    else if ((mask & IN_DELETE) != 0)
    {
        batch.changes.push_back ({ path, fileDeleted });
        if (isFolder)
            unwatchTree (path, false);
    }
    else if ((mask & IN_MOVED_FROM) != 0)
    {
        batch.changes.push_back ({ path, fileRenamedOldName });
        if (isFolder)
        {
            // The watches are kept for now, as they move along with the folder and need only new
            // paths if it turns up elsewhere in the trees.
            pendingMove = { cookie, path };
            if (cookie == 0)
                finishPendingMove();
        }
    }
    else if ((mask & IN_MOVED_TO) != 0)
    {
        // For a folder from outside, only the folder itself is reported; its contents are watched
        // but not listed as created.
        batch.changes.push_back ({ path, fileRenamedNewName });
        if (isFolder)
        {
            if (pendingMove.cookie != 0 && cookie == pendingMove.cookie)
            {
                renameTree (pendingMove.path, path);
                pendingMove = {};
            }
            else
            {
                watchTree (path, nullptr, batch); // moved in from outside
            }
        }
    }
    else if ((mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) != 0)
    {
        batch.changes.push_back ({ std::move (path), fileUpdated });
    }
}

void FolderTreeWatcher::finishPendingMove()
{
    // The path is tested too, because a move with cookie 0 can have no second half and is finished
    // as soon as it is noted.
    if (pendingMove.cookie == 0 && pendingMove.path.empty())
        return;
    // No second half: the folder left the watched trees.
    unwatchTree (pendingMove.path, false);
    pendingMove = {};
}

void FolderTreeWatcher::handleOverflow (Batch& batch)
{
    VeskLogger::getInstance().logWarning (logPrefix, "the inotify event queue overflowed: changes were missed, the watched folders are read again");

    finishPendingMove();

    // Drop the watches of folders that are gone or moved (their last events
    // may be among the lost ones), then watch what is there now.
    std::vector<int> stale;
    // Collected first, because forgetWatch() erases from the map being walked. isDirectory() does
    // not follow links, so a root that is a link is dropped here as well and watched again below.
    for (const auto& [wd, path] : pathByWd)
        if (! isDirectory (path))
            stale.push_back (wd);
    for (const auto wd : stale)
    {
        ::inotify_rm_watch (inotifyFd, wd);
        forgetWatch (wd);
    }
    // Adding a watch for a folder that already has one returns the same number, so surviving
    // entries stay as they are while missing ones are filled in.
    for (const auto& root : std::vector<std::string> (roots))
        watchTree (root, nullptr, batch);

    batch.rescans.push_back ({ roots, RescanReason::eventsLost });
}

void FolderTreeWatcher::watchTree (const std::string& top, std::vector<Change>* created, Batch& batch)
{
    // Works through an explicit stack, so a deep tree does not use up the call stack.
    std::vector<std::string> stack { top };
    while (! stack.empty())
    {
        const auto folder = std::move (stack.back());
        stack.pop_back();

        // The watch first, then the listing: what appears after the watch
        // is reported by it, what was there before is found by the listing.
        const int wd = addWatch (folder);
        if (wd < 0)
        {
            // Saved at once, since the logging below may change errno.
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR)
                continue; // gone again; its parent reports that
            if (error == ENOSPC)
            {
                // Reported once, until a watch is given up and there is room again; otherwise each
                // new folder would repeat the warning and the rescan.
                if (! limitReported)
                {
                    limitReported = true;
                    VeskLogger::getInstance().logWarning (logPrefix,
                                                          "the inotify watch limit (" + readWatchLimit()
                                                              + " watches, /proc/sys/fs/inotify/max_user_watches) is reached: " + juce::String (folder)
                                                              + " and the folders below it are not followed; raise the limit and rescan");
                    batch.rescans.push_back ({ rootsContaining (folder), RescanReason::watchLimitReached });
                }
                return; // every further watch would fail the same way
            }
            VeskLogger::getInstance().logWarning (logPrefix, "cannot watch " + juce::String (folder) + ": " + juce::String (std::strerror (error)));
            continue;
        }

        const auto known = pathByWd.find (wd);
        // inotify gives one number per folder, however it is reached, for instance through a bind
        // mount. The first path is kept, and not descending again also ends loops.
        if (known != pathByWd.end() && known->second != folder)
            continue; // the same folder reached by another path
        pathByWd[wd] = folder;
        wdByPath[folder] = wd;

        DIR* dir = ::opendir (folder.c_str());
        // A folder that cannot be listed keeps its watch, so changes directly in it are still
        // reported.
        if (dir == nullptr)
            continue;
        while (const auto* entry = ::readdir (dir))
        {
            if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                continue;
            auto path = childPath (folder, entry->d_name);
            const bool isFolder = isDirectoryEntry (path, entry);
            if (created != nullptr)
                created->push_back ({ path, fileCreated });
            if (isFolder)
                stack.push_back (std::move (path));
        }
        ::closedir (dir);
    }
}

int FolderTreeWatcher::addWatch (const std::string& path)
{
    // A root given as a symbolic link is followed; links below it are not.
    const bool isRootPath = std::find (roots.begin(), roots.end(), path) != roots.end();
    const uint32_t mask = watchMask | (isRootPath ? 0u : (uint32_t) IN_DONT_FOLLOW);
    if (addWatchFunction)
        return addWatchFunction (inotifyFd, path.c_str(), mask);
    return ::inotify_add_watch (inotifyFd, path.c_str(), mask);
}

void FolderTreeWatcher::forgetWatch (int wd)
{
    const auto found = pathByWd.find (wd);
    if (found == pathByWd.end())
        return;
    const auto byPath = wdByPath.find (found->second);
    // The path may by now belong to a newer watch: if "/a/b" had watch 5 and was made again as
    // watch 9, forgetting 5 must leave the entry for 9.
    if (byPath != wdByPath.end() && byPath->second == wd)
        wdByPath.erase (byPath);
    pathByWd.erase (found);
    limitReported = false; // room for a watch again: report the next failure
}

void FolderTreeWatcher::unwatchTree (const std::string& top, bool keepOtherRoots)
{
    std::vector<int> gone;
    // The map is sorted, so paths starting with top lie next to each other and the walk can stop
    // at the first that does not. Watches are removed afterwards, as forgetWatch() changes this
    // map.
    for (auto it = wdByPath.lower_bound (top); it != wdByPath.end() && it->first.compare (0, top.size(), top) == 0; ++it)
    {
        if (! isInside (it->first, top))
            continue; // "top-x" sorts between "top" and "top/..."
        if (keepOtherRoots && ! rootsContaining (it->first).empty())
            continue;
        gone.push_back (it->second);
    }
    for (const auto wd : gone)
    {
        ::inotify_rm_watch (inotifyFd, wd);
        forgetWatch (wd);
    }
}

void FolderTreeWatcher::renameTree (const std::string& from, const std::string& to)
{
    std::vector<std::pair<std::string, int>> moved;
    for (auto it = wdByPath.lower_bound (from); it != wdByPath.end() && it->first.compare (0, from.size(), from) == 0;)
    {
        if (! isInside (it->first, from))
        {
            ++it;
            continue;
        }
        // Swaps the front part of the path: moving "/r/old" to "/r/new" turns "/r/old/x" into
        // "/r/new/x". New entries are inserted after the walk, so it does not meet them.
        moved.emplace_back (to + it->first.substr (from.size()), it->second);
        it = wdByPath.erase (it);
    }
    for (auto& [path, wd] : moved)
    {
        pathByWd[wd] = path;
        wdByPath[path] = wd;
    }
}

// Nested roots give several results: "/a/b/c" lies in both "/a" and "/a/b".
std::vector<std::string> FolderTreeWatcher::rootsContaining (const std::string& path) const
{
    std::vector<std::string> result;
    for (const auto& r : roots)
        if (isInside (path, r))
            result.push_back (r);
    return result;
}

bool FolderTreeWatcher::isRoot (int wd) const
{
    const auto found = pathByWd.find (wd);
    return found != pathByWd.end() && std::find (roots.begin(), roots.end(), found->second) != roots.end();
}

// Call without stateLock, which is taken below when the queue was full.
void FolderTreeWatcher::send (Batch& batch)
{
    if (batch.changes.empty() && batch.rescans.empty())
        return;
    if (delivery->push (batch.changes, batch.rescans))
        return;

    VeskLogger::getInstance()
        .logWarning (logPrefix, "more changes were waiting for the message thread than are kept: they were dropped, the watched folders are read again");
    // The second push carries no changes, so it cannot run into the full queue again, and the
    // rescan request gets through.
    std::vector<Change> none;
    std::vector<Rescan> rescan;
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        rescan.push_back ({ roots, RescanReason::eventsLost });
    }
    delivery->push (none, rescan);
}
} // namespace watcher
