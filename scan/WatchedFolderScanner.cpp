/*
 * Compares a folder on disk with the stored records of its collection and passes the differences
 * to the owning watcher. The file step merges records and file groups into one map keyed by path,
 * then sorts each path into add, refresh, delete or leave alone. The scan hands these lists over
 * before the folder step starts, which matches subfolders to collections and may start further
 * scans. Cancellation is polled between steps and inside the loops over files and found
 * collections.
 */
#include "scan/WatchedFolderScanner.h"

#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "scan/VeskScanner.h"

#include <atomic>

namespace
{
// Atomic, so that scanners constructed on different threads still get different numbers.
std::atomic<int> jobCounter { 0 };

void logLine (const juce::String& text) { VeskLogger::getInstance().logDebug (text, {}); }

// One path of the file step: where it stands in the store's records and in
// the folder's file groups.
struct FileEntry
{
    // An index of -1 means absent on that side. A path with dbIndex 4 and fileIndex -1 has lost
    // its file; one with dbIndex -1 and fileIndex 2 is a new file.
    int dbIndex = -1;
    juce::int64 dbModified = 0;
    int fileIndex = -1;
    juce::int64 fileModified = 0;
};

// The id under which the store finds the record to drop from a collection:
// a local record by its veskUUID, whatever its soundID says.
juce::String idForRemoval (VeskSound record)
{
    if (record.isCloud())
        return record.getId();
    return record.getProperty (SoundFields::veskUUID).toString();
}
} // namespace

// The owner is dereferenced here, so it must not be null. The run id and creation time are taken
// once, which gives every sound built by this job the same transaction and time, however long the
// scan lasts.
FolderWatcher::Scanner::Scanner (FolderWatcher* ownerToUse, const CollectionInfo& collectionToScan, bool files, bool folders, bool recursive)
    : owner (ownerToUse)
    , collection (collectionToScan.tree.createCopy())
    , scanFiles (files)
    , scanFolders (folders)
    , recurse (recursive)
    , runId (ownerToUse->runId)
    , createdMs (juce::Time::currentTimeMillis())
    , jobNumber (jobCounter++)
{
    logLine ("WATCHEDFOLDERS: creating scanner w/ job number: " + juce::String (jobNumber));
}

// The bracket is left open on purpose of the callers, which append "): ". Job 7 logs
// "WATCHEDFOLDERS (7): scanning" followed by the path.
juce::String FolderWatcher::Scanner::tag() const { return "WATCHEDFOLDERS (" + juce::String (jobNumber); }

void FolderWatcher::Scanner::scan()
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto path = collection.getWatchedPath();
    logLine (tag() + "): scanning " + path);

    if (scanFiles)
    {
        try
        {
            calculateFileChanges();
        }
        catch (const std::exception& e)
        {
            VeskLogger::getInstance().logError ("FolderWatcher::Scanner::scan",
                                                "Exception during file changes calculation: " + juce::String (e.what()) + " for folder: " + path);
            // A failed comparison ends the whole job: lists filled so far are not handed over, and
            // the folder step does not run.
            return;
        }

        // The lists may cover just part of the folder after a cancellation. Sounds already built
        // are still handed over, whereas the gathered deletions are dropped with this job.
        if (owner->jobsShouldStop())
        {
            logLine (tag() + "): Scanner::scan: cancellation requested, completing current scan gracefully");
            if (! soundsToAdd.isEmpty())
            {
                logLine (tag() + "): Scanner::scan: adding " + juce::String (soundsToAdd.size()) + " sounds before cancellation");
                owner->addOrUpdateSounds (collection, soundsToAdd);
            }
            return;
        }

        if (! soundsToAdd.isEmpty())
        {
            logLine (tag() + "): Scanner::runJob: adding " + juce::String (soundsToAdd.size()) + " new or updated sounds to " + path);
            owner->addOrUpdateSounds (collection, soundsToAdd);
            owner->notifyChanged();
        }
        if (! idsToDelete.isEmpty())
        {
            logLine (tag() + "): Scanner::runJob: deleting " + juce::String (idsToDelete.size()) + " sounds from " + path);
            owner->deleteSounds (collection, idsToDelete);
            owner->notifyChanged();
        }
    }

    if (scanFolders && ! owner->jobsShouldStop())
    {
        try
        {
            // An exception in this step is logged and the scan still reports completion, because
            // the file changes have already been handed over.
            calculateFolderChanges();
        }
        catch (const std::exception& e)
        {
            VeskLogger::getInstance().logError ("FolderWatcher::Scanner::scan",
                                                "Exception during folder changes calculation: " + juce::String (e.what()) + " for folder: " + path);
        }
    }

    logLine (tag() + "): scan complete in " + juce::String (juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - started)) + "ms");
}

