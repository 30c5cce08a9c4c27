#include "ChunkedWav.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "database/store/CollectionStoreFixture.h"
#include "platform/process/LaunchedProcess.h"
#include "scan/VeskScanner.h"

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace orvanta::test
{
namespace
{
class Finished : public VeskScanListener
{
public:
    void scanStarted (VeskBroadcaster*) override {}
    void progress (VeskBroadcaster*, const juce::String&, int) override {}
    bool shouldCancel (VeskBroadcaster*) override { return false; }
    void finished (VeskBroadcaster*, const juce::StringArray& list, const juce::String&) override
    {
        const juce::ScopedLock sl (lock);
        skipped = list;
        ++count;
    }
    std::atomic<int> count { 0 };
    juce::CriticalSection lock;
    juce::StringArray skipped;
};

// A WAV file whose iXML chunk holds a note of noteBytes characters.
void writeWavWithIxml (const juce::File& file, size_t noteBytes)
{
    const std::string ixml = "<?xml version=\"1.0\"?><BWFXML><NOTE>" + std::string (noteBytes, 'n') + "</NOTE></BWFXML>";
    ASSERT_TRUE (writeChunkedWav (file, { { "iXML", ixml } }));
}

// The scan run in a process of its own by the kill test: it scans the
// folder it is given, stops answering at the middle of it and waits to be
// killed there, having written how many files it had processed.
const char* const killChildPort = "ORVANTA_SCAN_CHILD_PORT";
const char* const killChildFolder = "ORVANTA_SCAN_CHILD_FOLDER";
const char* const killChildTarget = "ORVANTA_SCAN_CHILD_TARGET";
const char* const killChildMarker = "ORVANTA_SCAN_CHILD_MARKER";

class PausesHalfWay : public VeskScanListener
{
public:
    PausesHalfWay (int pauseAtCount, juce::File markerFile)
        : pauseAt (pauseAtCount)
        , marker (std::move (markerFile))
    {
    }
    void scanStarted (VeskBroadcaster*) override {}
    void progress (VeskBroadcaster*, const juce::String&, int count) override { processed = count; }
    bool shouldCancel (VeskBroadcaster*) override
    {
        if (processed == pauseAt)
        {
            marker.replaceWithText (juce::String (processed));
            never.wait (120000); // until the test kills this process
        }
        return false;
    }
    void finished (VeskBroadcaster*, const juce::StringArray&, const juce::String&) override {}

private:
    const int pauseAt;
    const juce::File marker;
    int processed = 0;
    juce::WaitableEvent never;
};

void writeWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, 480);
    buffer.clear();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

class ScanIntoStoreTest : public CollectionStoreTest
{
protected:
    // Library/a.wav, Library/Sub/Take1.L.wav, Library/Sub/Take1.R.wav
    juce::File makeTree()
    {
        auto root = testHome().getChildFile ("storescan").getNonexistentChildFile ("Library", "");
        root.getChildFile ("Sub").createDirectory();
        writeWav (root.getChildFile ("a.wav"));
        writeWav (root.getChildFile ("Sub/Take1.L.wav"));
        writeWav (root.getChildFile ("Sub/Take1.R.wav"));
        return root;
    }

    CollectionInfo scan (const juce::File& root, Finished* told = nullptr)
    {
        auto target = db->createNewUserCollection ("Target", db->getRootCollection(), {});
        scanInto (root, target, told);
        return target;
    }

    void scanInto (const juce::File& root, const CollectionInfo& target, Finished* told = nullptr)
    {
        VeskScanner scanner;
        Finished finished;
        auto& listener = told != nullptr ? *told : finished;
        scanner.addScanListener (&listener);
        scanner.startScan (db.get(), { root.getFullPathName() }, target);
        EXPECT_TRUE (pumpUntil ([&] { return listener.count > 0 && ! scanner.isThreadRunning(); }, 120000));
        DatabaseTestEnvironment::deliverPendingMessages();
    }

    std::optional<driver::Document> soundNamed (const juce::String& name)
    {
        return sounds().findOne (driver::DocumentBuilder().append ("filename", name.toStdString()).build());
    }
};
} // namespace

