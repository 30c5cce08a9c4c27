/*
 * Formats log lines and appends them to one text file, with a copy to the debugger output in some
 * cases. The level helpers join prefix and message with a tab and go through log, which gets the
 * finished line from formatLine, converts its line ends and hands it to append. formatLine decides
 * by level whether there is a line, and an empty result means there is none. The start-up header
 * and writeRaw skip that test. Lines may come from several threads: the level is atomic, and
 * append holds fileLock while it writes.
 */
#include "core/VeskLogger.h"

#include "core/Options.h"
#include "core/ResourceUtilities.h"

#include <juce_events/juce_events.h>

namespace
{
juce::String applicationVersionText()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();
    return {};
}

const char* const monthAbbreviations[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
} // namespace

VeskLogger& VeskLogger::getInstance()
{
    // Lives until the process exits: threads may still log during shutdown.
    static VeskLogger* instance = new VeskLogger();
    return *instance;
}

VeskLogger::VeskLogger() { initialise (ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("orvanta.log")); }

VeskLogger::VeskLogger (const juce::File& fileToUse) { initialise (fileToUse); }

void VeskLogger::initialise (const juce::File& fileToUse)
{
    // A name's position is its level plus 2, so "Debug" at position 4 stands for Level::info and
    // "Verbose" at 5 for Level::debug.
    levelNames = { "Category", "Fatal", "Errors Only", "Warnings", "Debug", "Verbose", "Release" };
    // The order must follow the numbers of Category, because getCategoryName uses them as
    // positions.
    for (auto* name : { "General", "Startup", "Authentication", "Database", "Search", "Spotting", "ApiClient", "Permissions", "Collections", "Analytics" })
        categoryNames.add (name);

    setLevel (Options::getDefaultLogLevel());
    logFile = fileToUse;

    // The size is checked only here, so the file can grow past the limit during a run. A file that
    // does not exist yet has size 0 and passes.
    if (logFile.getSize() > maxLogFileSizeAtStart)
        logFile.deleteFile(); // a failed deletion leaves it; the run is appended

    // The header goes straight to append, so it is written whatever the level, and it must bring
    // its own CR LF.
    const auto now = juce::Time::getCurrentTime();
    append ("\r\n");
    append (("/////////" + formatHeaderDate (now) + "/////////\r\n").toStdString());
    append (("Orvanta Version: " + applicationVersionText() + "\r\n").toStdString());
    append (("OS info: " + juce::SystemStats::getOperatingSystemName() + "\r\n").toStdString());
}

std::string VeskLogger::getLevelTag (Level lvl)
{
    // formatLine later reads the tag as UTF-8, so a changed tag must remain valid UTF-8.
    switch (lvl)
    {
        case Level::category:
            return "\xE2\x84\xB9\xEF\xB8\x8F";
        case Level::fatal:
            return "\xF0\x9F\x92\x80";
        case Level::error:
            return "\xF0\x9F\x93\x95";
        case Level::warning:
            return "\xF0\x9F\x93\x92";
        case Level::info:
            return "\xF0\x9F\x93\x97";
        case Level::debug:
            return "\xF0\x9F\x93\x98";
        case Level::release:
            return "\xF0\x9F\x93\xA2";
    }
    return {}; // a level in force beyond the named ones, from an options file
}

juce::String VeskLogger::formatLineTime (const juce::Time& t)
{
    return juce::String (t.getHours()) + ":" + juce::String (t.getMinutes()).paddedLeft ('0', 2) + ":" + juce::String (t.getSeconds()).paddedLeft ('0', 2);
}

juce::String VeskLogger::formatHeaderDate (const juce::Time& t)
{
    // getMonth counts from 0, so June is 5 and picks "Jun".
    return juce::String (t.getDayOfMonth()) + " " + monthAbbreviations[juce::jlimit (0, 11, t.getMonth())] + " " + juce::String (t.getYear()) + " "
           + formatLineTime (t);
}

