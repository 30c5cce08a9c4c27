#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>

// The one process-wide log of the application ("orvanta.log" in the
// diagnostic-logs folder). Every thread may log; each line is appended
// whole under one lock, so lines of different threads never interleave.
//
// Levels: -2 category lines, 0 errors, 1 warnings, 2 info, 3 debug; a line
// is produced when its level is at most the level in force. While level 4
// is in force every produced line also goes to the debugger output.
class VeskLogger
{
public:
    static VeskLogger& getInstance();

    void log (int level, const std::string& text, bool writeToFile);

    void logError (const juce::String& prefix, const juce::String& message);
    void logWarning (const juce::String& prefix, const juce::String& message);
    bool logWarning (bool condition, const juce::String& prefix, const juce::String& message);
    void logInfo (const juce::String& prefix, const juce::String& message);
    void logDebug (const juce::String& prefix, const juce::String& message, bool writeToFile = true);
    void logCategory (int category, const juce::String& message);
    void writeRaw (const juce::String& text);

    const juce::StringArray& getLevelNames() const { return levelNames; }
    juce::String getCategoryName (int category) const;
    void setLevel (int newLevel) { level.store (newLevel); }
    int getLevel() const { return level.load(); }
    juce::File getLogFile() const { return logFile; }

    // The tag that opens each line of a level (empty outside -2..4).
    static std::string getLevelTag (int level);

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

    juce::StringArray levelNames;
    juce::Array<std::string> categoryNames;
    std::atomic<int> level { 3 };
    juce::File logFile;
    std::mutex fileLock;

    JUCE_DECLARE_NON_COPYABLE (VeskLogger)
};
