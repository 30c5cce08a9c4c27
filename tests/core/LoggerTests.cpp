/*
 * Checks the log file's exact bytes, the level and category gates, and edge cases such as
 * oversized files, many threads and a folder that cannot be written. Tests build a VeskLogger on a
 * path of their own and read the file back while the logger is still alive, so a line has to be in
 * the file once its log call returns. bodyOf cuts off the run header, which leaves the logged
 * lines to compare. Debugger output is observed by swapping the buffer of std::cerr.
 */
#include "core/Options.h"
#include "core/VeskLogger.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace
{
// Keeps the bytes as they are, so that CR LF pairs and UTF-8 marks can be compared exactly. A file
// that is missing or cannot be read gives an empty string.
std::string readBytes (const juce::File& f)
{
    juce::MemoryBlock mb;
    f.loadFileAsData (mb);
    return mb.toString().toStdString().empty() ? std::string() : std::string ((const char*) mb.getData(), mb.getSize());
}

// Returns a path without creating the file; the test for oversized files creates it itself.
juce::File freshLogFile() { return orvanta::test::makeTempFolder ("logs").getChildFile ("orvanta.log"); }

// Everything after the run header.
std::string bodyOf (const std::string& bytes)
{
    // Relies on the OS line being the last of the header: the cut falls just after that line's CR
    // LF. The bytes passed in must contain a header.
    const auto pos = bytes.find ("OS info: ");
    const auto end = bytes.find ("\r\n", pos);
    return bytes.substr (end + 2);
}

// Sends std::cerr into a buffer for as long as the object lives. The destructor puts the old
// buffer back before the members are destroyed, so std::cerr is not left pointing at a dead one.
struct CerrCapture
{
    CerrCapture()
        : old (std::cerr.rdbuf (buffer.rdbuf()))
    {
    }
    ~CerrCapture() { std::cerr.rdbuf (old); }
    std::string text() const { return buffer.str(); }
    // Must stay declared before old: members are initialised in this order, and the initialiser of
    // old already hands this buffer to std::cerr.
    std::stringstream buffer;
    std::streambuf* old;
};

// Raw UTF-8 bytes that log lines start with, written as escapes so that the source file's encoding
// does not matter.
const std::string errorTag = "\xF0\x9F\x93\x95";
const std::string warningTag = "\xF0\x9F\x93\x92";
const std::string infoTag = "\xF0\x9F\x93\x97";
const std::string debugTag = "\xF0\x9F\x93\x98";
const std::string categoryTag = "\xE2\x84\xB9\xEF\xB8\x8F";
const std::string notInFileMark = " \xE2\x8F\x8F\xEF\xB8\x8F";
// Hours carry no leading zero. The patterns put a space in front, so " 9:05:07" matches and "
// 09:05:07" does not.
const std::string timeRe = "(?:[0-9]|1[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]";
} // namespace

TEST (VeskLogger, RunHeaderAndLineBytes)
{
    const auto file = freshLogFile();
    VeskLogger logger (file);
    logger.logError ("VeskApplication::initialise:", "Something failed");

    const auto bytes = readBytes (file);
    // Open at the end because log lines follow. The version is expected to be empty here, with CR
    // LF right after its label.
    const std::regex header ("^\r\n/////////[1-9][0-9]? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} " + timeRe
                             + "/////////\r\nOrvanta Version: \r\nOS info: [^\r\n]+\r\n");
    EXPECT_TRUE (std::regex_search (bytes, header)) << bytes;

    // regex_match has to cover the whole body, so this also proves that exactly one line was
    // written. The colon is part of the caller's text, while the tab comes from the logger.
    const std::regex line ("^" + errorTag + " " + timeRe + ": VeskApplication::initialise:\tSomething failed\r\n$");
    EXPECT_TRUE (std::regex_match (bodyOf (bytes), line)) << bodyOf (bytes);
}

TEST (VeskLogger, DefaultLevelWritesErrorsAndWarningsOnly)
{
    const auto file = freshLogFile();
    VeskLogger logger (file);
    EXPECT_EQ (logger.getLevel(), VeskLogger::Level::warning);

    logger.logInfo ("P:", "info");
    logger.logDebug ("P:", "debug");
    logger.logWarning ("P:", "warn");
    // This overload returns its condition, so a caller can test and log in one step; a false
    // condition writes nothing.
    EXPECT_FALSE (logger.logWarning (false, "P:", "not written"));
    EXPECT_TRUE (logger.logWarning (true, "P:", "conditional"));

    const auto body = bodyOf (readBytes (file));
    EXPECT_EQ (body.find ("info"), std::string::npos);
    EXPECT_EQ (body.find ("debug"), std::string::npos);
    EXPECT_EQ (body.find ("not written"), std::string::npos);
    // rfind at position 0 is a starts-with test: the first line to pass the gate has to be the
    // warning.
    EXPECT_EQ (body.rfind (warningTag + " ", 0), 0u);
    EXPECT_NE (body.find ("P:\tconditional\r\n"), std::string::npos);
}

