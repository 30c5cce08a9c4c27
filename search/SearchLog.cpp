#include "search/SearchLog.h"

#include "core/ResourceUtilities.h"

juce::File SearchLog::getFile() { return ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("searches.log"); }

void SearchLog::write (const juce::File& file, const juce::String& text)
{
    juce::FileOutputStream out (file, 16384);
    if (! out.openedOk())
        return;

    out.writeText (text.replace ("\r\n", "\n").replace ("\n", "\r\n"), false, false, nullptr);
    out.flush();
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
