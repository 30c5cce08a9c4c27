// One repair run against a database folder and a server stand-in that only
// records whether it runs: what is backed up, when, what the dialog's
// progress shows, and what a failing pass leaves behind.

#include "app/ops/DatabaseRepair.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
namespace
{
// Journals the calls of a run in order, so a test can compare the whole sequence as one text. The
// collections file stands for the database: it reads "before the repair" until a pass overwrites
// it, so its content shows whether a copy was taken before the passes and whether it was put back.
struct FakeRepairHost : DatabaseRepair::Host
{
    juce::File folder = makeTempFolder ("repairrun");
    // Built from folder, so it must stay declared after it: members are initialised in the order
    // of declaration.
    juce::File db = folder.getChildFile ("db");
    bool serverRunning = true, userPassOk = true, systemPassOk = true, paused = false;
    juce::StringArray journal;

    FakeRepairHost()
    {
        db.createDirectory();
        db.getChildFile ("collections.wt").replaceWithText ("before the repair");
    }

    void pauseCollectionSyncing (bool pause) override
    {
        paused = pause;
        journal.add (pause ? "pause" : "resume");
    }
    void setRepairProgress (const juce::String& text, double fraction) override
    {
        // Keeps one decimal and the text before the first colon; a text without a colon stays
        // whole. For example, 0.4 with "Backup Saved: x" is journaled as "0.4 Backup Saved", so
        // the tests need not match what follows the colon.
        journal.add (juce::String (fraction, 1) + " " + text.upToFirstOccurrenceOf (":", false, false));
    }
    void reloadCollections() override { journal.add ("reload"); }
    bool repairUserCollections() override
    {
        journal.add ("user pass");
        // Written whether or not the pass then reports success, so a failing run leaves a changed
        // file for the backup to undo.
        db.getChildFile ("collections.wt").replaceWithText ("half repaired");
        return userPassOk;
    }
    bool repairSystemCollections() override
    {
        journal.add ("system pass");
        db.getChildFile ("collections.wt").replaceWithText ("half repaired");
        return systemPassOk;
    }
    RepairWithBackup::Steps backupSteps() override
    {
        // The server steps capture this, so they may be used only while the host lives. Both
        // report success; the tests make a run fail through a pass or through the backup folder
        // instead.
        RepairWithBackup::Steps s;
        s.stopServer = [this]
        {
            serverRunning = false;
            journal.add ("server stopped");
            return true;
        };
        s.startServer = [this]
        {
            serverRunning = true;
            journal.add ("server started");
            return true;
        };
        s.databaseFolder = db;
        s.backupParent = folder.getChildFile ("backups");
        s.version = "1.0.0";
        s.dispose = [] (const juce::File& f) { return f.deleteRecursively(); };
        return s;
    }
};

TEST (DatabaseRepair, WithBothPassesOffNothingIsBackedUpOrRepaired)
{
    FakeRepairHost host;
    juce::File backup;
    EXPECT_EQ (DatabaseRepair::run (host, false, false, backup), DatabaseRepair::Result::nothingToDo);
    // Syncing is paused and resumed and the collections are reloaded even when neither pass is on,
    // but no progress is shown and the server is not touched.
    EXPECT_EQ (host.journal.joinIntoString (","), "pause,reload,resume");
    EXPECT_EQ (backup, juce::File());
    EXPECT_FALSE (host.folder.getChildFile ("backups").exists());
}

TEST (DatabaseRepair, ASuccessfulRunKeepsAVerifiedBackupTakenWithTheServerStopped)
{
    FakeRepairHost host;
    juce::File backup;
    EXPECT_EQ (DatabaseRepair::run (host, true, true, backup), DatabaseRepair::Result::succeeded);
    // The server is down only while the backup is made and is up again before the first pass. The
    // fraction does not rise steadily: the user pass reports 0.8 and the system pass after it 0.6.
    EXPECT_EQ (host.journal.joinIntoString (","), "pause,0.2 Backing Up Existing Database...,server stopped,server started,0.4 Backup Saved,"
                                                  "0.8 Repairing User Collections...,user pass,0.6 Repairing System Collections...,system pass,"
                                                  "1.0 Finished Repairing System Collections!,reload,resume");
    ASSERT_TRUE (backup.isDirectory());
    // Both passes have overwritten the live file by now, so the old text proves that the copy was
    // made before them.
    EXPECT_EQ (backup.getChildFile ("collections.wt").loadFileAsString(), "before the repair");
    EXPECT_TRUE (DatabaseRepair::successText (backup.getFullPathName()).contains ("\n" + backup.getFullPathName() + "\n"));
}

TEST (DatabaseRepair, OnlyTheSystemPassStillMakesTheBackupAndSkipsTheUserPass)
{
    FakeRepairHost host;
    juce::File backup;
    EXPECT_EQ (DatabaseRepair::run (host, false, true, backup), DatabaseRepair::Result::succeeded);
    EXPECT_FALSE (host.journal.contains ("user pass"));
    EXPECT_TRUE (host.journal.contains ("system pass"));
    EXPECT_TRUE (backup.isDirectory());
}

TEST (DatabaseRepair, AFailingPassPutsTheBackupBackAfterTheServerHasStopped)
{
    FakeRepairHost host;
    host.systemPassOk = false;
    juce::File backup;
    RepairWithBackup::Outcome outcome {};
    // The two results answer different questions: the return value says that the repair failed,
    // the outcome that the backup was put back.
    EXPECT_EQ (DatabaseRepair::run (host, true, true, backup, &outcome), DatabaseRepair::Result::failed);
    EXPECT_EQ (outcome, RepairWithBackup::Outcome::restored);

    const auto journal = host.journal.joinIntoString (",");
    // Comparing the end of the journal fixes the order: the server stops, starts again, and the
    // error text comes last, so neither a reload nor a resume follows it.
    EXPECT_TRUE (journal.endsWith ("system pass,server stopped,server started,1.0 ERROR During Database Repair!")) << journal;
    // Each pass has written "half repaired" here, so this text can only have come from the backup.
    EXPECT_EQ (host.db.getChildFile ("collections.wt").loadFileAsString(), "before the repair");
    EXPECT_TRUE (host.serverRunning);
    EXPECT_TRUE (host.paused); // syncing stays paused after a failure
}

TEST (DatabaseRepair, ABackupThatCannotBeMadeStopsTheRunBeforeAnyPass)
{
    FakeRepairHost host;
    // A file where the backups' folder would go: no copy can be made.
    host.folder.getChildFile ("backups").replaceWithText ("in the way");
    juce::File backup;
    EXPECT_EQ (DatabaseRepair::run (host, true, true, backup), DatabaseRepair::Result::failed);
    EXPECT_FALSE (host.journal.contains ("user pass"));
    EXPECT_FALSE (host.journal.contains ("system pass"));
    // With no copy made, the backup stays an empty File, and the collections file keeps its text
    // because no pass got to write to it.
    EXPECT_EQ (backup, juce::File());
    EXPECT_EQ (host.db.getChildFile ("collections.wt").loadFileAsString(), "before the repair");
}
} // namespace
} // namespace orvanta::test