TEST_F (ScanIntoStoreTest, FoldersBecomeNestedCollections)
{
    Options::setBool (OptionKeys::importFolderStructure, true);
    const auto root = makeTree();
    const auto target = scan (root);

    EXPECT_EQ (sounds().countDocuments(), 2); // the two channel files are one sound
    const auto library = userStore().findOne (driver::DocumentBuilder().append ("name", root.getFileName().toStdString()).build());
    const auto sub = userStore().findOne (driver::DocumentBuilder().append ("name", "Sub").build());
    ASSERT_TRUE (library && sub);
    const auto libraryId = juce::String ((*library)["userLibId"].getString());
    const auto subId = juce::String ((*sub)["userLibId"].getString());
    EXPECT_TRUE (stringsOf (*library, "children").contains (subId));

    const auto a = soundNamed ("a.wav");
    ASSERT_TRUE (a);
    EXPECT_EQ (stringsOf (*a, "userLib"), juce::StringArray (libraryId));
    const auto take = soundNamed ("Take1.L.wav");
    ASSERT_TRUE (take);
    EXPECT_EQ (stringsOf (*take, "userLib"), juce::StringArray (subId));
    EXPECT_EQ ((*take)["channelNumber"].asInt64Or (0), 2);
    EXPECT_EQ (stringsOf (*take, "multimonoFiles").size(), 2);
    EXPECT_EQ (juce::String ((*take)["userId"].getString()), "user1");
}

TEST_F (ScanIntoStoreTest, WithoutFolderStructureEverySoundLandsInTheTarget)
{
    Options::setBool (OptionKeys::importFolderStructure, false);
    const auto target = scan (makeTree());
    Options::setBool (OptionKeys::importFolderStructure, true);
    EXPECT_EQ (sounds().countDocuments(), 2);
    EXPECT_EQ (soundsIn (target.getId()), 2);
    EXPECT_FALSE (userStore().findOne (driver::DocumentBuilder().append ("name", "Sub").build()));
}

TEST_F (ScanIntoStoreTest, AStopWhileWaitingForTheMessageThreadEndsTheRun)
{
    Options::setBool (OptionKeys::importFolderStructure, true);
    const auto root = makeTree();
    auto target = db->createNewUserCollection ("Target", db->getRootCollection(), {});
    {
        VeskScanner scanner;
        // This thread is the message thread and does not pump while the scan
        // starts, so the scanner waits for the lock until it is told to stop.
        scanner.startScan (db.get(), { root.getFullPathName() }, target);
        EXPECT_TRUE (scanner.stopThread (10000));
        EXPECT_EQ (scanner.getFilesProcessed(), 0);
    }
    EXPECT_EQ (sounds().countDocuments(), 0);
}
// A file whose record is larger than the server's largest document is the
// only one refused: the other sounds of the folder are stored, and the file
// is listed with the files that could not be imported.
TEST_F (ScanIntoStoreTest, AFileTooLargeToStoreIsSkippedAndTheOthersAreStored)
{
    Options::setBool (OptionKeys::importFolderStructure, false);
    Options::setBool (OptionKeys::OptionLogScanFailures, true);
    auto root = testHome().getChildFile ("storescan").getNonexistentChildFile ("Large", "");
    root.createDirectory();
    for (auto* name : { "a.wav", "b.wav", "d.wav" })
        writeWav (root.getChildFile (name));
    const auto large = root.getChildFile ("c.wav");
    writeWavWithIxml (large, 17 * 1024 * 1024);

    Finished told;
    scan (root, &told);
    Options::setBool (OptionKeys::importFolderStructure, true);

    EXPECT_EQ (sounds().countDocuments(), 3);
    EXPECT_FALSE (soundNamed ("c.wav"));
    {
        const juce::ScopedLock sl (told.lock);
        EXPECT_EQ (told.skipped, juce::StringArray (large.getFullPathName()));
    }
    EXPECT_TRUE (VeskScanner::getSkippedFilesLog().loadFileAsString().contains (large.getFullPathName() + "\r\n"));
}

