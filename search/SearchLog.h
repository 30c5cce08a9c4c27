#pragma once

#include <juce_core/juce_core.h>

// The search log "searches.log" in the diagnostic-logs folder: every local
// search filter as one JSON line, then an empty line, a line of 20 hyphens
// and an empty line, all lines ended by CR LF. Emptied when the database
// object starts, so it holds the searches made since the program started.
//
// A search must not wait for a diagnostic file: append hands the record to
// a writer thread of its own, which writes the records in the order they
// were appended, each in one write (all that are waiting in one opening of
// the file).
class SearchLog
{
public:
    static juce::File getFile();

    // Queues one record. A file that cannot be opened is skipped silently.
    static void append (const juce::String& filterJson);

    // Removes the file, after the records queued before (later ones go to
    // a new file); returns once it is gone.
    static void deleteFile();

    // Returns once every record appended before the call is in the file.
    static void waitUntilWritten();

    // The bytes one record adds to the file.
    static std::string recordFor (const juce::String& filterJson);
};
