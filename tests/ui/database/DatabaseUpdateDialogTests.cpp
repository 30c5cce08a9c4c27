// The dialog that a schema update keeps up to date.

#include "ui/LookTestHelpers.h"
#include "ui/TestMainWindow.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include "ui/database/DatabaseUpdateDialog.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/MessageDialog.h"

#include <gtest/gtest.h>

namespace
{
// The dialog is a window of its own above the application's main window.
class DatabaseUpdateDialogTest : public orvanta::test::DisplayTest
{
protected:
    looktest::DefaultLookAndFeel scoped;
    looktest::TestMainWindow window;
};
} // namespace

TEST_F (DatabaseUpdateDialogTest, ShowsTheUpdateAndItsPositionThenGoes)
{
    DatabaseUpdateDialog view;
    EXPECT_EQ (view.getDialog(), nullptr) << "nothing is made before the update begins";
    // Progress and dismissal may arrive before the dialog exists and must then do nothing.
    view.refreshProgress (0.5, "1 of 2");
    view.dismissProgress();

    view.showProgress();
    auto* dialog = view.getDialog();
    ASSERT_NE (dialog, nullptr);
    // Lets posted messages run first, since showing the window may depend on them.
    orvanta::test::pumpPostedMessages();
    EXPECT_TRUE (dialog->isShowing());
    EXPECT_EQ (dialog->getTopLevelComponent()->getWidth(), DatabaseUpdateDialog::width);
    EXPECT_EQ (dialog->getTopLevelComponent()->getHeight(), DatabaseUpdateDialog::height);
    ASSERT_NE (dialog->getTitleLabel(), nullptr);
    EXPECT_EQ (dialog->getTitleLabel()->getText(), "Optimizing Databases");
    ASSERT_NE (dialog->getContent(), nullptr);
    EXPECT_TRUE (dynamic_cast<ColouredLabel*> (dialog->getContent())->getText().startsWith ("Optimizing databases for new version."));

    view.refreshProgress (6.0 / 7.0, "2 of 2");
    // The position is a fraction of the whole update, from 0 to 1, and is compared as float to
    // ignore the rounding of the double.
    EXPECT_FLOAT_EQ ((float) dialog->getProgress(), 6.0f / 7.0f);
    ASSERT_NE (dialog->getDetailLabel(), nullptr);
    EXPECT_EQ (dialog->getDetailLabel()->getText(), "2 of 2");

    view.dismissProgress();
    // Closing may take a while, so the test waits up to 5 seconds. The dialog is still read after
    // the dismissal, which relies on the view keeping the object alive until then.
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return ! dialog->isShowing(); }, 5000));
}
