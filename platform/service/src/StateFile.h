#pragma once

#include "Json.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace service
{

// The data folder's state: a snapshot ("state.json") and a journal
// ("state.journal") of the changes made since, one JSON object a line. A
// change costs one appended line, not a rewrite of everything; the journal is
// folded into a new snapshot at start and whenever it has grown past the
// snapshot. Both are synced to disk (the folder too, after a rename) before a
// change is reported done, and a write that fails leaves the files as they
// were, so the caller can refuse the change whole.
class StateFile
{
public:
    ~StateFile();

    // Creates the folder when missing; an empty folder name keeps nothing.
    void openFolder (const std::string& folder);
    bool keepsNothing() const noexcept { return folder.empty(); }

    // The snapshot, if there is one (throws for a damaged one), and the
    // journal lines after it (a torn last line is left out).
    std::optional<Json> readSnapshot() const;
    std::vector<Json> readJournal() const;

    // Replaces the snapshot and starts an empty journal.
    void writeSnapshot (const Json& state);

    // Folding in two steps, so that the state need not be held still while
    // it is written: rotateJournal() (with every writer held) sets the
    // journal so far aside and starts a new one; writeSnapshotOfRotated()
    // then writes the state as it was at the rotation and drops the journal
    // set aside. Loading reads the snapshot, the journal set aside (if a
    // crash left it) and the current one, in that order. rotateJournal()
    // returns false while an earlier set-aside journal is still there.
    bool rotateJournal();
    void writeSnapshotOfRotated (const Json& state);
    // Appends one change; throws std::runtime_error when it cannot be made durable.
    void append (const Json& change);
    bool compactionDue() const;

private:
    std::string snapshotPath() const { return folder + "/state.json"; }
    std::string journalPath() const { return folder + "/state.journal"; }
    std::string asidePath() const { return folder + "/state.journal.old"; }
    void writeSnapshotFileLocked (const Json& state);
    static std::vector<Json> readLines (const std::string& path);
    void openJournalLocked();

    mutable std::mutex lock;
    std::mutex snapshotLock; // one snapshot written at a time; taken before lock
    std::string folder;
    int journal = -1;
    long long journalBytes = 0;
    std::atomic<long long> snapshotBytes { 0 };
};

} // namespace service
