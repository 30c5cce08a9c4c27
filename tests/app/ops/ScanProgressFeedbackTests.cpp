// The scanners' reports as the main component turns them into dialogs and
// results: posted from the scanner's thread, run on the message thread.

#include "app/status/ScanProgressFeedback.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvanta::test
{
namespace
{
// Lists the calls in order, with their arguments where these matter, so a test can compare the
// whole sequence. It has no lock: the reports are made on another thread but reach the host only
// when the test pumps messages on its own.
struct RecordingHost : ScanProgressFeedback::Host
{
    bool dialog = false;
    juce::StringArray calls;
    // The feedback reads current as the query on show; searched keeps the last query it ran.
    SearchQuery current, searched;

    bool hasScanProgressDialog() override { return dialog; }
    void setScanProgressCount (int count) override { calls.add ("count " + juce::String (count)); }
    void dismissScanProgressDialog() override { calls.add ("dismiss"); }
    void hideImportPanel() override { calls.add ("hide panel"); }
    void recountSounds() override { calls.add ("recount"); }
    SearchQuery getCurrentQuery() override { return current; }
    void runSearch (const SearchQuery& query) override
    {
        searched = query;
        calls.add ("search");
    }
    void showImportLog() override { calls.add ("import log"); }
    void resumeCollectionSyncing() override { calls.add ("resume"); }
    void showImportResult (const juce::String& title, const juce::String& message) override { calls.add ("result " + title + ": " + message); }
};

// Joins before it returns, so the call has ended and only its posted part is outstanding. A
// feedback method that waited for the message thread would hang here, since that thread is blocked
// in the join.
void onOtherThread (std::function<void()> f) { std::thread (std::move (f)).join(); }

TEST (ScanProgressFeedback, AFinishedImportShowsExactlyItsSoundsAndOffersTheLogOfSkippedFiles)
{
    RecordingHost host;
    host.dialog = true;
    // The filter of an older import has to give way to the new one, while the collection filter
    // after it has to stay. The filters go from transaction "older" and collection "c1" to
    // collection "c1" and transaction "run42".
    host.current.filters.push_back (SearchFilter (SearchFilter::transaction, "maintenanceTransaction", { "older" }, "localDatabaseSource", "Import"));
    host.current.filters.push_back (SearchFilter (SearchFilter::collections, "userLib", { "c1" }, "allSources", "Coll"));
    ScanProgressFeedback feedback (host);

    onOtherThread ([&] { feedback.finished ({ "a.wav", "b.wav", "c.txt" }, "run42"); });
    // The resume is the last call of the sequence, so once it is there the calls before it are
    // too.
    ASSERT_TRUE (pumpUntil ([&] { return host.calls.contains ("resume"); }, 5000));

    EXPECT_EQ (host.calls.joinIntoString (","), "dismiss,hide panel,recount,search,import log,resume");
    // Fatal on a wrong size, because the filters are indexed below.
    ASSERT_EQ (host.searched.filters.size(), 2u);
    EXPECT_EQ (host.searched.filters[0].kind, SearchFilter::collections);
    const auto& import = host.searched.filters[1];
    EXPECT_EQ (import.kind, SearchFilter::transaction);
    EXPECT_EQ (import.field, "maintenanceTransaction");
    EXPECT_EQ (import.values, juce::StringArray ("run42"));
    EXPECT_EQ (import.sourceId, "localDatabaseSource");
    EXPECT_EQ (import.label, "Import");
}

TEST (ScanProgressFeedback, AFinishWithoutIdOrSkippedFilesRerunsTheSearchAndShowsNoDialog)
{
    RecordingHost host;
    host.current.filters.push_back (SearchFilter (SearchFilter::transaction, "maintenanceTransaction", { "older" }, "localDatabaseSource", "Import"));
    ScanProgressFeedback feedback (host);

    onOtherThread ([&] { feedback.finished ({}, {}); });
    ASSERT_TRUE (pumpUntil ([&] { return host.calls.contains ("resume"); }, 5000));
    EXPECT_EQ (host.calls.joinIntoString (","), "hide panel,recount,search,resume");
    ASSERT_EQ (host.searched.filters.size(), 1u);
    // An empty id leaves the query as it was: the older import's filter is neither removed nor
    // replaced by one with an empty value.
    EXPECT_EQ (host.searched.filters[0].values, juce::StringArray ("older"));
}

TEST (ScanProgressFeedback, ProgressReachesOnlyAnExistingDialogAndStatusBecomesTheImportNotice)
{
    RecordingHost host;
    ScanProgressFeedback feedback (host);
    onOtherThread ([&] { feedback.progress (7); });
    // The queue is run before the check, so an empty list means that the message was handled and
    // ignored, not that it was still waiting.
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_TRUE (host.calls.isEmpty());

    host.dialog = true;
    onOtherThread (
        [&]
        {
        feedback.progress (8);
        feedback.status ("Import Finished", "12 sounds");
    });
    // Both reports come from one thread, and they are expected to reach the host in the order they
    // were made.
    ASSERT_TRUE (pumpUntil ([&] { return host.calls.size() == 2; }, 5000));
    EXPECT_EQ (host.calls.joinIntoString (","), "count 8,result Import Finished: 12 sounds");
}

TEST (ScanProgressFeedback, CancellingAnswersTheScannerUntilTheDialogShowsAgain)
{
    RecordingHost host;
    ScanProgressFeedback feedback (host);
    // Starts as true, so the first expected false proves that the scanner's question was really
    // answered.
    bool answer = true;
    auto ask = [&]
    {
        // Asked from another thread, as a scanner would; the join makes the answer complete before
        // it is read.
        onOtherThread ([&] { answer = feedback.shouldCancel(); });
        return answer;
    };
    feedback.scanDialogShown();
    EXPECT_FALSE (ask());
    feedback.scanCancelledByUser();
    EXPECT_TRUE (ask());
    // A cancel stays in force until the dialog is shown again, which clears it so that the next
    // scan is not stopped at once.
    feedback.scanDialogShown();
    EXPECT_FALSE (ask());
}

TEST (ScanProgressFeedback, CallsPostedBeforeTheFeedbackWentDoNothing)
{
    RecordingHost host;
    host.dialog = true;
    {
        ScanProgressFeedback feedback (host);
        // The message is already posted when the block ends and destroys the feedback, and nothing
        // has pumped it yet. It must therefore notice that its feedback is gone instead of using
        // it.
        onOtherThread ([&] { feedback.finished ({ "a.wav" }, "x"); });
    }
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_TRUE (host.calls.isEmpty());
}

TEST (ScanProgressFeedback, LongWatchedPathsKeepTheirLastPartsBehindAnEllipsis)
{
    // This path has 16 characters and is shown whole, without an ellipsis or a closing backslash.
    EXPECT_EQ (ScanProgressFeedback::watchedFolderStatusText ("D:\\Sounds\\Forest"), "Scanning: D:\\Sounds\\Forest");

    const juce::String path = "D:\\Libraries\\Field Recordings\\Nature\\Forest\\Birds Morning 01.wav";
    ASSERT_GE (path.length(), 46);
    const auto text = ScanProgressFeedback::watchedFolderStatusText (path);
    EXPECT_TRUE (text.startsWith ("Scanning: .../"));
    EXPECT_TRUE (text.endsWith ("\\Forest\\Birds Morning 01.wav\\"));
    // Worked through for this 64-character path, each part counted with its backslash: the file
    // name gives 21, "Forest" makes 28, "Nature" 35 and "Field Recordings" 52, where adding stops.
    // The tail is 52 characters long, and 35 without its first part.
    const auto tail = text.fromFirstOccurrenceOf (".../", false, false);
    // Parts are added while the tail has at most 44 characters, so the tail
    // passes 44 by its last part only, and is a run of whole parts.
    EXPECT_GT (tail.length(), 44);
    // The closing backslash is not in the path itself, so it is dropped before the comparison.
    EXPECT_TRUE (path.endsWith (tail.dropLastCharacters (1)));
    const auto withoutFirst = tail.fromFirstOccurrenceOf ("\\", false, false);
    EXPECT_LE (withoutFirst.length(), 44);
}

TEST (ScanProgressFeedback, TheImportLogMessageIsOneParagraph)
{
    EXPECT_EQ (juce::String (ScanProgressFeedback::importLogTitle), "Import Log");
    EXPECT_EQ (ScanProgressFeedback::importLogMessage(),
               "Some files were skipped or only partially imported due to invalid metadata or filetype. Click Show if "
               "you want to see the log of skipped files.");
}
} // namespace
} // namespace orvanta::test
