#pragma once

#include "search/SearchQuery.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

// The main component's side of the scanners' reports: the progress count,
// the user's cancel mark, the status notice and the finish of an import.
// The scanners call progress, shouldCancel, status and finished on their
// own threads; everything that touches the window is posted to the message
// thread and reaches the host there, with copies of the arguments. The
// cancel mark is set on the message thread and read on the scanner's.
class ScanProgressFeedback
{
public:
    // What the feedback needs of the main component (message thread).
    class Host
    {
    public:
        virtual ~Host() = default;
        // Whether the "Scanning sounds" dialog was ever made.
        virtual bool hasScanProgressDialog() = 0;
        virtual void setScanProgressCount (int count) = 0;
        virtual void dismissScanProgressDialog() = 0;
        virtual void hideImportPanel() = 0;
        virtual void recountSounds() = 0;
        virtual SearchQuery getCurrentQuery() = 0;
        virtual void runSearch (const SearchQuery& query) = 0;
        virtual void showImportLog() = 0;
        virtual void resumeCollectionSyncing() = 0;
        virtual void showImportResult (const juce::String& title, const juce::String& message) = 0;
    };

    explicit ScanProgressFeedback (Host& hostToUse);
    ~ScanProgressFeedback();

    // Scanner threads.
    void progress (int count);
    bool shouldCancel() const;
    void status (const juce::String& title, const juce::String& message);
    void finished (const juce::StringArray& skippedFiles, const juce::String& transactionId);

    // Message thread: the dialog was shown (clears the mark) or its
    // "Cancel" or close button was clicked (sets it).
    void scanDialogShown() { cancelled = false; }
    void scanCancelledByUser() { cancelled = true; }

    // The query the results run after an import: without a transaction id
    // the current query as it is; otherwise its transaction filters give
    // way to one "Import" filter on that transaction.
    static SearchQuery importResultsQuery (SearchQuery current, const juce::String& transactionId);

    // The loading text of the watched-folder dialog for the path being
    // scanned, shortened from the front when long.
    static juce::String watchedFolderStatusText (const juce::String& path);

    // The "Import Log" texts.
    static const char* const importLogTitle;
    static juce::String importLogMessage();

private:
    void post (std::function<void (Host&)> call);
    void runFinish (const juce::StringArray& skippedFiles, const juce::String& transactionId);

    Host& host;
    std::atomic<bool> cancelled { false };
    // Cleared when the feedback goes, so that late posted calls do nothing.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