TEST (VeskLogger, LevelComesFromTheOptionAndGatesLines)
{
    // Stored before the logger is built, since a new logger is expected to take its level from
    // this option; 3 gives Level::debug.
    Options::setInt (OptionKeys::DefaultLogLevel, 3);
    const auto file = freshLogFile();
    VeskLogger logger (file);
    EXPECT_EQ (logger.getLevel(), VeskLogger::Level::debug);

    logger.logInfo ("P:", "info line");
    logger.logDebug ("P:", "debug line");
    // The level would let this line through; the final false alone keeps it out of the file.
    logger.logDebug ("P:", "debugger only", false);

    const auto body = bodyOf (readBytes (file));
    EXPECT_NE (body.find (infoTag + " "), std::string::npos);
    EXPECT_NE (body.find (debugTag + " "), std::string::npos);
    EXPECT_EQ (body.find ("debugger only"), std::string::npos);

    logger.setLevel (VeskLogger::Level::error);
    logger.logWarning ("P:", "after change");
    EXPECT_EQ (bodyOf (readBytes (file)).find ("after change"), std::string::npos);
}

TEST (VeskLogger, DebuggerOutputOnlyAtLevelFour)
{
    const auto file = freshLogFile();
    VeskLogger logger (file);

    {
        logger.setLevel (VeskLogger::Level::release);
        // Starts after the logger exists and ends with the block, so it catches just the output of
        // the calls below.
        CerrCapture cap;
        logger.logDebug ("P:", "to debugger", false);
        logger.logError ("P:", "both");
        const auto out = cap.text();
        EXPECT_NE (out.find ("P:\tto debugger" + notInFileMark), std::string::npos) << out;
        EXPECT_NE (out.find ("P:\tboth"), std::string::npos);
    }
    {
        logger.setLevel (5); // above 4: every line is written, none to the debugger
        CerrCapture cap;
        logger.logDebug ("P:", "level five");
        EXPECT_TRUE (cap.text().empty());
    }

    const auto body = bodyOf (readBytes (file));
    EXPECT_EQ (body.find ("to debugger"), std::string::npos);
    EXPECT_NE (body.find ("P:\tboth\r\n"), std::string::npos);
    EXPECT_NE (body.find ("P:\tlevel five\r\n"), std::string::npos);
}

