#pragma once

// The folder watcher against the stand-in server: a connected store with the
// system root "syc", temporary folders with small WAV files, and waits for
// the watcher to settle.

#include "core/CollectionInfoFields.h"
#include "database/store/CollectionStoreFixture.h"
#include "scan/FolderWatcher.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvanta::test
{
// A mono 16-bit WAV of `samples` samples at 48 kHz.
inline void writeTestWav (const juce::File& file, int samples = 480)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    juce::AudioBuffer<float> buffer (1, samples);
    buffer.clear();
    writer->writeFromAudioSampleBuffer (buffer, 0, samples);
}

// The folder watcher's own waits: nothing scheduled, queued, running or
// being created, every hand-over delivered.
inline bool waitUntilSettled (FolderWatcher& watcher, int timeoutMs = 60000)
{
    const auto settled = [&watcher]
    {
        pumpPostedMessages();
        return watcher.isIdle() && watcher.getScheduledScans().isEmpty();
    };
    // Settled twice in a row: a hand-over may queue more work.
    return pumpUntil ([&] { return settled() && settled(); }, timeoutMs);
}

class WatchedFolderStoreTest : public CollectionStoreTest
{
protected:
    void SetUp() override
    {
        CollectionStoreTest::SetUp();
        if (IsSkipped())
            return;
        systemStore().insertOne (driver::DocumentBuilder()
                                     .append ("userLibId", "syc")
                                     .append ("id", "syc")
                                     .append ("name", "System Collections")
                                     .append ("userId", "system")
                                     .append ("uniqueId", "0")
                                     .openArray ("children")
                                     .close()
                                     .openArray ("childUniqueIds")
                                     .close()
                                     .build());
        watcher = std::make_unique<FolderWatcher>();
    }

    void TearDown() override { watcher.reset(); }

    // A watched root below "syc", made in the store directly.
    CollectionInfo makeRoot (const juce::File& folder)
    {
        CollectionInfo syc;
        syc.setUserLibId ("syc");
        syc.setUserId (CollectionInfoFields::system);
        return db->createNewUserCollection (folder.getFileName(), syc, folder.getFullPathName());
    }

    // The collection document of a folder.
    std::optional<driver::Document> collectionOf (const juce::File& folder)
    {
        return systemStore().findOne (driver::DocumentBuilder().append ("watchedPath", folder.getFullPathName().toStdString()).build());
    }

    juce::String idOf (const juce::File& folder)
    {
        const auto doc = collectionOf (folder);
        return doc ? juce::String ((*doc)["userLibId"].getString()) : juce::String();
    }

    std::optional<driver::Document> soundAt (const juce::File& file)
    {
        return sounds().findOne (driver::DocumentBuilder().append ("filePath", file.getFullPathName().toStdString()).build());
    }

    // Whether the sound of the file is a member of the collection.
    bool isMember (const juce::File& file, const juce::String& collectionId)
    {
        return sounds().countDocuments (
                   driver::DocumentBuilder().append ("filePath", file.getFullPathName().toStdString()).append ("userLib", collectionId.toStdString()).build())
               > 0;
    }

    bool settle() { return waitUntilSettled (*watcher) && waitForJobs(); }

    std::unique_ptr<FolderWatcher> watcher;
};
} // namespace orvanta::test
