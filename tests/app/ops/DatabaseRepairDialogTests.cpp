// The repair dialog's three states and where its parts sit.

#include "app/ops/DatabaseRepair.h"
#include "app/ops/DatabaseRepairDialog.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
namespace
{
// Holds the visibility of all three buttons, so one comparison proves both that the right one
// shows and that the other two are hidden.
struct Shown
{
    bool start, finished, shutdown;
    bool operator== (const Shown& o) const { return start == o.start && finished == o.finished && shutdown == o.shutdown; }
};

Shown shownButtons (DatabaseRepairDialog& d)
{
    return { d.getStartButton().isVisible(), d.getFinishedButton().isVisible(), d.getShutdownButton().isVisible() };
}

TEST (DatabaseRepairDialog, ItStartsReadyWithBothPassesOnAndTheWarning)
{
    DatabaseRepairDialog dialog;
    EXPECT_TRUE (dialog.repairsUserCollections());
    EXPECT_TRUE (dialog.repairsSystemCollections());
    // The inner parentheses keep the commas in the braces from splitting the macro's argument.
    EXPECT_TRUE (shownButtons (dialog) == (Shown { true, false, false }));
    EXPECT_TRUE (dialog.getMessageLabel().getText().startsWith ("Warning!  The Repair Database operation"));
    EXPECT_EQ (juce::StringArray::fromLines (dialog.getMessageLabel().getText()).size(), 3);
    // Three buttons, two toggles and the message label.
    EXPECT_EQ (dialog.getChildren().size(), 6);
    EXPECT_TRUE (dialog.backupPath.isEmpty());
}

TEST (DatabaseRepairDialog, EachStateShowsItsOneButtonInTheSharedPlace)
{
    DatabaseRepairDialog dialog;
    dialog.setSize (360, 260);
    // At 360 by 260 the button ends 20 pixels from the right edge (260 + 80 = 340) and 10 from the
    // bottom (230 + 20 = 250). The toggle below spans the full width and ends at 210, 20 pixels
    // above the button.
    EXPECT_EQ (dialog.getStartButton().getBounds(), juce::Rectangle<int> (260, 230, 80, 20));
    EXPECT_EQ (dialog.getShutdownButton().getBounds(), dialog.getStartButton().getBounds());
    EXPECT_EQ (dialog.getSystemCollectionsToggle().getBounds(), juce::Rectangle<int> (0, 190, 360, 20));

    // The path has to be set before showSuccess, which is expected to put it on a line of its own
    // in the message.
    dialog.backupPath = "/home/u/Orvanta/data_1_x/db";
    dialog.showSuccess();
    EXPECT_TRUE (shownButtons (dialog) == (Shown { false, true, false }));
    EXPECT_TRUE (dialog.getMessageLabel().getText().contains ("\n/home/u/Orvanta/data_1_x/db\n"));

    // Going straight from success to failure also proves that the earlier state's button is hidden
    // again.
    dialog.showFailure();
    EXPECT_TRUE (shownButtons (dialog) == (Shown { false, false, true }));
    EXPECT_EQ (dialog.getMessageLabel().getText(), DatabaseRepair::errorText());
}

TEST (DatabaseRepairDialog, EachButtonRunsItsOwnCallback)
{
    DatabaseRepairDialog dialog;
    juce::StringArray calls;
    dialog.onStartRepair = [&] { calls.add ("start"); };
    dialog.onFinished = [&] { calls.add ("finished"); };
    dialog.onShutdown = [&] { calls.add ("shutdown"); };
    dialog.buttonClicked (&dialog.getStartButton());
    dialog.buttonClicked (&dialog.getFinishedButton());
    dialog.buttonClicked (&dialog.getShutdownButton());
    // A toggle reaches the same handler but must run none of the callbacks, so the list stays at
    // three entries.
    dialog.buttonClicked (&dialog.getMyCollectionsToggle());
    EXPECT_EQ (calls.joinIntoString (","), "start,finished,shutdown");
}
} // namespace
} // namespace orvanta::test