TEST (VeskLogger, LineEndingsBecomeCrLf)
{
    struct Case
    {
        std::string in, out;
    };
    // A lone CR stays as it is, and the LF of an existing CR LF must not gain a second CR.
    const Case cases[] = {
        { "a\nb", "a\r\nb" }, { "a\r\nb", "a\r\nb" }, { "a\rb", "a\rb" }, { "\n\n", "\r\n\r\n" }, { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VeskLogger::toFileLineEndings (c.in), c.out) << c.in;

    const auto file = freshLogFile();
    VeskLogger logger (file);
    logger.logError ("P:", "two\nlines");
    // The caller passes no line ending, yet the block must end in CR LF in the file.
    logger.writeRaw ("raw\r\nblock");
    const auto body = bodyOf (readBytes (file));
    EXPECT_NE (body.find ("P:\ttwo\r\nlines\r\n"), std::string::npos);
    EXPECT_NE (body.find ("raw\r\nblock\r\n"), std::string::npos);
}

TEST (VeskLogger, CategorySwitchGatesItsLines)
{
    const auto file = freshLogFile();
    VeskLogger logger (file);
    logger.setLevel (VeskLogger::Level::release);

    logger.logCategory (VeskLogger::Category::apiClient, "switched off");
    // Switches are stored by number, and 6 is the one that Category::apiClient obeys.
    Options::setLogCategoryEnabled (6, true);
    EXPECT_TRUE (Options::isLogCategoryEnabled (6));
    EXPECT_EQ (Options::getValue (juce::Identifier ("VeskLogCategory_6")), "1");

    logger.setLevel (VeskLogger::Level::category);
    logger.logCategory (VeskLogger::Category::apiClient, "switched on");
    logger.logCategory (42, "unknown category");

    const auto body = bodyOf (readBytes (file));
    EXPECT_EQ (body.find ("switched off"), std::string::npos);
    EXPECT_TRUE (std::regex_search (body, std::regex (categoryTag + " " + timeRe + ": ApiClient:\tswitched on\r\n")));
    EXPECT_EQ (body.find ("unknown category"), std::string::npos); // its switch is off too
}

TEST (VeskLogger, TimeAndDateTexts)
{
    // juce::Time counts months from 0, so the second 5 is June... the first 5 after the year is
    // the month, the next one the day.
    const juce::Time t (2026, 5, 5, 9, 5, 7, 0, true);
    EXPECT_EQ (VeskLogger::formatLineTime (t), "9:05:07");
    EXPECT_EQ (VeskLogger::formatHeaderDate (t), "5 Jun 2026 9:05:07");
    EXPECT_EQ (VeskLogger::formatLineTime (juce::Time (2025, 9, 16, 14, 3, 9, 0, true)), "14:03:09");

    EXPECT_TRUE (VeskLogger::getLevelTag (static_cast<VeskLogger::Level> (7)).empty());
    VeskLogger logger (freshLogFile());
    EXPECT_EQ (logger.getLevelNames(), juce::StringArray ({ "Category", "Fatal", "Errors Only", "Warnings", "Debug", "Verbose", "Release" }));
    EXPECT_EQ (logger.getCategoryName (VeskLogger::Category::analytics), "Analytics");
    EXPECT_TRUE (logger.getCategoryName (static_cast<VeskLogger::Category> (10)).isEmpty());
}

TEST (VeskLogger, OversizedFileIsDeletedAtStartAtTheExactBoundary)
{
    // The limit itself is still allowed; one byte more gets the file deleted.
    for (const auto size : { VeskLogger::maxLogFileSizeAtStart, VeskLogger::maxLogFileSizeAtStart + 1 })
    {
        const auto file = freshLogFile();
        file.create();
        // Lengthens the empty file without the test having to write any data.
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) size), 0);

        // The constructor does both the size check and the header, so the size has changed before
        // anything is logged.
        VeskLogger logger (file);
        if (size == VeskLogger::maxLogFileSizeAtStart)
            EXPECT_GT (file.getSize(), size) << "kept and appended to";
        else
            EXPECT_LT (file.getSize(), 1000) << "deleted, begins with the run header";
    }
}

TEST (VeskLogger, ConcurrentLinesStayWholeAndInOrder)
{
    const auto file = freshLogFile();
    VeskLogger logger (file);

    std::vector<std::thread> threads;
    // t is captured by value because the loop changes it while threads start. The logger can be
    // captured by reference, as the threads are joined before it goes.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back (
            [&logger, t]
            {
            for (int i = 0; i < 1000; ++i)
                logger.logError ("T" + juce::String (t) + ":", juce::String (i));
        });
    for (auto& th : threads)
        th.join();

    juce::StringArray lines;
    // Splitting at LF leaves the CR at the end of each line, where the pattern below demands it.
    lines.addTokens (juce::String::fromUTF8 (bodyOf (readBytes (file)).c_str()), "\n", {});
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 8000);

    // The number expected next from each thread. Threads may interleave, but each one's own lines
    // must count up from 0.
    int next[8] = {};
    const std::regex re ("^" + errorTag + " " + timeRe + ": T([0-7]):\t([0-9]+)\r$");
    for (const auto& l : lines)
    {
        std::smatch m;
        // Needs a name of its own, because m holds iterators into this string.
        const auto s = l.toStdString();
        ASSERT_TRUE (std::regex_match (s, m, re)) << s;
        const int t = std::stoi (m[1]);
        EXPECT_EQ (std::stoi (m[2]), next[t]++);
    }
}

TEST (VeskLogger, UnwritableLogFolderNeverFails)
{
    // A file where the folder should be: every append fails silently.
    auto blocker = orvanta::test::makeTempFolder ("blocked").getChildFile ("notafolder");
    blocker.replaceWithText ("x");
    VeskLogger logger (blocker.getChildFile ("orvanta.log"));
    logger.logError ("P:", "dropped");
    logger.writeRaw ("dropped too");
    EXPECT_FALSE (blocker.getChildFile ("orvanta.log").exists());
}