void FolderWatcher::Scanner::calculateFileChanges()
{
    soundsToAdd.clear();
    idsToDelete.clear();
    juce::HashMap<juce::String, FileEntry> entries (101);

    // The map entries hold indexes into records and groups, so neither array may be reordered or
    // shortened until the loop over the entries has finished.
    auto records = owner->getSoundsInCollectionById (collection.getId());
    logLine (tag() + "): Scanner::calculateFileChanges: " + juce::String (records.size()) + " sounds in collection " + collection.getId());

    for (int i = 0; i < records.size(); ++i)
    {
        const auto key = records.getReference (i).getProperty (SoundFields::filePath).toString();
        // HashMap's operator[] returns a copy, or a default entry for a new key, so the changed
        // entry has to be written back with set.
        auto entry = entries[key];
        entry.dbIndex = i;
        const auto modified = records.getReference (i).getProperty (SoundFields::fileModified);
        // A time stored as another type than int64 counts as 0, which makes the file look changed
        // and gets its record refreshed, unless the file's own time is 0 too.
        entry.dbModified = modified.isInt64() ? (juce::int64) modified : 0;
        entries.set (key, entry);
    }

    const auto groups = getSoundFilesInFolder (juce::File (collection.getWatchedPath()));
    int skipped = 0;
    for (int j = 0; j < groups.size(); ++j)
    {
        const auto& group = groups.getReference (j);
        if (group.isEmpty())
            continue;
        // The first path of a group stands for the whole group when matching against records; the
        // complete group is passed on later to build the sound.
        const auto& key = group[0];
        // A skipped file sets no fileIndex. If the collection still has a record for that path,
        // the loop below therefore treats it as gone and lists it for deletion.
        if (! owner->hasAudioFileExtension (key))
        {
            ++skipped;
            continue;
        }
        auto entry = entries[key];
        entry.fileIndex = j;
        entry.fileModified = juce::File (key).getLastModificationTime().toMilliseconds();
        entries.set (key, entry);
    }

    bool cancelled = false;
    for (juce::HashMap<juce::String, FileEntry>::Iterator it (entries); it.next();)
    {
        if (owner->jobsShouldStop())
        {
            cancelled = true;
            break;
        }
        owner->fileStepReached (it.getKey());

        const auto entry = it.getValue();
        // Gone first: a record without a usable modification time compares
        // as 0, which says nothing about whether its file is still there.
        if (entry.fileIndex < 0)
        {
            if (entry.dbIndex >= 0)
                idsToDelete.add (idForRemoval (records.getReference (entry.dbIndex)));
            continue;
        }
        // The test is for difference, not for newer: with 5000 stored, a file restored from a
        // backup with time 4000 is refreshed as well.
        if (entry.dbIndex >= 0 && entry.fileModified == entry.dbModified)
            continue; // unchanged

        std::optional<VeskSound> existing;
        if (entry.dbIndex >= 0)
            existing = records.getReference (entry.dbIndex);
        // The result has no properties when the path was rejected as invalid UTF-8, and such a
        // sound must not reach the store.
        auto sound = createOrUpdateSound (existing, groups.getReference (entry.fileIndex));
        if (sound.tree.getNumProperties() > 0)
            soundsToAdd.add (sound);
    }

    if (cancelled)
        logLine (tag() + "): Scanner::calculateFileChanges: cancellation requested during file processing");
    if (skipped > 0)
        logLine ("WATCHEDFOLDERS(" + juce::String (jobNumber) + "): Scanner::calculateFileChanges: skipped " + juce::String (skipped)
                 + " files because they have an unrecognized file extension");
}

