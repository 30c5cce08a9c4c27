#pragma once

#include <juce_core/juce_core.h>

// The search log "searches.log" in the diagnostic-logs folder: every local
// search filter as one JSON line, then an empty line, a line of 20 hyphens
// and an empty line, all lines ended by CR LF. Emptied when the database
// object starts, so it holds the searches made since the program started.
class SearchLog
{
public:
    static juce::File getFile();

    // Appends one record. A file that cannot be opened is skipped silently.
    static void append (const juce::String& filterJson);

    static void deleteFile();

private:
    static void write (const juce::File& file, const juce::String& text);
};
