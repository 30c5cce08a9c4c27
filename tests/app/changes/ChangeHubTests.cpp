/*
 * Checks that announced changes reach the parts that depend on them: a batch, a folder scan, a
 * channel switch, an export destination or a path remap is reported, and dialogs, search, playback
 * or spotting must follow. Helper classes are tested alone and the wiring in the full component.
 * Synchronous change messages run their listeners before they return, so direct effects are
 * checked at once; what is shown, faded out or posted is awaited with pumpUntil.
 */
#include "../VeskComponentFixture.h"
#include "app/CommandIds.h"
#include "app/changes/BatchDialog.h"
#include "app/changes/ChangeNotices.h"
#include "app/changes/SelectionSnapshot.h"
#include "app/changes/WatchedScanDialogs.h"
#include "scan/PathRemapper.h"
#include "ui/look/ColouredLabel.h"
#include "search/SearchFakes.h"
#include "support/DisplayTest.h"

#include <thread>

using orvanta::test::pumpUntil;
using orvanta::test::VeskComponentTest;

namespace orvanta::test
{
TEST (SelectionSnapshot, KeepsTheSelectedSoundsWhenASearchReplacesTheResults)
{
    VeskSearchManager manager;
    auto* source = new ScriptedSource ("local");
    manager.addSource (source);

    SearchQuery first;
    first.groups.push_back ({});
    manager.search (first);
    manager.getNextBlock();
    source->answer (0, makeSounds ("first-", 0, 5));
    ASSERT_EQ (manager.getNumResults(), 5);

    // A range leaves out its end: { 1, 3 } is rows 1 and 2, { 4, 5 } is row 4, and { 7, 9 } is
    // rows 7 and 8. The list has rows 0 to 4, so 7 and 8 are dropped and three sounds remain.
    juce::SparseSet<int> selected;
    selected.addRange ({ 1, 3 });
    selected.addRange ({ 4, 5 });
    selected.addRange ({ 7, 9 }); // beyond the list
    const auto snapshot = SelectionSnapshot::take (selected, manager);

    // A background search replaces the live list while the batch would run.
    manager.search ({});
    manager.getNextBlock();
    source->answer (0, makeSounds ("second-", 0, 5));
    // Live row 1 now holds another sound, so a batch that looked its rows up again would work on
    // the wrong one.
    ASSERT_EQ (manager.getResult (1).getProperty (SoundFields::veskUUID).toString(), "second-1");

    EXPECT_EQ (uuidsOf (snapshot->sounds), juce::StringArray ({ "first-1", "first-2", "first-4" }));
    // Rows 1, 2 and 4 lay apart in the list, but their copies are packed, so the single range from
    // 0 up to 3 covers them. An empty copy gives no range at all.
    const auto rows = SelectionSnapshot::rowsOf (*snapshot);
    ASSERT_EQ (rows.size(), 1);
    EXPECT_EQ (rows[0], juce::Range<int> (0, 3)) << "the batch covers the copy, not the live rows";
    EXPECT_TRUE (SelectionSnapshot::rowsOf (ResultSoundList()).isEmpty());
}

TEST (ChangeNotices, RelinkCountsTakeTheirPluralAndDawsPickTheSpotTarget)
{
    // The sentence about failures appears only when there are some, and 0 takes the plural just as
    // 3 does.
    EXPECT_EQ (ChangeNotices::relinkMessage (1, 0), "Successfully relinked 1 file.");
    EXPECT_EQ (ChangeNotices::relinkMessage (3, 1), "Successfully relinked 3 files. Couldn't relink 1 file.");
    EXPECT_EQ (ChangeNotices::relinkMessage (0, 2), "Successfully relinked 0 files. Couldn't relink 2 files.");

    EXPECT_EQ (ChangeNotices::spotTargetFor ("Pro Tools"), 1);
    EXPECT_EQ (ChangeNotices::spotTargetFor ("Reaper"), 2);
    EXPECT_EQ (ChangeNotices::spotTargetFor ("Adobe Premiere"), 3);
    // 0 says that the name belongs to no workstation and the current target is to be kept. Names
    // must match in case too, so "pro tools" gives 0.
    for (auto* kept : { "Folder on Disk", "Drag & Drop", "pro tools", "" })
        EXPECT_EQ (ChangeNotices::spotTargetFor (kept), 0) << kept;
}

class BatchDialogTest : public DisplayTest
{
};

TEST_F (BatchDialogTest, CancelAsksTheBatchToStopAndTheDialogStaysUntilItHasStopped)
{
    int cancels = 0;
    BatchDialog dialog ([&] { ++cancels; });
    dialog.show();
    ASSERT_NE (dialog.getDialog(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return dialog.isShowing(); }, 2000));

