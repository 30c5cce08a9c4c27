/*
 * Copies the database folder into a dated backup folder and puts such a copy back in its place.
 * Both operations log what they do and report failure through their return value. A restore copies
 * to a staging folder first and then swaps by two renames, old database out and new one in, so a
 * failed copy never touches the current database. The ResourceUtilities functions at the end
 * supply the application's folders, version, clock and trash.
 */
#include "core/DataBackups.h"

#include "core/ResourceUtilities.h"
#include "core/Trash.h"
#include "core/VeskLogger.h"

#include <juce_events/juce_events.h>

namespace DataBackups
{
namespace
{
// The dashes must go first: 2026-06-05T14:03:09 turns into 2026.06.05T14:03:09 and then
// 2026.06.05T14-03-09. In the other order the dashes made from colons would become dots too.
// Windows allows no colon in a file name.
juce::String folderSafeStamp (const juce::Time& time) { return time.toISO8601 (true).replaceCharacter ('-', '.').replaceCharacter (':', '-'); }
} // namespace

juce::String makeBackupFolderName (const juce::String& version, const juce::Time& time) { return "data_" + version + "_" + folderSafeStamp (time); }

juce::String getApplicationVersionText()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();
    return {};
}

juce::File createBackup (const juce::File& appDataFolder, const juce::File& databaseFolder, const juce::String& version, const juce::Time& time)
{
    const auto container = appDataFolder.getChildFile (makeBackupFolderName (version, time));
    const auto backup = container.getChildFile ("db");

    VeskLogger::getInstance().logDebug ("ResourceUtilities::createDataBackup", "Saving database backup to: " + backup.getFullPathName(), true);

    // Two backups within one millisecond share the folder.
    const bool containerIsNew = ! container.exists();

    // Creates the container as well, since missing parent folders are made too.
    if (! backup.createDirectory())
        return {};

    if (! databaseFolder.copyDirectoryTo (backup))
    {
        VeskLogger::getInstance().logError ("ResourceUtilities::createDataBackup:", "Failed to copy the database to: " + backup.getFullPathName());
        // Only a folder made here is removed; an earlier backup that shares
        // the name stays.
        if (containerIsNew)
            container.deleteRecursively();
        return {};
    }

    return backup;
}

bool restoreBackup (const juce::File& databaseFolder, const juce::File& backupFolder, const Disposer& dispose)
{
    auto& log = VeskLogger::getInstance();
    log.logDebug ("ResourceUtilities::restoreDataBackup:", "Restoring database backup: " + backupFolder.getFullPathName(), true);

    if (! backupFolder.isDirectory())
    {
        log.logError ("ResourceUtilities::restoreDataBackup:", "No backup at: " + backupFolder.getFullPathName());
        return false;
    }

    // A sibling lies in the same parent folder, so the later step can be a rename; a free name
    // keeps leftovers of an earlier restore from mixing with this copy.
    const auto staging = databaseFolder.getSiblingFile (databaseFolder.getFileName() + ".restoring").getNonexistentSibling (false);
    if (! backupFolder.copyDirectoryTo (staging))
    {
        log.logError ("ResourceUtilities::restoreDataBackup:", "Failed to copy the backup to: " + staging.getFullPathName());
        staging.deleteRecursively();
        return false;
    }

    // Stays an empty File when there was no database to replace; the steps below test for that.
    juce::File aside;
    if (databaseFolder.exists())
    {
        aside = databaseFolder.getSiblingFile (databaseFolder.getFileName() + ".replaced").getNonexistentSibling (false);
        if (! databaseFolder.moveFileTo (aside))
        {
            log.logError ("ResourceUtilities::restoreDataBackup:", "Failed to move the database aside: " + databaseFolder.getFullPathName());
            staging.deleteRecursively();
            return false;
        }
    }

    // On failure the code tries to rename the old database back before it removes the staging
    // copy.
    if (! staging.moveFileTo (databaseFolder))
    {
        log.logError ("ResourceUtilities::restoreDataBackup:", "Failed to move the restored database into place: " + databaseFolder.getFullPathName());
        if (aside != juce::File())
            aside.moveFileTo (databaseFolder);
        staging.deleteRecursively();
        return false;
    }

    // The replaced database is never deleted: to the trash, else it stays
    // beside the database under its ".replaced" name.
    if (aside != juce::File() && ! (dispose && dispose (aside)))
        log.logWarning ("ResourceUtilities::restoreDataBackup:", "Could not move the replaced database to the trash; kept at: " + aside.getFullPathName());

    // Also true when disposal failed, as the new database is already in place.
    return true;
}
} // namespace DataBackups

namespace ResourceUtilities
{
juce::File createDataBackup()
{
    const auto now = juce::Time::getCurrentTime();
    const auto databaseFolder = getDatabaseFolder();
    return DataBackups::createBackup (getAppDataFolder(), databaseFolder, DataBackups::getApplicationVersionText(), now);
}

bool restoreDataBackup (const juce::File& backupFolder) { return DataBackups::restoreBackup (getDatabaseFolder(), backupFolder, &Trash::moveToTrash); }
} // namespace ResourceUtilities
