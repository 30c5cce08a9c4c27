/*
 * Stores a JSON state durably: a snapshot that is replaced by renaming a finished file over it,
 * and a journal that takes one synced line per change. Start with openFolder(), then read the
 * snapshot and the journal, then write a snapshot, which opens the journal for appending. lock
 * guards the folder name, the journal's descriptor and its size; snapshotLock covers the writing
 * of a snapshot, so appends can go on while a rotated state is written. With an empty folder name,
 * reads return nothing and writes do nothing.
 */
#include "StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace service
{

namespace
{
// exists keeps a file that could not be opened apart from an empty one: an empty snapshot counts
// as damaged, an empty journal just has no changes.
std::string readWhole (const std::string& path, bool& exists)
{
    std::ifstream in (path, std::ios::binary);
    exists = static_cast<bool> (in);
    std::stringstream ss;
    if (in)
        ss << in.rdbuf();
    return ss.str();
}

[[noreturn]] void fail (const std::string& what, const std::string& path)
{
    throw std::runtime_error ("cannot " + what + " " + path + ": " + std::strerror (errno));
}

// write() may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at offset 4
// with 6 left. A call interrupted by a signal is repeated from the same place.
void writeAll (int fd, const std::string& text, const std::string& path)
{
    size_t done = 0;
    while (done < text.size())
    {
        const auto n = ::write (fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail ("write", path);
        done += static_cast<size_t> (n);
    }
}

// Syncing a file does not cover its name; a created, renamed or removed entry is durable once the
// folder itself is synced.
void syncFolder (const std::string& folder)
{
    const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail ("open", folder);
    const bool ok = ::fsync (fd) == 0;
    ::close (fd);
    if (! ok)
        fail ("sync", folder);
}

// Indent -1 keeps the object on one line, which the journal needs since a newline ends a record;
// newlines inside strings are escaped. Invalid UTF-8 is replaced instead of throwing.
std::string dump (const Json& j) { return j.dump (-1, ' ', false, Json::error_handler_t::replace); }
} // namespace

StateFile::~StateFile()
{
    if (journal >= 0)
        ::close (journal);
}

void StateFile::openFolder (const std::string& f)
{
    std::lock_guard<std::mutex> g (lock);
    folder = f;
    // Only the last folder of the path is created, open to its owner alone; its parents must
    // exist.
    if (! folder.empty() && ::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail ("create the data folder", folder);
}

std::optional<Json> StateFile::readSnapshot() const
{
    if (folder.empty())
        return std::nullopt;
    bool exists = false;
    const auto text = readWhole (snapshotPath(), exists);
    if (! exists)
        return std::nullopt;
    Json j = Json::parse (text, nullptr, false);
    if (j.is_discarded() || ! j.is_object())
        throw std::runtime_error ("the state file " + snapshotPath() + " is damaged; refusing to overwrite it");
    return j;
}

std::vector<Json> StateFile::readLines (const std::string& path)
{
    std::vector<Json> changes;
    bool exists = false;
    const auto text = readWhole (path, exists);
    size_t pos = 0;
    while (pos < text.size())
    {
        const auto eol = text.find ('\n', pos);
        if (eol == std::string::npos)
            break; // torn by a crash mid-append: the change was never reported done
        // A line with its newline was written whole, so one that does not parse means damage and
        // stops the load. An unfinished last line is merely dropped.
        Json j = Json::parse (text.substr (pos, eol - pos), nullptr, false);
        if (j.is_discarded() || ! j.is_object())
            throw std::runtime_error ("the journal " + path + " is damaged; refusing to overwrite it");
        changes.push_back (std::move (j));
        pos = eol + 1;
    }
    return changes;
}

std::vector<Json> StateFile::readJournal() const
{
    if (folder.empty())
        return {};
    auto changes = readLines (asidePath());
    for (auto& c : readLines (journalPath()))
        changes.push_back (std::move (c));
    return changes;
}

void StateFile::writeSnapshot (const Json& state)
{
    std::lock_guard<std::mutex> gs (snapshotLock);
    std::lock_guard<std::mutex> g (lock);
    if (folder.empty())
        return;
    // Must be in place before the journals are emptied: if this throws, they still hold the
    // changes that the old snapshot lacks.
    writeSnapshotFileLocked (state);

    // The snapshot holds every change of the journals now.
    if (journal >= 0)
        ::close (journal);
    // Marks the descriptor as closed before the steps that can throw, so that append() opens the
    // journal again and the destructor does not close it twice.
    journal = -1;
    if (::truncate (journalPath().c_str(), 0) != 0 && errno != ENOENT)
        fail ("empty", journalPath());
    if (::unlink (asidePath().c_str()) != 0 && errno != ENOENT)
        fail ("remove", asidePath());
    openJournalLocked();
}

bool StateFile::rotateJournal()
{
    std::lock_guard<std::mutex> g (lock);
    // A journal still set aside holds changes that may be in no snapshot yet, and the rename below
    // would overwrite it.
    if (folder.empty() || ::access (asidePath().c_str(), F_OK) == 0)
        return false;
    if (journal >= 0)
        ::close (journal);
    journal = -1;
    if (::rename (journalPath().c_str(), asidePath().c_str()) != 0 && errno != ENOENT)
        fail ("set aside", journalPath());
    openJournalLocked();
    return true;
}

void StateFile::writeSnapshotOfRotated (const Json& state)
{
    std::lock_guard<std::mutex> g (snapshotLock);
    {
        std::lock_guard<std::mutex> gl (lock);
        if (folder.empty())
            return;
    }
    // "Locked" means snapshotLock here. lock is free, so append() is not held up by the slow
    // write; that is also why snapshotBytes is atomic.
    writeSnapshotFileLocked (state);
    if (::unlink (asidePath().c_str()) != 0 && errno != ENOENT)
        fail ("remove", asidePath());
    syncFolder (folder);
}

void StateFile::writeSnapshotFileLocked (const Json& state)
{
    const auto text = state.dump (1, ' ', false, Json::error_handler_t::replace);
    const auto tmp = snapshotPath() + ".tmp";
    const int fd = ::open (tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail ("write", tmp);
    try
    {
        writeAll (fd, text, tmp);
        // The data must reach the disk before the rename, or a crash could leave the final name on
        // an incomplete file.
        if (::fsync (fd) != 0)
            fail ("sync", tmp);
    }
    catch (...)
    {
        ::close (fd);
        ::unlink (tmp.c_str());
        throw;
    }
    ::close (fd);
    if (::rename (tmp.c_str(), snapshotPath().c_str()) != 0)
        fail ("replace", snapshotPath());
    syncFolder (folder);
    snapshotBytes = static_cast<long long> (text.size());
}

void StateFile::openJournalLocked()
{
    journal = ::open (journalPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (journal < 0)
        fail ("open", journalPath());
    struct stat st
    {
    };
    // An existing journal is continued, so its present size is the starting point for the cut in
    // append() and for compactionDue().
    journalBytes = ::fstat (journal, &st) == 0 ? static_cast<long long> (st.st_size) : 0;
    syncFolder (folder);
}

void StateFile::append (const Json& change)
{
    std::lock_guard<std::mutex> g (lock);
    if (folder.empty())
        return;
    if (journal < 0)
        openJournalLocked();
    const auto line = dump (change) + "\n";
    try
    {
        writeAll (journal, line, journalPath());
        if (::fdatasync (journal) != 0)
            fail ("sync", journalPath());
    }
    catch (...)
    {
        // A part of the line may have reached the file: cut it off, so that
        // the journal holds exactly the changes that were reported done.
        if (::ftruncate (journal, journalBytes) != 0)
        {
            ::close (journal);
            journal = -1;
        }
        throw;
    }
    // Grows only after a successful sync, so it marks the end of the last complete change, where a
    // failed append is cut off.
    journalBytes += static_cast<long long> (line.size());
}

bool StateFile::compactionDue() const
{
    std::lock_guard<std::mutex> g (lock);
    // The limit is the snapshot's size but at least 1 MiB (1 << 20 = 1048576 bytes): a 200 KiB
    // snapshot lets the journal grow to 1 MiB, a 5 MiB one to 5 MiB.
    return journalBytes > std::max (snapshotBytes.load(), 1LL << 20);
}

} // namespace service
