#include "search/SearchLog.h"

#include "core/ResourceUtilities.h"

juce::File SearchLog::getFile() { return ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("searches.log"); }

void SearchLog::write (const juce::File& file, const juce::String& text)
{
    // Closing the stream hands the text to the file. No flush before it: a
    // flush also waits for the disk (fsync), four times for every search,
    // on the message thread, for a diagnostic file.
    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return;

    out.writeText (text.replace ("\r\n", "\n").replace ("\n", "\r\n"), false, false, nullptr);
}

void SearchLog::append (const juce::String& filterJson)
{
    const auto file = getFile();
    write (file, filterJson);
    write (file, "\n\n");
    write (file, "--------------------");
    write (file, "\n\n");
}

void SearchLog::deleteFile() { getFile().deleteFile(); }