std::string VeskLogger::toFileLineEndings (const std::string& text)
{
    std::string out;
    out.reserve (text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // The look back is into the input, not the output: "a\nb\r\n" becomes "a\r\nb\r\n", and
        // converting that again changes nothing.
        if (c == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += c;
    }
    return out;
}

juce::String VeskLogger::getCategoryName (Category category) const
{
    const auto index = static_cast<int> (category);
    // The number may be a plain int cast by the other logCategory overload, so it can lie outside
    // the list.
    if (index < 0 || index >= categoryNames.size())
        return {};
    return juce::String::fromUTF8 (categoryNames.getReference (index).c_str());
}

std::string VeskLogger::formatLine (Level lvl, const std::string& text, bool writeToFile)
{
    // Read once, so that both tests below see the same level even if another thread changes it
    // meanwhile. With warning (1) in force, an error (0) passes and an info line (2) gives an
    // empty text.
    const auto inForce = level.load();
    if (lvl > inForce)
        return {};

    std::string line = getLevelTag (lvl);
    line += ' ';
    line += formatLineTime (juce::Time::getCurrentTime()).toStdString();
    line += ": ";
    line += text;
    // Marks a line that is kept out of the file; it can show up in the debugger output alone.
    if (! writeToFile)
        line += " \xE2\x8F\x8F\xEF\xB8\x8F";

    if (inForce == Level::release)
        juce::Logger::outputDebugString (juce::String::fromUTF8 (line.data(), (int) line.size()));
    return line;
}

void VeskLogger::log (Level lvl, const std::string& text, bool writeToFile)
{
    const auto line = formatLine (lvl, text, writeToFile);
    if (writeToFile && ! line.empty())
        append (toFileLineEndings (line + "\n"));
}

void VeskLogger::logLines (const std::vector<Line>& lines)
{
    // Collecting the lines first means that one append writes them all, and no line of another
    // thread can fall between them. Lines that the level rejects are left out.
    std::string block;
    for (const auto& l : lines)
        if (const auto line = formatLine (l.level, l.text, true); ! line.empty())
            block += toFileLineEndings (line + "\n");
    if (! block.empty())
        append (block);
}

void VeskLogger::logError (const juce::String& prefix, const juce::String& message) { log (Level::error, (prefix + "\t" + message).toStdString(), true); }

void VeskLogger::logWarning (const juce::String& prefix, const juce::String& message) { log (Level::warning, (prefix + "\t" + message).toStdString(), true); }

bool VeskLogger::logWarning (bool condition, const juce::String& prefix, const juce::String& message)
{
    if (condition)
        logWarning (prefix, message);
    // Handing the condition back lets a caller log and branch in a single if.
    return condition;
}

void VeskLogger::logInfo (const juce::String& prefix, const juce::String& message) { log (Level::info, (prefix + "\t" + message).toStdString(), true); }

void VeskLogger::logDebug (const juce::String& prefix, const juce::String& message, bool writeToFile)
{
    log (Level::debug, (prefix + "\t" + message).toStdString(), writeToFile);
}

void VeskLogger::logCategory (Category category, const juce::String& message)
{
    // The category's own switch comes first. The level test in log then passes whenever the level
    // in force is -2 or higher, as category is the lowest named level.
    if (! Options::isLogCategoryEnabled (static_cast<int> (category)))
        return;

    log (Level::category, (getCategoryName (category) + ":\t" + message).toStdString(), true);
}

void VeskLogger::writeRaw (const juce::String& text)
{
    // Unlike the lines from formatLine, raw text reaches the debugger at every level and carries
    // no tag or time.
    juce::Logger::outputDebugString (text);
    append (toFileLineEndings (text.toStdString() + "\n"));
}

void VeskLogger::append (const std::string& text)
{
    // Held from opening to flushing, so a text lands in one piece. The mutex is not recursive:
    // nothing called below may log through this logger.
    std::lock_guard<std::mutex> guard (fileLock);

    // The stream starts at the end of an existing file, so opening it anew for each text appends
    // rather than overwrites.
    juce::FileOutputStream out (logFile, 16384);
    if (! out.openedOk())
        return; // the text is dropped: logging never fails its caller

    out.write (text.data(), text.size());
    out.flush();
}
