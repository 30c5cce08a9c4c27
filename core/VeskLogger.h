#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <vector>
#include <string>

// The one process-wide log of the application ("orvanta.log" in the
// diagnostic-logs folder). Every thread may log; each line is appended
// whole under one lock, so lines of different threads never interleave.
// A line is produced when its level is at most the level in force.
class VeskLogger
{
public:
    // The level of a line, and the level in force. The numbers are those of
    // the option "DefaultLogLevel" and of the level-name list (position
    // minus 2). An options file may hold a level above `release`: then every
    // line is produced and none goes to the debugger.
    enum class Level : int
    {
        category = -2, // lines of the named categories
        fatal = -1, // nothing logs at it
        error = 0,
        warning = 1,
        info = 2,
        debug = 3,
        release = 4 // the most verbose: every produced line also goes to the debugger output
    };

    // The named categories whose lines the user switches on one by one. The
    // numbers are those of the "VeskLogCategory_<n>" options.
    enum class Category : int
    {
        general = 0,
        startup = 1,
        authentication = 2,
        database = 3,
        search = 4,
        spotting = 5,
        apiClient = 6,
        permissions = 7,
        collections = 8,
        analytics = 9
    };

    static VeskLogger& getInstance();

    void log (Level level, const std::string& text, bool writeToFile);

    void logError (const juce::String& prefix, const juce::String& message);
    void logWarning (const juce::String& prefix, const juce::String& message);
    bool logWarning (bool condition, const juce::String& prefix, const juce::String& message);
    void logInfo (const juce::String& prefix, const juce::String& message);
    void logDebug (const juce::String& prefix, const juce::String& message, bool writeToFile = true);
    void logCategory (Category category, const juce::String& message);
    // The same by number, as the options and the preferences page hold it.
    void logCategory (int categoryNumber, const juce::String& message) { logCategory (static_cast<Category> (categoryNumber), message); }
    void writeRaw (const juce::String& text);

    // Lines that a loop produces item by item, written as log() writes each
    // of them but with one append to the file for all (the file is opened and
    // flushed once): for bulk work whose every item is logged.
    struct Line
    {
        Level level;
        std::string text; // prefix, tab, message
    };
    void logLines (const std::vector<Line>& lines);

    const juce::StringArray& getLevelNames() const { return levelNames; }
    juce::String getCategoryName (Category category) const;
    void setLevel (Level newLevel) { level.store (newLevel); }
    // The same by number, as the option "DefaultLogLevel" holds it.
    void setLevel (int levelNumber) { setLevel (static_cast<Level> (levelNumber)); }
    Level getLevel() const { return level.load(); }
    juce::File getLogFile() const { return logFile; }

    // The tag that opens each line of a level (empty outside the named levels).
    static std::string getLevelTag (Level level);

    // Time and date texts of the log: "9:05:07" and "5 Jun 2026 9:05:07".
    static juce::String formatLineTime (const juce::Time& t);
    static juce::String formatHeaderDate (const juce::Time& t);

    // LF not preceded by CR becomes CR LF; CR LF and lone CR pass unchanged.
    static std::string toFileLineEndings (const std::string& text);

    // A log file larger than this is deleted when the logger starts.
    static constexpr juce::int64 maxLogFileSizeAtStart = 500000000;

    // Builds a logger writing to the given file (tests); the application
    // uses getInstance().
    explicit VeskLogger (const juce::File& fileToUse);

private:
    VeskLogger();
    void initialise (const juce::File& fileToUse);
    void append (const std::string& text);
    // The line as the file holds it (empty when the level is not in force);
    // also sends it to the debugger output at the release level.
    std::string formatLine (Level lvl, const std::string& text, bool writeToFile);

    juce::StringArray levelNames;
    juce::Array<std::string> categoryNames;
    std::atomic<Level> level { Level::debug };
    juce::File logFile;
    std::mutex fileLock;

    JUCE_DECLARE_NON_COPYABLE (VeskLogger)
};