    auto* cancel = dialog.getDialog()->getPrimaryButton();
    ASSERT_NE (cancel, nullptr);
    EXPECT_EQ (cancel->getButtonText(), "Cancel");
    // The click handler is called directly, so the cancel request has been counted when the call
    // returns.
    dialog.getDialog()->buttonClicked (cancel);
    EXPECT_EQ (cancels, 1);
    // Pumping gives a posted close the chance to run; without it the next check would pass even if
    // Cancel did close the dialog.
    pumpPostedMessages();
    EXPECT_TRUE (dialog.isShowing()) << "the batch has not stopped yet";

    dialog.dismiss();
    EXPECT_TRUE (pumpUntil ([&] { return ! dialog.isShowing(); }, 3000));

    // The next batch reuses the dialog.
    auto* first = dialog.getDialog();
    dialog.show();
    // The same pointer shows that the dismissed dialog was brought back and no second one was
    // made.
    EXPECT_EQ (dialog.getDialog(), first);
    EXPECT_TRUE (pumpUntil ([&] { return dialog.isShowing(); }, 2000));
    dialog.dismiss();
    // The dialog's window goes once its fade has ended.
    EXPECT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 3000));
}

TEST_F (VeskComponentTest, TheBatchDialogsCancelStopsTheRunningBatch)
{
    auto& database = component->getDatabase();
    EXPECT_FALSE (component->shouldCancelBatch());
    // Announces a batch without running one. The listeners are called inside this line, so the
    // dialog can be fetched right after it.
    database.getBatchStarted().sendSynchronousChangeMessage();
    auto* dialog = component->getBatchDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }, 2000));

    dialog->getDialog()->buttonClicked (dialog->getDialog()->getPrimaryButton());
    // Cancel only raises a request, which the batch has to ask for. The dialog stays until the
    // database announces that the batch was cancelled.
    EXPECT_TRUE (component->shouldCancelBatch()) << "the batch reads the request before its next sound";
    pumpPostedMessages();
    EXPECT_TRUE (dialog->isShowing());

    database.getBatchCancelled().sendSynchronousChangeMessage();
    EXPECT_TRUE (pumpUntil ([&] { return ! dialog->isShowing(); }, 3000));
}

TEST_F (VeskComponentTest, TheExportDestinationSetsTheSpotTargetOnlyForWorkstations)
{
    auto& spotting = component->getSpotting();
    // The steps depend on their order. Folder and drag and drop are no workstations, so they
    // expect the target left by the step before: 2 from Reaper, 3 from Premiere.
    const std::pair<juce::CommandID, int> steps[] = { { CommandIds::sendToReaper, 2 },
                                                      { CommandIds::sendToFolder, 2 },
                                                      { CommandIds::sendToPremiere, 3 },
                                                      { CommandIds::sendToDragAndDrop, 3 },
                                                      { CommandIds::sendToProTools, 1 } };
    for (auto [command, target] : steps)
    {
        ASSERT_TRUE (component->performCommand (command));
        EXPECT_TRUE (pumpUntil ([&] { return spotting.getTarget() == target; }, 2000)) << juce::String::toHexString (command);
    }
}

