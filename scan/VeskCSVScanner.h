#pragma once

#include "core/CollectionInfo.h"
#include "core/VeskBroadcaster.h"

#include <juce_core/juce_core.h>

class VeskDatabase;

// Applies a table of metadata (a CSV file, one row per sound) to the sounds
// of the library on the thread "VeskCSVScanThread". Rows are matched by their
// "UUID" or "Path" cell; a row that matches nothing is imported from the file
// its path names when there is a target collection. Rows that cannot be
// applied are listed, with a reason, in the skipped-files log.
class VeskCSVScanner : public juce::Thread, public VeskBroadcaster
{
public:
    VeskCSVScanner();
    ~VeskCSVScanner() override;

    // Sets up the next run (thread not running).
    void prepareImport (VeskDatabase* store, const juce::File& file, const CollectionInfo& target);
    void addScanListener (VeskListener* listener) { VeskBroadcaster::listeners.push_back (listener); }

    void run() override;
    bool importFromCSV();

    void addSkippedRow (const juce::String& line) { skippedRows.add (line); }
    void writeSkippedRowsLog();
    int getRowsProcessed() const { return rowsProcessed; }

    // "[a, "b"]" gives a and " b"; commas inside double quotes do not split.
    static juce::StringArray parseCSVList (const juce::String& text);
    // "%Y-%m-%dT%H:%M:%S" (any zone suffix ignored) as milliseconds since
    // 1970, read as UTC; an empty text gives the current time.
    static juce::int64 parseCSVDate (const juce::String& text);

private:
    void sendStatus (const juce::String& message);

    int rowsProcessed = 0;
    VeskDatabase* database = nullptr;
    juce::File csvFile;
    CollectionInfo targetCollection;
    juce::StringArray skippedRows;
};
