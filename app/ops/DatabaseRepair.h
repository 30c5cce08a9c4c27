#pragma once

#include "database/server/RepairWithBackup.h"

#include <juce_core/juce_core.h>

// One run of the collection-tree repair behind the repair dialog: the
// database folder is copied with the server stopped and the copy verified,
// the chosen passes run with the server up again, and when a pass fails the
// copy replaces the folder after the server has exited (by swapping
// folders), before the server starts once more. Syncing stays paused while
// it runs and after a failure. Message thread.
class DatabaseRepair
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual void pauseCollectionSyncing (bool pause) = 0;
        virtual void setRepairProgress (const juce::String& text, double fraction) = 0;
        virtual void reloadCollections() = 0; // rebuilds the tree and tells its listeners
        virtual bool repairUserCollections() = 0;
        virtual bool repairSystemCollections() = 0;
        // Everything of the backup: the server's stop and start, the
        // folders and the version that names the backup.
        virtual RepairWithBackup::Steps backupSteps() = 0;
    };

    enum class Result
    {
        nothingToDo, // both passes off: the tree is reloaded, the dialog stays ready
        succeeded,
        failed
    };

    static Result run (Host& host, bool repairUser, bool repairSystem, juce::File& backupPath, RepairWithBackup::Outcome* outcome = nullptr);

    // The dialog's label texts.
    static juce::String warningText();
    static juce::String successText (const juce::String& backupPath);
    static juce::String errorText();
};