TEST_F (VeskComponentTest, TheBatchThreadsProgressShowsAsTheDialogsLoadingText)
{
    component->batchProgress (3);
    pumpPostedMessages();
    EXPECT_EQ (component->getBatchDialog(), nullptr) << "no batch, no dialog";

    component->getDatabase().getBatchStarted().sendSynchronousChangeMessage();
    auto* dialog = component->getBatchDialog();
    ASSERT_NE (dialog, nullptr);
    // The batch thread reports; the text changes on the message thread.
    std::thread batchThread ([this] { component->batchProgress (7); });
    // After join the report has certainly been made. The text can change only later, when this
    // thread, which is the message thread, handles what was posted.
    batchThread.join();
    ASSERT_TRUE (pumpUntil (
        [&]
        {
        // The loading label may not exist before its first text, so null counts as "not yet" and
        // the wait goes on.
        auto* label = dialog->getDialog()->getLoadingLabel();
        return label != nullptr && label->getText() == "7";
        },
        3000));
    // The count of sounds is shown as text alone; the dialog's progress value stays at 0.
    EXPECT_EQ (dialog->getDialog()->getProgress(), 0.0);

    // Once the batch has ended, late reports change nothing.
    component->getDatabase().getBatchFinished().sendSynchronousChangeMessage();
    component->batchProgress (9);
    pumpPostedMessages();
    // The dialog still exists after the batch, so its label can be read: it has the last report
    // made while the batch ran, 7, and not the later 9.
    EXPECT_EQ (dialog->getDialog()->getLoadingLabel()->getText(), "7");
}

class WatchedScanDialogsTest : public DisplayTest
{
};

TEST_F (WatchedScanDialogsTest, CancelAsksFirstAndOnlyCancelImportDropsTheScans)
{
    int cancels = 0;
    WatchedScanDialogs dialogs ([&] { ++cancels; });
    EXPECT_FALSE (dialogs.hasScanningDialog());
    dialogs.showStatus ("/library/Forest/Birds.wav"); // nothing to show it in yet

    dialogs.showScanning();
    auto* scanning = dialogs.getScanningDialog();
    ASSERT_NE (scanning, nullptr);
    EXPECT_EQ (scanning->getTitleLabel()->getText(), "Scanning watched folders");
    ASSERT_TRUE (pumpUntil ([&] { return scanning->isShowing(); }, 2000));
    dialogs.showStatus ("/library/Forest/Birds.wav");
    ASSERT_NE (scanning->getLoadingLabel(), nullptr);
    EXPECT_EQ (scanning->getLoadingLabel()->getText(), "Scanning: /library/Forest/Birds.wav");

    // "Cancel" only asks.
    scanning->buttonClicked (scanning->getPrimaryButton());
    auto* confirmation = dialogs.getCancelDialog();
    ASSERT_NE (confirmation, nullptr);
    EXPECT_EQ (confirmation->getTitleLabel()->getText(), "Cancel Watched Folder Import?");
    EXPECT_EQ (confirmation->getPrimaryButton()->getButtonText(), "Continue Importing");
    EXPECT_EQ (confirmation->getSecondaryButton()->getButtonText(), "Cancel Import");
    EXPECT_NE (confirmation->getPseudoModalPresenter(), nullptr) << "an overlay that clicks outside do not close";
    EXPECT_EQ (cancels, 0);

    // "Continue Importing" brings the scanning dialog back.
    confirmation->buttonClicked (confirmation->getPrimaryButton());
    EXPECT_TRUE (pumpUntil ([&] { return scanning->isShowing(); }, 3000));
    EXPECT_EQ (cancels, 0);

    // "Cancel Import" drops the scans and both dialogs go.
    scanning->buttonClicked (scanning->getPrimaryButton());
    // This uses the confirmation pointer from the first round, so the test relies on the dialog
    // being kept between rounds and not built anew.
    confirmation->buttonClicked (confirmation->getSecondaryButton());
    EXPECT_TRUE (pumpUntil ([&] { return cancels == 1; }, 2000));
    EXPECT_TRUE (pumpUntil ([&] { return ! scanning->isShowing() && ! confirmation->isShowing(); }, 3000));
    // Waiting for the last modal component to go keeps a fading dialog from reaching into the next
    // test.
    EXPECT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 3000));
}

TEST_F (VeskComponentTest, TheWatchersIdleMessageTakesItsDialogDownAndSearchesAgain)
{
    auto& watcher = component->getFolderWatcher();
    // Idle and no dialog yet: nothing happens.
    watcher.sendSynchronousChangeMessage();
    EXPECT_FALSE (component->getWatchedScanDialogs().hasScanningDialog());

    component->showWatchedFolderScanDialog();
    auto* scanning = component->getWatchedScanDialogs().getScanningDialog();
    ASSERT_NE (scanning, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return scanning->isShowing(); }, 2000));

    int searches = 0;
    struct Counter : VeskSearchListener
    {
        explicit Counter (int& n)
            : count (n)
        {
        }
        void searchStarted (const SearchQuery&) override { ++count; }
        int& count;
    } counter (searches);
    // The counter joins just before the message, so searches made earlier are not counted. It
    // lives on this function's stack and must be removed before the test returns.
    component->getSearchManager().addListener (&counter);
    watcher.sendSynchronousChangeMessage();
    EXPECT_GE (searches, 1) << "what the scans changed is searched again";
    component->getSearchManager().removeListener (&counter);
    EXPECT_TRUE (pumpUntil ([&] { return ! scanning->isShowing(); }, 3000));
}

