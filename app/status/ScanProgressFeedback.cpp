/*
 * Carries scan reports to the host by wrapping each in a closure that runs later on the message
 * thread. progress, status and finished all go through post, which guards the call with a shared
 * flag, while shouldCancel answers at once from an atomic. finished leads to runFinish, which
 * clears the import's windows away before it searches for the new sounds.
 */
#include "app/status/ScanProgressFeedback.h"

const char* const ScanProgressFeedback::importLogTitle = "Import Log";

ScanProgressFeedback::ScanProgressFeedback (Host& hostToUse)
    : host (hostToUse)
{
}

ScanProgressFeedback::~ScanProgressFeedback() { *alive = false; }

void ScanProgressFeedback::post (std::function<void (Host&)> call)
{
    juce::MessageManager::callAsync (
        [token = alive, h = &host, call = std::move (call)]
        {
        // The token is shared and outlives the feedback, so it is read before the host or a
        // captured this is touched. That holds only if the feedback is destroyed on the message
        // thread.
        if (*token)
            call (*h);
    });
}

void ScanProgressFeedback::progress (int count)
{
    post (
        [count] (Host& h)
        {
        if (h.hasScanProgressDialog())
            h.setScanProgressCount (count);
    });
}

bool ScanProgressFeedback::shouldCancel() const { return cancelled.load(); }

void ScanProgressFeedback::status (const juce::String& title, const juce::String& message)
{
    post ([title, message] (Host& h) { h.showImportResult (title, message); });
}

void ScanProgressFeedback::finished (const juce::StringArray& skippedFiles, const juce::String& transactionId)
{
    post ([this, skippedFiles, transactionId] (Host&) { runFinish (skippedFiles, transactionId); });
}

void ScanProgressFeedback::runFinish (const juce::StringArray& skippedFiles, const juce::String& transactionId)
{
    if (host.hasScanProgressDialog())
        host.dismissScanProgressDialog();
    host.hideImportPanel();
    host.recountSounds();
    host.runSearch (importResultsQuery (host.getCurrentQuery(), transactionId));
    if (! skippedFiles.isEmpty())
        host.showImportLog();
    host.resumeCollectionSyncing();
}

SearchQuery ScanProgressFeedback::importResultsQuery (SearchQuery current, const juce::String& transactionId)
{
    if (transactionId.isNotEmpty())
    {
        // Without this, a second import would search with the filters of both transactions.
        current.removeFiltersOfKind (SearchFilter::transaction);
        current.filters.push_back (
            SearchFilter (SearchFilter::transaction, "maintenanceTransaction", juce::StringArray (transactionId), "localDatabaseSource", "Import"));
    }
    return current;
}

juce::String ScanProgressFeedback::watchedFolderStatusText (const juce::String& path)
{
    if (path.length() < 46)
        return "Scanning: " + path;

    juce::StringArray parts;
    parts.addTokens (path, "\\", {});
    juce::String tail;
    // Whole parts go in front, last one first, until the tail passes 44 characters: with parts of
    // 20, each adds 21, so 21 and 42 continue and 63 stops.
    for (int i = parts.size(); --i >= 0 && tail.length() <= 44;)
        tail = parts[i] + "\\" + tail;
    return "Scanning: .../" + tail;
}

juce::String ScanProgressFeedback::importLogMessage()
{
    return juce::String ("Some files were skipped or only partially imported due to invalid metadata or filetype. ")
           + "Click Show if you want to see the log of skipped files.";
}
