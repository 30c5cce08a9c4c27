// The watched-folder scan jobs against the stand-in server: new, touched,
// unchanged and removed files, multi-mono pairs, new and vanished subfolders,
// files still being written, and a cancel in the middle of the walk.

#include "WatchedFolderFixture.h"

#include "core/SoundFields.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvanta::test
{
namespace
{
juce::int64 int64Of (const driver::Document& d, std::string_view key) { return d[key].asInt64Or (-1); }

class WatchedFolderScanTest : public WatchedFolderStoreTest
{
protected:
    void SetUp() override
    {
        WatchedFolderStoreTest::SetUp();
        if (IsSkipped())
            return;
        library = makeTempFolder ("library");
    }

    // Watches the library as a new root (its collection made through the
    // watcher) and waits until the first scan has settled.
    void watchLibrary()
    {
        watcher->beginScanning (db.get());
        ASSERT_EQ (watcher->addWatchedFolder (library), FolderWatcher::done);
        ASSERT_TRUE (settle());
        rootId = idOf (library);
        ASSERT_TRUE (rootId.isNotEmpty());
    }

    // A scan of the whole tree, as the collection tree's Rescan asks for it
    // (the folder is watched already: the job is queued all the same).
    void rescan()
    {
        ASSERT_EQ (watcher->scanCollection (watcher->findCollectionForFolder (library.getFullPathName()), true, true, true), FolderWatcher::alreadyWatched);
        ASSERT_TRUE (settle());
    }

    // A sound document of the library's collection, as another system left it.
    void insertRecord (const juce::String& uuid, const juce::File& file, const std::function<void (driver::DocumentBuilder&)>& more = {})
    {
        driver::DocumentBuilder b;
        b.append ("veskUUID", uuid.toStdString())
            .append ("userId", "system")
            .append ("filePath", file.getFullPathName().toStdString())
            .append ("filename", file.getFileName().toStdString());
        b.openArray ("userLib").push (rootId.toStdString()).close();
        b.openArray ("collectionsToSync").close();
        if (more)
            more (b);
        sounds().insertOne (b.build());
    }

    juce::File library;
    juce::String rootId;
};
} // namespace

TEST_F (WatchedFolderScanTest, AScanBringsTheCollectionInStepWithItsFolder)
{
    const auto a = library.getChildFile ("a.wav"), b = library.getChildFile ("b.wav"), c = library.getChildFile ("c.wav");
    const auto left = library.getChildFile ("Take1.L.wav"), right = library.getChildFile ("Take1.R.wav");
    const auto sub = library.getChildFile ("Sub"), deep = sub.getChildFile ("Deep");
    for (const auto& f : { a, b, c, left, right, sub.getChildFile ("s.wav"), deep.getChildFile ("d.wav") })
        writeTestWav (f);
    ASSERT_TRUE (library.getChildFile ("notes.txt").replaceWithText ("not a sound"));

    watchLibrary();
    EXPECT_EQ (soundsIn (rootId), 4); // a, b, c and the L/R pair
    const auto pair = soundAt (left);
    ASSERT_TRUE (pair);
    EXPECT_EQ (stringsOf (*pair, "multimonoFiles"), juce::StringArray (left.getFullPathName(), right.getFullPathName()));
    EXPECT_EQ (int64Of (*pair, "channelNumber"), 2);
    EXPECT_FALSE (soundAt (right));
    EXPECT_FALSE (soundAt (library.getChildFile ("notes.txt")));
    EXPECT_EQ (juce::String ((*soundAt (a))["maintenanceTransaction"].getString()), watcher->getRunId());

    // Subfolders became collections below their folder's, their files members.
    const auto subId = idOf (sub), deepId = idOf (deep);
    ASSERT_TRUE (subId.isNotEmpty() && deepId.isNotEmpty());
    EXPECT_TRUE (stringsOf (*collectionOf (library), "children").contains (subId));
    EXPECT_TRUE (stringsOf (*collectionOf (sub), "children").contains (deepId));
    EXPECT_TRUE (isMember (sub.getChildFile ("s.wav"), subId));
    EXPECT_TRUE (isMember (deep.getChildFile ("d.wav"), deepId));
    EXPECT_EQ (watcher->getWatchedFolders(), juce::Array<juce::File> { library });

    // Touch b, remove c, add e and a folder New, remove Sub with its subfolder.
    const auto aTimeModified = int64Of (*soundAt (a), "timeModified");
    const auto bTime = juce::Time (int64Of (*soundAt (b), "fileModified") + 60000);
    ASSERT_TRUE (b.setLastModificationTime (bTime));
    ASSERT_TRUE (c.deleteFile());
    const auto e = library.getChildFile ("e.wav");
    writeTestWav (e);
    writeTestWav (library.getChildFile ("New/n.wav"));
    ASSERT_TRUE (sub.deleteRecursively());
    rescan();

    EXPECT_TRUE (isMember (e, rootId));
    EXPECT_EQ (int64Of (*soundAt (b), "fileModified"), bTime.toMilliseconds());
    EXPECT_NE (int64Of (*soundAt (b), "timeModified"), aTimeModified); // refreshed by this scan
    EXPECT_EQ (int64Of (*soundAt (a), "timeModified"), aTimeModified); // unchanged, untouched
    EXPECT_FALSE (isMember (c, rootId));
    EXPECT_EQ (soundsIn (rootId), 4); // a, b, e and the pair

    EXPECT_TRUE (isMember (library.getChildFile ("New/n.wav"), idOf (library.getChildFile ("New"))));
    EXPECT_FALSE (collectionOf (sub));
    EXPECT_FALSE (collectionOf (deep));
    EXPECT_EQ (soundsIn (subId), 0);
    EXPECT_EQ (soundsIn (deepId), 0);
    EXPECT_FALSE (stringsOf (*collectionOf (library), "children").contains (subId));
}

TEST_F (WatchedFolderScanTest, ARemovedFileLeavesTheCollectionWhateverItsRecordCarries)
{
    watchLibrary();
    const auto kept = library.getChildFile ("kept.wav");
    writeTestWav (kept);

    // Records left by another system: their files are gone.
    const struct
    {
        const char* name;
        std::function<void (driver::DocumentBuilder&)> fields;
    } gone[] = {
        { "with a soundID", [] (driver::DocumentBuilder& b) { b.append ("soundID", "svc-123").appendInt64 ("fileModified", 1234); } },
        { "without fileModified", {} },
        { "with fileModified as text", [] (driver::DocumentBuilder& b) { b.append ("fileModified", "1234"); } },
        { "with a 32-bit fileModified", [] (driver::DocumentBuilder& b) { b.appendInt32 ("fileModified", 1234); } },
    };
    for (size_t i = 0; i < std::size (gone); ++i)
        insertRecord ("gone" + juce::String ((int) i), library.getChildFile ("gone" + juce::String ((int) i) + ".wav"), gone[i].fields);
    // A record without a usable time whose file is there is read again.
    insertRecord ("present", kept);

    rescan();
    for (size_t i = 0; i < std::size (gone); ++i)
        EXPECT_FALSE (isMember (library.getChildFile ("gone" + juce::String ((int) i) + ".wav"), rootId)) << gone[i].name;
    ASSERT_TRUE (soundAt (kept));
    EXPECT_EQ (juce::String ((*soundAt (kept))["veskUUID"].getString()), "present");
    EXPECT_EQ (int64Of (*soundAt (kept), "fileModified"), kept.getLastModificationTime().toMilliseconds());
    EXPECT_EQ (soundsIn (rootId), 1);
}

TEST_F (WatchedFolderScanTest, AFileStillBeingWrittenIsPickedUpOnceComplete)
{
    watchLibrary();
    const auto file = library.getChildFile ("recording.wav");
    constexpr int blocks = 8, blockSamples = 4800;

    // A recorder writes a block every 300 ms, the header kept up to date.
    std::atomic<bool> done { false };
    std::thread recorder (
        [&]
        {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> buffer (1, blockSamples);
        buffer.clear();
        for (int i = 0; i < blocks; ++i)
        {
            writer->writeFromAudioSampleBuffer (buffer, 0, blockSamples);
            writer->flush();
            juce::Thread::sleep (300);
        }
        writer.reset();
        done = true;
    });

    const auto complete = [&]
    {
        if (! done)
            return false;
        const auto doc = soundAt (file);
        return doc && int64Of (*doc, "fileModified") == file.getLastModificationTime().toMilliseconds();
    };
    const bool pickedUp = pumpUntil (complete, 30000);
    recorder.join();
    ASSERT_TRUE (pickedUp);
    ASSERT_TRUE (settle());
    const auto doc = soundAt (file);
    ASSERT_TRUE (doc);
    EXPECT_DOUBLE_EQ ((*doc)["durationSeconds"].asDoubleOr (0), blocks * blockSamples / 48000.0);
    EXPECT_TRUE (isMember (file, rootId));
}

TEST_F (WatchedFolderScanTest, ACancelMidWalkHandsOverWhatWasFoundAndDeletesNothing)
{
    // All in place before the watcher starts, so that no change event adds a scan.
    rootId = makeRoot (library).getId();
    constexpr int files = 30;
    for (int i = 0; i < files; ++i)
        writeTestWav (library.getChildFile ("f" + juce::String (i) + ".wav"));
    writeTestWav (library.getChildFile ("Sub/s.wav"));
    const auto gone = library.getChildFile ("gone.wav");
    insertRecord ("gone", gone, [] (driver::DocumentBuilder& b) { b.appendInt64 ("fileModified", 1); });

    std::atomic<int> steps { 0 };
    watcher->setFileStepHookForTesting (
        [&] (const juce::String&)
        {
        if (++steps == 10)
            watcher->cancelPendingScans();
    });
    watcher->beginScanning (db.get());
    ASSERT_TRUE (settle());

    EXPECT_EQ (steps, 10);
    const auto added = soundsIn (rootId) - (isMember (gone, rootId) ? 1 : 0);
    EXPECT_GE (added, 9); // the files read before the cancel (one step may have been the gone record)
    EXPECT_LE (added, 10);
    EXPECT_TRUE (isMember (gone, rootId)); // no deletions
    EXPECT_FALSE (collectionOf (library.getChildFile ("Sub"))); // no folder step
}
} // namespace orvanta::test
