/*
 * Carries out the caller's stop, start and repair steps around a verified copy of the database
 * folder, and maps the point where the chain ends to an Outcome. The folder is touched by the
 * backup and the restore only between a successful stop and the next start. sameContents decides
 * whether the copy is good enough for the repair to begin.
 */
#include "database/server/RepairWithBackup.h"

#include "core/DataBackups.h"
#include "core/VeskLogger.h"

#include <cstring>
#include <map>

namespace
{
const char* const prefix = "RepairWithBackup::run:";

// Every file under the folder (hidden ones too) by its path relative to it.
std::map<juce::String, juce::File> filesUnder (const juce::File& folder)
{
    std::map<juce::String, juce::File> files;
    // Relative paths as keys let two folders in different places be matched entry by entry.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles, juce::File::FollowSymlinks::no))
        files.emplace (entry.getFile().getRelativePathFrom (folder), entry.getFile());
    return files;
}

bool sameBytes (const juce::File& a, const juce::File& b)
{
    if (a.getSize() != b.getSize())
        return false;
    juce::FileInputStream in1 (a), in2 (b);
    if (! in1.openedOk() || ! in2.openedOk())
        return false;
    juce::HeapBlock<char> buf1 (65536), buf2 (65536);
    // Both files are read in step until both reads return 0. Two equal files of 70000 bytes give
    // reads of 65536, 4464 and 0, and the last one returns true.
    for (;;)
    {
        const int n1 = in1.read (buf1, 65536);
        const int n2 = in2.read (buf2, 65536);
        if (n1 != n2 || n1 < 0)
            return false;
        if (n1 == 0)
            return true;
        if (std::memcmp (buf1, buf2, (size_t) n1) != 0)
            return false;
    }
}
} // namespace

bool RepairWithBackup::sameContents (const juce::File& a, const juce::File& b)
{
    if (! a.isDirectory() || ! b.isDirectory())
        return false;
    const auto left = filesUnder (a), right = filesUnder (b);
    // With equal counts, finding each left path on the right proves that both sides hold the same
    // set, so no second pass is needed. Empty folders are not compared, as only files are listed.
    if (left.size() != right.size())
        return false;
    for (const auto& [path, file] : left)
    {
        const auto other = right.find (path);
        if (other == right.end() || ! sameBytes (file, other->second))
            return false;
    }
    return true;
}

RepairWithBackup::Outcome RepairWithBackup::run (const Steps& steps, juce::File& backup)
{
    auto& log = VeskLogger::getInstance();
    backup = juce::File();

    // The files are copied only while no server writes to them.
    if (! steps.stopServer())
    {
        log.logError (prefix, "The database server did not stop; no backup was made.");
        return Outcome::serverFailed;
    }
    auto copy = DataBackups::createBackup (steps.backupParent, steps.databaseFolder, steps.version, juce::Time::getCurrentTime());
    // The comparison has to happen before the server starts again, because its writes would make
    // the original differ from a good copy.
    if (copy != juce::File() && ! sameContents (steps.databaseFolder, copy))
    {
        log.logError (prefix, "The backup differs from the database; it is removed: " + copy.getFullPathName());
        // Removes the folder that holds the copy, not just the copy inside it.
        copy.getParentDirectory().deleteRecursively();
        copy = juce::File();
    }
    // The server is started before the copy is judged, so a failed backup still leaves it running.
    if (! steps.startServer())
    {
        log.logError (prefix, "The database server did not start again after the backup.");
        return Outcome::serverFailed;
    }
    if (copy == juce::File())
        return Outcome::backupFailed;
    // Set before the repair, so the caller learns where the copy is even if a later step fails.
    backup = copy;

    if (steps.repair())
        return Outcome::repaired;

    log.logError (prefix, "A repair pass failed; restoring the backup: " + copy.getFullPathName());
    if (! steps.stopServer())
    {
        log.logError (prefix, "The database server did not stop; the backup was not restored.");
        return Outcome::serverFailed;
    }
    // The result is kept until the server has been started, so a failed restore does not leave it
    // stopped. A failed start takes precedence over this result.
    const bool restored = DataBackups::restoreBackup (steps.databaseFolder, copy, steps.dispose);
    if (! steps.startServer())
    {
        log.logError (prefix, "The database server did not start again after the restore.");
        return Outcome::serverFailed;
    }
    return restored ? Outcome::restored : Outcome::restoreFailed;
}