TEST (ScanKillChild, ScansToTheMiddleAndWaits)
{
    const char* port = std::getenv (killChildPort);
    if (port == nullptr)
        GTEST_SKIP() << "run by ScanIntoStoreTest.AKilledScanKeepsWhatItHandedOverAndAScanAgainStoresEachFileOnce";

    driverForTests();
    Options::setBool (OptionKeys::importFolderStructure, false);
    auto db = std::make_unique<VeskDatabase>();
    DatabaseTestEnvironment::configure (*db, testHome().getChildFile ("nowhere/mongod"), 1);
    DatabaseTestEnvironment::signIn (*db, "user1");
    DatabaseTestEnvironment::connect (*db, std::atoi (port), collectionTestDatabase);
    const auto target = db->getUserCollectionById (std::getenv (killChildTarget));
    ASSERT_TRUE (target.isValid());

    const juce::File folder (std::getenv (killChildFolder));
    const auto files = folder.getNumberOfChildFiles (juce::File::findFiles);
    VeskScanner scanner;
    PausesHalfWay listener (files / 2, juce::File (std::getenv (killChildMarker)));
    scanner.addScanListener (&listener);
    scanner.startScan (db.get(), { folder.getFullPathName() }, target);
    pumpUntil ([] { return false; }, 120000);
}

// The application is killed (SIGKILL) in the middle of a scan: what it had
// handed to the store before its last batch is kept, and scanning the
// folder again stores each file exactly once.
TEST_F (ScanIntoStoreTest, AKilledScanKeepsWhatItHandedOverAndAScanAgainStoresEachFileOnce)
{
    constexpr int fileCount = 2000;
    Options::setBool (OptionKeys::importFolderStructure, false);
    auto root = testHome().getChildFile ("storescan").getNonexistentChildFile ("Many", "");
    root.createDirectory();
    for (int i = 0; i < fileCount; ++i)
        writeWav (root.getChildFile ("f" + juce::String (i).paddedLeft ('0', 4) + ".wav"));
    auto target = db->createNewUserCollection ("Target", db->getRootCollection(), {});
    const auto marker = testHome().getChildFile ("scan-kill-marker.txt");
    marker.deleteFile();

    ::setenv (killChildPort, std::to_string (server.getPort()).c_str(), 1);
    ::setenv (killChildFolder, root.getFullPathName().toRawUTF8(), 1);
    ::setenv (killChildTarget, target.getId().toRawUTF8(), 1);
    ::setenv (killChildMarker, marker.getFullPathName().toRawUTF8(), 1);
    LaunchedProcess application;
    LaunchedProcess::Options options;
    options.endWithParent = true;
    const bool started = application.start ({ juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString(),
                                              "--gtest_filter=ScanKillChild.ScansToTheMiddleAndWaits" },
                                            options);
    for (auto* name : { killChildPort, killChildFolder, killChildTarget, killChildMarker })
        ::unsetenv (name);
    ASSERT_TRUE (started);

    const bool paused = pumpUntil ([&] { return marker.loadFileAsString().getIntValue() > 0; }, 120000);
    const int scanned = marker.loadFileAsString().getIntValue();
    const auto handedOver = scanned - VeskScanner::maxSoundsPerHandOver;
    const bool kept = paused && pumpUntil ([&] { return sounds().countDocuments() >= handedOver; }, 60000);
    application.kill();
    application.waitForExit (-1);
    ASSERT_TRUE (paused) << "the scan never reached the middle of the folder";
    EXPECT_TRUE (kept) << "the store held " << sounds().countDocuments() << " records of the " << scanned << " files scanned";
    EXPECT_LT (sounds().countDocuments(), fileCount);

    scanInto (root, target);
    Options::setBool (OptionKeys::importFolderStructure, true);
    EXPECT_EQ (sounds().countDocuments(), fileCount);
    std::set<std::string> paths;
    for (auto& document : sounds().find ({}))
        paths.insert (std::string (document["filePath"].getString()));
    EXPECT_EQ (paths.size(), (size_t) fileCount);
    EXPECT_EQ (soundsIn (target.getId()), fileCount);
}
} // namespace orvanta::test