TEST_F (VeskComponentTest, ChannelSwitchesReachThePlaybackTheWaveformAndTheClip)
{
    ASSERT_TRUE (loadTestTone (*component));
    ASSERT_TRUE (pumpUntil ([this] { return component->getChannelPicker().getNumButtons() == 2; }, 5000));
    auto& picker = component->getChannelPicker();
    // Left on, right off. The change message on the next line announces the switch, as the picker
    // would after a click.
    picker.setChannels ({ true, false }, { "L", "R" });
    picker.channelsChanged.sendSynchronousChangeMessage();
    EXPECT_EQ (component->getSelectedChannelCount(), 1);
    auto* clip = component->getSoundLoader().getCurrentClip();
    ASSERT_NE (clip, nullptr);
    // The clip gets one flag for each channel in the picker's order, while the selected count
    // above covers just the channels switched on.
    EXPECT_EQ (clip->getChannelEnableds(), juce::Array<bool> ({ true, false }));
}

TEST_F (VeskComponentTest, TheRemappersReportReloadsTheSelectedRowWhenItsPathMoved)
{
    Options::setBool ("AutoplayEnabled", false);
    component->showSplash();
    services->report (ShellServices::signedInOffline);
    ASSERT_TRUE (pumpUntil ([this] { return component->isMainWindowInitialised(); }, 60000)) << "start-up never ended";

    // One imported sound, selected and loaded.
    auto& database = component->getDatabase();
    const auto folder = makeTempFolder ("remapped");
    const auto file = folder.getChildFile ("Creek.wav");
    {
        juce::WavAudioFormat wav;
        // The writer takes over the stream, and both go at the end of this block. The file is
        // therefore complete and closed before the import scans its folder.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        juce::AudioBuffer<float> buffer (1, 4800);
        buffer.clear();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    const auto target = database.createNewUserCollection ("Creeks", database.getRootCollection(), {});
    component->importFilesToCollection (target, { folder.getFullPathName() });
    auto& manager = component->getSearchManager();
    // The folder holds one file and an import narrows the results to its own sounds, so exactly
    // one row is awaited.
    ASSERT_TRUE (pumpUntil ([&] { return manager.getNumResults() == 1; }, 60000));
    auto& table = component->getResultsPanel().getTable();
    table.selectRow (0);
    auto& loader = component->getSoundLoader();
    ASSERT_TRUE (pumpUntil ([&] { return loader.getCurrentFilePath() == file.getFullPathName(); }, 10000));

    // The loaded copy still has the old place; the row has the remapped one.
    auto stale = loader.getCurrentSound();
    stale.setProperty ("filePath", "/gone/Creek.wav");
    loader.loadFile (stale, true);
    ASSERT_TRUE (pumpUntil ([&] { return loader.getCurrentFilePath() == "/gone/Creek.wav"; }, 10000));
    // The stale load has to be over before the report is sent, or it could still finish afterwards
    // and replace the reloaded file. The row counts as needing a load because its path and the
    // loader's differ.
    ASSERT_TRUE (pumpUntil ([this] { return component->getResultsPanel().selectedRowNeedsLoading(); }, 10000)) << "the stale load never ended";

    auto* remapper = Remapper::getInstance();
    ASSERT_NE (remapper, nullptr);
    // Sends the remapper's report without a remap. The selected row already has the right path, so
    // the component has to notice that the loaded path differs and load the row again.
    remapper->getUpdater().changeBroadcaster.sendSynchronousChangeMessage();
    EXPECT_TRUE (pumpUntil ([&] { return loader.getCurrentFilePath() == file.getFullPathName(); }, 10000)) << loader.getCurrentFilePath();
    EXPECT_FALSE (component->getResultsPanel().selectedRowNeedsLoading());
}
} // namespace orvanta::test
