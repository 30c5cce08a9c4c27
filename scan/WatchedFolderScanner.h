#pragma once

#include "scan/FolderWatcher.h"

#include <optional>

// One scan job of the folder watcher: brings one watched-folder collection
// in step with its folder.
//
// - files: the sounds of the audio files directly in the folder. A new file
//   becomes a record of the collection, a file whose modification time
//   differs from its record's gets the record refreshed, and the record of a
//   file that has gone leaves the collection;
// - folders: a subfolder without a collection gets one (through the
//   watcher's creation queue), a child collection whose folder has gone is
//   deleted;
// - recursion: the child collections that exist are scanned too.
//
// Runs on the watcher's thread, on its own copy of the collection; reads the
// store with clients of its pool and hands every write to the message
// thread. Stops before its next file when the watcher's scans are cancelled
// or its thread is told to exit.
class FolderWatcher::Scanner
{
public:
    Scanner (FolderWatcher* owner, const CollectionInfo& collection, bool scanFiles, bool scanFolders, bool recurse);

    void scan();
    void calculateFileChanges();
    void calculateFolderChanges();
    VeskSound createOrUpdateSound (std::optional<VeskSound> existing, const juce::StringArray& group);

    const juce::Array<VeskSound>& getSoundsToAdd() const noexcept { return soundsToAdd; }
    const juce::StringArray& getIdsToDelete() const noexcept { return idsToDelete; }
    int getJobNumber() const noexcept { return jobNumber; }

private:
    // The log prefix of this job's lines.
    juce::String tag() const;

    FolderWatcher* owner;
    CollectionInfo collection;
    bool scanFiles, scanFolders, recurse;
    juce::String runId;
    juce::int64 createdMs;
    juce::Array<VeskSound> soundsToAdd;
    juce::StringArray idsToDelete;
    int jobNumber;

    JUCE_DECLARE_NON_COPYABLE (Scanner)
};
