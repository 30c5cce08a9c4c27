/*
 * Runs the chosen repair passes as one step inside a backup-and-restore sequence, and translates
 * the outcome into a result for the dialog. The host supplies the server steps, the passes and the
 * progress display, while RepairWithBackup decides when each step runs. Syncing is paused first
 * and resumes only when nothing was to be done or the repair succeeded.
 */
#include "app/ops/DatabaseRepair.h"

#include "core/VeskLogger.h"

DatabaseRepair::Result DatabaseRepair::run (Host& host, bool repairUser, bool repairSystem, juce::File& backupPath, RepairWithBackup::Outcome* outcome)
{
    host.pauseCollectionSyncing (true);
    // Cleared first so that a path from an earlier run cannot be taken for this run's backup.
    backupPath = juce::File();

    if (! repairUser && ! repairSystem)
    {
        // The tree is reloaded while syncing is still paused, the same order as after a successful
        // repair. No backup is made on this path.
        host.reloadCollections();
        host.pauseCollectionSyncing (false);
        return Result::nothingToDo;
    }

    host.setRepairProgress ("Backing Up Existing Database...", 0.2);
    auto steps = host.backupSteps();
    // The lambda captures by reference, including backupPath, so it sees the path filled in during
    // the run; it must not be called after this function returns.
    steps.repair = [&]
    {
        host.setRepairProgress ("Backup Saved: " + backupPath.getFullPathName(), 0.4);
        if (repairUser)
        {
            host.setRepairProgress ("Repairing User Collections...", 0.8);
            // A failed user pass ends the step at once, so the system pass does not run. Returning
            // false is what reports the failure to RepairWithBackup.
            if (! host.repairUserCollections())
                return false;
        }
        if (repairSystem)
        {
            host.setRepairProgress ("Repairing System Collections...", 0.6);
            if (! host.repairSystemCollections())
                return false;
        }
        return true;
    };

    // RepairWithBackup sets backupPath to the verified copy before the
    // passes run, so that the first progress line can name it.
    const auto result = RepairWithBackup::run (steps, backupPath);
    // Handed out before the branches because Result::failed does not tell a restored database from
    // one that was not.
    if (outcome != nullptr)
        *outcome = result;

    if (result == RepairWithBackup::Outcome::repaired)
    {
        host.setRepairProgress ("Finished Repairing System Collections!", 1.0);
        host.reloadCollections();
        host.pauseCollectionSyncing (false);
        return Result::succeeded;
    }

    // A restored outcome means the backup is back in place, so only the other failures are logged.
    // Every failure then returns with syncing still paused and the tree not reloaded.
    if (result != RepairWithBackup::Outcome::restored)
        VeskLogger::getInstance().logError ("VeskComponent::performDatabaseRepair", "Failed attempting to restore backup: " + backupPath.getFullPathName());
    host.setRepairProgress ("ERROR During Database Repair!", 1.0);
    return Result::failed;
}

juce::String DatabaseRepair::warningText()
{
    // The first literal is wrapped in a juce::String because two plain literals cannot be joined
    // with +.
    return juce::String ("Warning!  The Repair Database operation will attempt to resolve orphaned and missing collections and either adopt or abandon "
                         "them accordingly.\n")
           + "A Backup of the current database will be created prior to the repair operation, and can be restored if the operation fails.\n"
           + "Not all types of database errors can be repaired by this operation, and should generally be performed only at the direction of "
             "QFN/Orvanta support personnel.";
}

juce::String DatabaseRepair::successText (const juce::String& backupPath)
{
    return "Success!  Database Repair Operation Finished!\nA Backup of the Collection Database was saved to your User Data Folder:\n" + backupPath
           + "\nYou can use this backup if you need to restore to a previous state.";
}

juce::String DatabaseRepair::errorText()
{
    return "Error!  An Error Occurred During Database Repair!\nOrvanta will restore the latest backup and shutdown.\nYou can then restart Orvanta to "
           "load the restored db.";
}
