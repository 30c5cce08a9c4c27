#include "core/OptionKeys.h"
#include "core/Options.h"
#include "database/store/CollectionStoreFixture.h"
#include "scan/VeskScanner.h"

#include <atomic>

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
    void finished (VeskBroadcaster*, const juce::StringArray&, const juce::String&) override { ++count; }
    std::atomic<int> count { 0 };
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

    CollectionInfo scan (const juce::File& root)
    {
        auto target = db->createNewUserCollection ("Target", db->getRootCollection(), {});
        VeskScanner scanner;
        Finished finished;
        scanner.addScanListener (&finished);
        scanner.startScan (db.get(), { root.getFullPathName() }, target);
        EXPECT_TRUE (pumpUntil ([&] { return finished.count > 0 && ! scanner.isThreadRunning(); }, 30000));
        DatabaseTestEnvironment::deliverPendingMessages();
        return target;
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
} // namespace orvanta::test
