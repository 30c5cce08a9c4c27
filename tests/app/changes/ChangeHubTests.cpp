#include "../VeskComponentFixture.h"
#include "app/CommandIds.h"
#include "app/changes/BatchDialog.h"
#include "app/changes/ChangeNotices.h"
#include "app/changes/SelectionSnapshot.h"
#include "search/SearchFakes.h"
#include "support/DisplayTest.h"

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

    juce::SparseSet<int> selected;
    selected.addRange ({ 1, 3 });
    selected.addRange ({ 4, 5 });
    selected.addRange ({ 7, 9 }); // beyond the list
    const auto snapshot = SelectionSnapshot::take (selected, manager);

    // A background search replaces the live list while the batch would run.
    manager.search ({});
    manager.getNextBlock();
    source->answer (0, makeSounds ("second-", 0, 5));
    ASSERT_EQ (manager.getResult (1).getProperty (SoundFields::veskUUID).toString(), "second-1");

    EXPECT_EQ (uuidsOf (snapshot->sounds), juce::StringArray ({ "first-1", "first-2", "first-4" }));
    const auto rows = SelectionSnapshot::rowsOf (*snapshot);
    ASSERT_EQ (rows.size(), 1);
    EXPECT_EQ (rows[0], juce::Range<int> (0, 3)) << "the batch covers the copy, not the live rows";
    EXPECT_TRUE (SelectionSnapshot::rowsOf (ResultSoundList()).isEmpty());
}

TEST (ChangeNotices, RelinkCountsTakeTheirPluralAndDawsPickTheSpotTarget)
{
    EXPECT_EQ (ChangeNotices::relinkMessage (1, 0), "Successfully relinked 1 file.");
    EXPECT_EQ (ChangeNotices::relinkMessage (3, 1), "Successfully relinked 3 files. Couldn't relink 1 file.");
    EXPECT_EQ (ChangeNotices::relinkMessage (0, 2), "Successfully relinked 0 files. Couldn't relink 2 files.");

    EXPECT_EQ (ChangeNotices::spotTargetFor ("Pro Tools"), 1);
    EXPECT_EQ (ChangeNotices::spotTargetFor ("Reaper"), 2);
    EXPECT_EQ (ChangeNotices::spotTargetFor ("Adobe Premiere"), 3);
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
    dialog.getDialog()->buttonClicked (cancel);
    EXPECT_EQ (cancels, 1);
    pumpPostedMessages();
    EXPECT_TRUE (dialog.isShowing()) << "the batch has not stopped yet";

    dialog.dismiss();
    EXPECT_TRUE (pumpUntil ([&] { return ! dialog.isShowing(); }, 3000));

    // The next batch reuses the dialog.
    auto* first = dialog.getDialog();
    dialog.show();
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
    database.getBatchStarted().sendSynchronousChangeMessage();
    auto* dialog = component->getBatchDialog();
    ASSERT_NE (dialog, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return dialog->isShowing(); }, 2000));

    dialog->getDialog()->buttonClicked (dialog->getDialog()->getPrimaryButton());
    EXPECT_TRUE (component->shouldCancelBatch()) << "the batch reads the request before its next sound";
    pumpPostedMessages();
    EXPECT_TRUE (dialog->isShowing());

    database.getBatchCancelled().sendSynchronousChangeMessage();
    EXPECT_TRUE (pumpUntil ([&] { return ! dialog->isShowing(); }, 3000));
}

TEST_F (VeskComponentTest, TheExportDestinationSetsTheSpotTargetOnlyForWorkstations)
{
    auto& spotting = component->getSpotting();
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
} // namespace orvanta::test