// Builds the record for one file group. With an existing record its tree goes into the context and
// isUpdate is set, so the same call serves new and changed files.
VeskSound FolderWatcher::Scanner::createOrUpdateSound (std::optional<VeskSound> existing, const juce::StringArray& group)
{
    VeskScanner::ScanContext context;
    context.userId = CollectionInfoFields::system;
    context.collectionId = collection.getId();
    context.maintenanceTransaction = runId;
    context.time = createdMs;
    context.isUpdate = existing.has_value();
    context.addToCollectionsToSync = false;
    if (existing.has_value())
        context.existing = existing->tree;

    const juce::File file (group[0]);
    const auto result = VeskScanner::createMetadataWithFile (owner->formatManager, file, group, context);
    static const juce::String prefix ("FolderWatcher::Scanner::createOrUpdateSound");
    for (const auto& field : result.invalidFields.getAllKeys())
    {
        VeskLogger::getInstance().logDebug (prefix, "UTF-8 validation failure - File: " + file.getFullPathName() + " Field: " + field
                                                        + " Value: " + result.invalidFields[field]);
        // Other fields with invalid UTF-8 are just logged. The path is different because it is the
        // key by which the next scan finds the record again, so the file is left out.
        if (field == SoundFields::filePath.toString())
        {
            VeskLogger::getInstance().logError (prefix, "Critical: filepath contains invalid UTF-8, skipping file: " + file.getFullPathName());
            return {};
        }
    }
    return result.sound;
}

// Works in three passes: scan the subfolders that have a collection, create collections for those
// that have none, then delete child collections whose folder is gone.
void FolderWatcher::Scanner::calculateFolderChanges()
{
    const auto folderPath = collection.getWatchedPath();
    const juce::File folder (folderPath);
    // Direct subfolders only; deeper levels are reached when the child collections are scanned in
    // turn.
    const auto subfolders = folder.findChildFiles (juce::File::findDirectories, false, "*");
    if (subfolders.isEmpty() && folder.isDirectory())
        VeskLogger::getInstance().logDebug ("FolderWatcher::calculateFolderChanges", "No subdirectories found in: " + folderPath);

    juce::StringArray paths;
    for (const auto& sub : subfolders)
        paths.add (sub.getFullPathName());
    // The order in which a file system lists folders varies, so a case-sensitive sort makes it
    // repeatable.
    paths.sort (false);

    const auto result = owner->findCollectionsForFoldersWithMissing (paths, jobNumber);
    for (const auto& found : result.collections)
    {
        if (owner->jobsShouldStop())
        {
            logLine (tag() + "): cancellation requested, skipping new scans");
            break;
        }
        logLine (tag() + "): found collection " + found.getWatchedPath());
        if (recurse)
            owner->scanCollection (found, true, true, true);
    }

    if (! owner->jobsShouldStop())
    {
        for (const auto& path : result.missingPaths)
        {
            owner->addCollectionForFolder (juce::File (path), collection);
            logLine (tag() + "): adding new collection " + path);
            owner->notifyChanged();
        }
    }

    // The child ids come from the copy taken at construction, so collections added just above are
    // not among them. A child without a watched path is kept, while a path that now leads to a
    // plain file counts as gone.
    for (const auto& child : owner->getCollectionsByIds (collection.getChildIds()))
    {
        const auto childPath = child.getWatchedPath();
        if (childPath.isEmpty() || juce::File (childPath).isDirectory())
            continue;
        logLine (tag() + "): deleting child collection " + childPath);
        owner->deleteCollection (child);
        owner->notifyChanged();
    }
}
