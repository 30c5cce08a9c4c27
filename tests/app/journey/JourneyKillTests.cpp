// Killing the application (SIGKILL) during the journey and starting it
// again: no imported record and no edit reported saved is lost, and every
// audio file still decodes. The application runs as a child process of its
// own (this test program, filtered to the child test) on a home that the
// runs share and on a virtual display of the test's own; the child reports
// on a marker file how far it got, and the parent kills it there, starts it
// again to look, and finally stops every server the killed runs left behind.

#include "JourneySupport.h"

#include "platform/process/LaunchedProcess.h"
#include "platform/process/ProcessControl.h"
#include "platform/process/ProcessScanner.h"

#include <cstdlib>

namespace orvanta::test::journey
{
namespace
{
const char* const childVariable = "ORVANTA_JOURNEY_CHILD"; // "home|first port|stage|marker file"
const juce::String editedText { "Thunder over the valley, edited" };
constexpr int fillerFiles = 400;
const char* const xvfb = "/usr/bin/Xvfb";

// The child's reports, one line each, appended to the marker file.
void report (const juce::File& marker, const juce::String& line) { marker.appendText (line + "\n"); }

juce::File libraryIn (const juce::File& home) { return home.getChildFile ("Sounds"); }
juce::File fillersIn (const juce::File& home) { return home.getChildFile ("More Sounds"); }
const int librarySize = (int) librarySounds().size();

void reportRecords (JourneyApplication& user, const juce::File& marker, const juce::String& word = "records")
{
    auto& database = user.main().getDatabase();
    database.updateSoundCount();
    report (marker, word + " " + juce::String ((juce::int64) database.getSoundCount()));
}

// The journey up to the stage, each step reported; then the child waits to
// be killed. The "check" stages look at what an earlier run left and quit;
// "check-reimport" first imports the fillers again.
void runStage (JourneyApplication& user, const juce::String& stage, const juce::File& home, const juce::File& marker)
{
    const auto library = libraryIn (home);
    const auto wav = fileOf (library, 0);

    if (stage.startsWith ("check"))
    {
        reportRecords (user, marker);
        const auto sound = user.main().getDatabase().findSoundByUuidOrPath ({}, wav.getFullPathName());
        report (marker, "description " + sound.getProperty (SoundFields::description).toString());
        if (stage == "check-reimport")
        {
            if (user.importThroughPanel (fillersIn (home), "More Sounds") && pumpUntil ([&] { return user.shownImport().isNotEmpty(); }, 120000))
                reportRecords (user, marker, "records-after");
        }
        report (marker, user.quit() ? "quit" : "quit timed out");
        return;
    }

    ASSERT_TRUE (user.importThroughPanel (library, "Field Recordings"));
    ASSERT_TRUE (user.waitForResults (librarySize));
    reportRecords (user, marker);

    if (stage == "import")
    {
        // A second import, its progress reported, so that the parent can kill midway.
        const auto first = user.shownImport();
        ASSERT_TRUE (user.importThroughPanel (fillersIn (home), "More Sounds"));
        report (marker, "importing");
        const auto end = juce::Time::getMillisecondCounter() + 180000;
        while (juce::Time::getMillisecondCounter() < end)
        {
            report (marker, "scanned " + juce::String (user.scannedCount()));
            if (pumpUntil ([&] { return user.shownImport() != first; }, 50))
                report (marker, "imported");
        }
        return;
    }

    user.search ("thunder");
    ASSERT_TRUE (user.waitForResults (1));
    ASSERT_TRUE (user.selectAndLoad (0));

    if (stage == "export")
    {
        user.startExport (library, 2, 44100);
        report (marker, "exporting");
        pumpUntil ([] { return false; }, 120000);
        return;
    }

    ASSERT_TRUE (user.editField (SoundFields::description, editedText));
    report (marker, "edit saved");
    if (stage == "write")
    {
        ASSERT_TRUE (user.writeMetadataIntoFiles());
        report (marker, "written");
    }
    pumpUntil ([] { return false; }, 120000);
}

//==============================================================================
// The parent side.

class JourneyKill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! ResourceUtilities::getResourcesFolder().getChildFile ("mongod").existsAsFile())
            GTEST_SKIP() << "no database server";
        if (! juce::File (xvfb).existsAsFile())
            GTEST_SKIP() << "no virtual display server";
        ASSERT_TRUE (startOwnDisplay()) << "no virtual display of our own";
        home = makeTempFolder ("journey home");
        childTemp = makeTempFolder ("child homes");
        firstPort = freePortRange();
        ASSERT_GT (firstPort, 0);
    }

    void TearDown() override
    {
        if (child.isStarted() && child.isRunning())
        {
            child.kill();
            child.waitForExit (10000);
        }
        stopLeftServers();
        if (display.isStarted() && display.isRunning())
        {
            display.terminate();
            display.waitForExit (10000);
        }
    }

    // The children run on a virtual display of their own, so that their
    // windows take the focus of no other test's display (and this test
    // holds no display lock while they run).
    bool startOwnDisplay()
    {
        const juce::File server (xvfb);
        auto& random = juce::Random::getSystemRandom();
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            const int number = 300 + random.nextInt (3000);
            const juce::File socket ("/tmp/.X11-unix/X" + juce::String (number));
            if (socket.exists() || juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists())
                continue;
            LaunchedProcess::Options options;
            options.endWithParent = true;
            if (! display.start ({ server.getFullPathName().toStdString(), ":" + std::to_string (number), "-screen", "0", "1920x1080x24", "-nolisten", "tcp" },
                                 options))
                continue;
            if (pumpUntil ([&] { return socket.exists() || ! display.isRunning(); }, 10000) && display.isRunning())
            {
                displayName = ":" + juce::String (number);
                return true;
            }
            display.waitForExit (1000);
        }
        return false;
    }

    // Starts the child at the stage with a new marker file.
    bool launch (const juce::String& stage)
    {
        marker = home.getNonexistentChildFile ("marker-" + stage, ".txt", false);
        const auto spec = home.getFullPathName() + "|" + juce::String (firstPort) + "|" + stage + "|" + marker.getFullPathName();
        ::setenv (childVariable, spec.toRawUTF8(), 1);
        ::setenv ("ORVANTA_TEST_TMP", childTemp.getFullPathName().toRawUTF8(), 1);
        const juce::String ownDisplay (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
        ::setenv ("DISPLAY", displayName.toRawUTF8(), 1);
        LaunchedProcess::Options options;
        options.endWithParent = true;
        const bool started = child.start ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString(),
                                            "--gtest_filter=JourneyKillChild.RunsTheJourneyToItsStage" },
                                          options);
        ::unsetenv (childVariable);
        ::unsetenv ("ORVANTA_TEST_TMP");
        ::setenv ("DISPLAY", ownDisplay.toRawUTF8(), 1);
        return started;
    }

    juce::StringArray lines() const { return juce::StringArray::fromLines (marker.loadFileAsString().trimEnd()); }

    // The value of the last line that starts with the word; waits for it.
    std::optional<juce::String> waitForLine (const juce::String& word, int timeoutMs)
    {
        std::optional<juce::String> found;
        pumpUntil (
            [&]
            {
            const auto all = lines();
            for (int i = all.size(); --i >= 0;)
                if (all[i] == word || all[i].startsWith (word + " "))
                {
                    found = all[i].fromFirstOccurrenceOf (word, false, false).trim();
                    return true;
                }
            return ! child.isRunning();
            },
            timeoutMs);
        return found;
    }

    void killChild()
    {
        ASSERT_TRUE (child.kill());
        ASSERT_TRUE (child.waitForExit (10000));
        ASSERT_TRUE (child.wasEndedBySignal());
    }

    // Starts the application again and reads what it finds; it quits itself.
    struct Found
    {
        juce::int64 records = -1, recordsAfter = -1;
        juce::String description;
    };
    Found checkAfterRestart (const juce::String& stage = "check")
    {
        Found found;
        if (! launch (stage))
            return found;
        const bool quit = waitForLine ("quit", 90000).has_value();
        EXPECT_TRUE (quit) << "the restarted application did not come up and quit: " << marker.loadFileAsString();
        if (! child.waitForExit (30000))
        {
            child.kill();
            child.waitForExit (10000);
        }
        if (auto records = waitForLine ("records", 0))
            found.records = records->getLargeIntValue();
        if (auto description = waitForLine ("description", 0))
            found.description = *description;
        if (auto after = waitForLine ("records-after", 0))
            found.recordsAfter = after->getLargeIntValue();
        return found;
    }

    // The library written, the child run to the stage and killed once it has
    // reported the word, then started again: every record is there and every
    // file decodes.
    // With killWhen the kill waits (bounded) for that condition too, and
    // killWhenHeld tells whether it came.
    Found killWhenReportedAndRestart (const juce::String& stage, const juce::String& word, double firstSeconds = 1.0, std::function<bool()> killWhen = {})
    {
        Found found;
        EXPECT_EQ (writeLibrary (libraryIn (home), firstSeconds).size(), librarySize);
        if (! launch (stage))
        {
            ADD_FAILURE() << "the child did not start";
            return found;
        }
        const bool reported = waitForLine (word, 120000).has_value();
        if (reported && killWhen)
            killWhenHeld = pumpUntil (killWhen, 30000);
        killChild();
        if (! reported)
        {
            ADD_FAILURE() << "never reported \"" << word << "\": " << marker.loadFileAsString();
            return found;
        }
        found = checkAfterRestart();
        EXPECT_EQ (found.records, librarySize);
        expectEveryFileDecodes (libraryIn (home), librarySize);
        return found;
    }

    // Every audio file of the folder (none hidden) opens and decodes whole.
    void expectEveryFileDecodes (const juce::File& folder, int expectedAtLeast)
    {
        int decoded = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*.wav;*.aiff;*.flac", juce::File::findFiles))
        {
            if (entry.isHidden())
                continue; // an export's unfinished rendering, never taken for a sound
            EXPECT_TRUE (decodeWhole (entry.getFile()).has_value()) << entry.getFile().getFullPathName() << " no longer decodes";
            ++decoded;
        }
        EXPECT_GE (decoded, expectedAtLeast);
    }

    // The servers that the killed runs left: those started with
    // "--dbpath" on this home's data folder (the one holding the lock file).
    void stopLeftServers()
    {
        if (home == juce::File())
            return;
        for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findDirectories))
            if (entry.getFile().getChildFile ("mongod.lock").exists())
            {
                ProcessScanner::Criteria criteria;
                criteria.executableName = "mongod";
                criteria.dataFolder = entry.getFile().getFullPathName().toStdString();
                for (auto pid : ProcessScanner::findMatching (criteria))
                {
                    ProcessControl::terminate (pid);
                    if (! ProcessControl::waitForEnd (pid, 10000))
                        ProcessControl::kill (pid);
                }
            }
    }

    // The hidden file an export renders into before it moves it into place.
    bool exportIsRendering() const { return ! libraryIn (home).findChildFiles (juce::File::findFiles, false, ".*.export-*").isEmpty(); }

    bool killWhenHeld = false;
    LaunchedProcess display;
    juce::String displayName;
    juce::File home, childTemp, marker;
    int firstPort = 0;
    LaunchedProcess child;
};
} // namespace

