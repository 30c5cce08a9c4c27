// The decisions of the operations on the selected sounds: the confirmation
// before metadata is written into files, which import a file list starts,
// and the files the choosers propose.

#include "app/ops/SelectedSoundOperations.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace orvanta::test
{
namespace
{
using namespace SelectedSoundOperations;

// Begins with a line break and has a blank before the question mark, which the plain warning does
// not have. The messages are compared exactly, so both spellings matter.
const juce::String secondLine = "\nWriting files cannot be undone. Are you sure you want to do this ?";

TEST (SelectedSoundOperations, TheWriteConfirmationNamesTheReadOnlyFilesAndWhatProceedingWrites)
{
    struct Case
    {
        // The number of read-only files is the difference of the two: 3 existing and 1 writable
        // give 2 read-only files and 1 to update.
        int existing, writable;
        juce::String message;
        // The two flags vary separately. With no files on disk the write starts without an offer
        // to cancel; with 3 existing and none writable there is nothing to write, so both are
        // false.
        bool cancel, starts;
    };
    const Case cases[] = {
        // Only cloud sounds selected: nothing on disk, the plain warning.
        { 0, 0, "Writing files cannot be undone. Are you sure you want to do this?", false, true },
        { 3, 3, "Writing files cannot be undone. Are you sure you want to do this?", true, true },
        { 3, 0, "All selected files are read-only." + secondLine, false, false },
        { 3, 1, "2 selected files are read-only. Proceeding will update 1" + secondLine, true, true },
        // One read-only file: two blanks before "Proceeding".
        { 3, 2, "1 selected file is read-only.  Proceeding will update 2" + secondLine, true, true },
    };
    for (const auto& c : cases)
    {
        const auto confirmation = confirmWrite ({ c.existing, c.writable });
        EXPECT_EQ (confirmation.message, c.message) << c.existing << "/" << c.writable;
        EXPECT_EQ (confirmation.offersCancel, c.cancel) << c.existing << "/" << c.writable;
        EXPECT_EQ (confirmation.confirmStartsWrite, c.starts) << c.existing << "/" << c.writable;
    }
}

TEST (SelectedSoundOperations, OnlyExistingFilesCountAndReadOnlyOnesAreNotWritable)
{
    const auto folder = makeTempFolder ("selectedops");
    const auto writable = folder.getChildFile ("a.wav"), readOnly = folder.getChildFile ("b.wav");
    ASSERT_TRUE (writable.replaceWithText ("x"));
    ASSERT_TRUE (readOnly.replaceWithText ("x"));
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0444), 0);
    // A superuser can write to the file despite mode 0444, and the writable count below would then
    // be 2 instead of 1.
    if (readOnly.hasWriteAccess())
        GTEST_SKIP() << "running with rights that ignore file modes";

    // Of the five paths only the two written files count: the missing file, the folder itself and
    // the empty path are left out, although the folder exists.
    const auto counts = countFiles (
        { writable.getFullPathName(), readOnly.getFullPathName(), folder.getChildFile ("gone.wav").getFullPathName(), folder.getFullPathName(), "" });
    EXPECT_EQ (counts.existing, 2);
    EXPECT_EQ (counts.writable, 1);
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0644);
}

TEST (SelectedSoundOperations, OneCsvFileInAnyCaseIsACsvImport)
{
    EXPECT_TRUE (isCsvImport ({ "/sounds/list.csv" }));
    EXPECT_TRUE (isCsvImport ({ "/sounds/LIST.CSV" }));
    EXPECT_TRUE (isCsvImport ({ "/sounds/list.Csv" }));
    EXPECT_FALSE (isCsvImport ({ "/sounds/list.csv", "/sounds/other.csv" }));
    EXPECT_FALSE (isCsvImport ({ "/sounds/list.wav" }));
    // Only the extension of the path's last part decides: a folder ending in .csv does not count,
    // nor does a file named "csv" without a dot.
    EXPECT_FALSE (isCsvImport ({ "/sounds.csv/list" }));
    EXPECT_FALSE (isCsvImport ({ "/sounds/csv" }));
    EXPECT_FALSE (isCsvImport ({}));
}

TEST (SelectedSoundOperations, TheCsvExportNeverProposesAnExistingFile)
{
    const auto folder = makeTempFolder ("csvexport");
    const auto first = proposedCsvExportFile (folder);
    EXPECT_EQ (first.getFileName(), "OrvantaLocalExport.csv");
    // Asking for a proposal does not create the file, so the test takes the name itself to force a
    // different second one.
    ASSERT_TRUE (first.replaceWithText ("taken"));
    const auto second = proposedCsvExportFile (folder);
    // The name only has to be free and keep its beginning and extension; what goes between them is
    // left open.
    EXPECT_FALSE (second.exists());
    EXPECT_TRUE (second.getFileName().startsWith ("OrvantaLocalExport"));
    EXPECT_TRUE (second.getFileName().endsWith (".csv"));
}

TEST (SelectedSoundOperations, RelinkSearchesTheFolderThatHoldsTheChosenFile)
{
    // The folder follows from the path alone, so neither the file nor the folder has to exist for
    // this check.
    EXPECT_EQ (relinkSearchFolder (juce::File ("/sounds/moved/a.wav")), juce::File ("/sounds/moved"));
}
} // namespace
} // namespace orvanta::test