TEST (JourneyKillChild, RunsTheJourneyToItsStage)
{
    const char* spec = std::getenv (childVariable);
    if (spec == nullptr)
        GTEST_SKIP() << "run by the JourneyKill tests";
    const auto parts = juce::StringArray::fromTokens (spec, "|", "");
    ASSERT_EQ (parts.size(), 4);
    const juce::File home (parts[0]);
    useHome (home);
    const juce::File marker (parts[3]);

    JourneyApplication user;
    const bool ready = user.start (parts[1].getIntValue());
    report (marker, ready ? "ready" : "not ready");
    ASSERT_TRUE (ready);
    runStage (user, parts[2], home, marker);
}

TEST_F (JourneyKill, KilledDuringAnImportItKeepsTheEarlierImportAndTheImportCanBeRunAgain)
{
    ASSERT_EQ (writeLibrary (libraryIn (home)).size(), librarySize);
    ASSERT_EQ (writeFillers (fillersIn (home), fillerFiles).size(), fillerFiles);
    ASSERT_TRUE (launch ("import"));

    // Killed once the second import has scanned some files, before it ends.
    const bool midway = pumpUntil (
        [&]
        {
        const auto all = lines();
        if (all.contains ("imported") || ! child.isRunning())
            return true;
        return all.size() > 0 && all[all.size() - 1].startsWith ("scanned ") && all[all.size() - 1].getTrailingIntValue() >= 5;
        },
        120000);
    const bool endedFirst = lines().contains ("imported");
    const auto reported = waitForLine ("records", 0);
    killChild();
    ASSERT_TRUE (midway) << marker.loadFileAsString();
    EXPECT_FALSE (endedFirst) << "the import ended before the kill: nothing was shown";
    ASSERT_TRUE (reported.has_value());
    EXPECT_EQ (reported->getIntValue(), librarySize);

    const auto found = checkAfterRestart ("check-reimport");
    EXPECT_GE (found.records, librarySize) << "the first import's records are gone";
    EXPECT_EQ (found.recordsAfter, librarySize + fillerFiles) << "the import run again gives each file one record";
    expectEveryFileDecodes (libraryIn (home), librarySize);
    expectEveryFileDecodes (fillersIn (home), fillerFiles);
}

TEST_F (JourneyKill, KilledRightAfterAnEditWasSavedItKeepsTheEdit)
{
    const auto found = killWhenReportedAndRestart ("edit", "edit saved");
    EXPECT_EQ (found.description, editedText) << "the saved edit is gone";
}

TEST_F (JourneyKill, KilledRightAfterTheEditWasWrittenIntoTheFileBothKeepIt)
{
    const auto found = killWhenReportedAndRestart ("write", "written");
    EXPECT_EQ (found.description, editedText);
    EXPECT_EQ (metadataValue (fileOf (libraryIn (home), 0), "bwav description"), editedText);
}

TEST_F (JourneyKill, KilledDuringAnExportItLeavesEveryFilePlayable)
{
    // A long first sound, so that the export is still rendering when killed.
    const auto copy = fileOf (libraryIn (home), 0).withFileExtension (".aiff");
    killWhenReportedAndRestart ("export", "exporting", 120.0, [this] { return exportIsRendering(); });
    EXPECT_TRUE (killWhenHeld) << "the export was never seen rendering";
    if (copy.existsAsFile())
    {
        EXPECT_TRUE (decodeWhole (copy).has_value()) << "a converted copy that is there is whole";
    }
}
} // namespace orvanta::test::journey
