#pragma once

#include "core/CollectionInfo.h"
#include "core/OptionListener.h"
#include "core/VeskBroadcaster.h"
#include "core/VeskSound.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <future>
#include <set>
#include <string>

class VeskDatabase;

// Told about a scan's progress on the scanner's thread.
class VeskScanListener : public VeskListener
{
public:
    virtual void scanStarted (VeskBroadcaster* source) = 0;
    virtual void progress (VeskBroadcaster* source, const juce::String& text, int count) = 0;
    virtual bool shouldCancel (VeskBroadcaster* source) = 0;
    virtual void finished (VeskBroadcaster* source, const juce::StringArray& skippedFiles, const juce::String& maintenanceTransaction) = 0;
    virtual void status (VeskBroadcaster*, const juce::String&, const juce::String&, const juce::String&) {}
};

// Library scanning: deciding which files of a folder make one sound.
//
// A multi-channel recording may be stored as one mono file per channel
// (Take1.L.wav, Take1.R.wav, ...). A channel file carries a channel suffix as
// the last dot-separated part of its name before at most one extension; the
// files that share a base path (the full path without suffix and extension)
// are one multi-mono sound, ordered by channel.
//
// A run walks the given files and folders on the thread "VeskScanThread",
// makes one record per sound, mirrors folders as collections below the
// target collection (option importFolderStructure), hands the records to the
// store as it goes, in batches of at most maxSoundsPerHandOver records or
// maxMillisecondsPerHandOver (so that an end of the process keeps what was
// scanned before it), and appends what it could not import, or the store
// refused, to the skipped-files log.
class VeskScanner : public juce::Thread, public VeskBroadcaster, public OptionListener
{
public:
    VeskScanner();
    ~VeskScanner() override;

    // Sets up a run (message thread, no run in progress) and starts the thread.
    void startScan (VeskDatabase* store, const juce::StringArray& files, const CollectionInfo& target);

    // Listeners are added and removed while no run is in progress.
    void addScanListener (VeskScanListener* listener) { VeskBroadcaster::listeners.push_back (listener); }

    void run() override;
    void optionChanged (OptionBroadcaster* source, const juce::Identifier& key) override;

    // False when the run was cancelled. Folders already walked in this run
    // (reached again through a symbolic link) are skipped. The collections of
    // the folder structure are made with the message thread locked; when the
    // lock cannot be had because the thread is asked to stop, the run ends.
    bool processFolder (juce::AudioFormatManager& manager, const juce::File& path, const juce::String& transaction, juce::int64 time, juce::Thread* thread,
                        const CollectionInfo& parentCollection);
    void processFile (juce::AudioFormatManager& manager, const juce::File& file, const juce::StringArray& multimonoFiles, const juce::String& transaction,
                      juce::int64 time, const CollectionInfo& collection);
    VeskSound createSound (juce::AudioFormatManager& manager, const juce::File& file, const juce::StringArray& multimonoFiles, const juce::String& transaction,
                           juce::int64 time, const CollectionInfo& collection);
    void addSkippedFile (const juce::String& path) { skippedFiles.add (path); }
    void writeSkippedFilesLog() { writeSkippedFilesLog (getSkippedFilesLog(), skippedFiles, invalidMetadataLines); }

    const juce::String& getMaintenanceTransaction() const { return maintenanceTransaction; }
    int getFilesProcessed() const { return filesProcessed; }

    // The grouped contents of one folder: one entry per sound, each the full
    // paths of its files, channel files in channel order. The first member of a
    // group is the sound's main file.
    class FolderEntry
    {
    public:
        explicit FolderEntry (const juce::String& folderPath);

        const juce::String& getPath() const { return path; }
        juce::Array<juce::StringArray> getGroups() const { return groups; }

    private:
        juce::String path;
        juce::Array<juce::StringArray> groups;
    };

    // Whether file is a channel file; when expectedBase is not empty, also
    // whether its base path is exactly expectedBase (a base that merely begins
    // another one, Take1 of Take10.R, is a different recording).
    static bool parseChannelFile (const juce::File& file, const juce::String& expectedBase, juce::String* outBase = nullptr, juce::String* outSuffix = nullptr);

    static bool isChannelSuffix (const juce::String& text);
    // "L" 1, "R" 2, "C" 3, "LFE" 4, "Ls" 5, "Rs" 6, "A<n>"/"a<n>" n, else 9999.
    static int getChannelRank (const juce::String& text);
    // -1, 0 or 1 by the channel ranks of the two files' suffixes.
    static int compareChannelFiles (const juce::File& a, const juce::File& b);

    // The ordered group of one file among the files of its folder, or an empty
    // list when the file is not a channel file.
    static juce::StringArray findMultimonoSiblings (const juce::File& file);

    static constexpr int notAChannel = 9999;

    // The bounds of a batch of records handed to the store during a run.
    static constexpr int maxSoundsPerHandOver = 250;
    static constexpr juce::int64 maxMillisecondsPerHandOver = 2000;

    // The per-file settings of the record builder.
    struct ScanContext
    {
        juce::String userId;
        juce::String collectionId;
        juce::String maintenanceTransaction;
        juce::int64 time = 0; // milliseconds since 1970
        bool isUpdate = false;
        bool addToCollectionsToSync = true;
        juce::ValueTree existing; // the existing sound's tree, when isUpdate
    };

    struct ScanResult
    {
        VeskSound sound; // no properties: the file was not imported
        juce::StringPairArray invalidFields { true }; // field -> value as read
    };

    // Builds the record of one file (or multi-mono group, given as
    // multimonoFiles) from its reader and metadata. Keeps no state.
    static ScanResult createMetadataWithFile (juce::AudioFormatManager& formatManager, const juce::File& file, const juce::StringArray& multimonoFiles,
                                              const ScanContext& context);

    // Repairs text fields holding invalid UTF-8 in place ("?" for every
    // invalid sequence) and answers field -> value as read for each. An
    // invalid "filePath" is reported and left alone, and the walk ends there.
    static juce::StringPairArray validateMetadata (VeskSound& sound);

    // The skipped-files log in the diagnostics folder.
    static juce::File getSkippedFilesLog();
    // Appends one dated section (skipped paths, then the invalid-field lines)
    // to log, with CR LF line breaks.
    static void writeSkippedFilesLog (const juce::File& log, const juce::StringArray& skippedFiles, const juce::StringArray& invalidMetadataLines);
    // The date of a log section: day and hour without a leading zero ("5 Dec 2026 9:05:03").
    static juce::String formatLogSectionTime (juce::Time time);

private:
    bool reportProgress (const juce::String& text, juce::Thread* thread);

    // The run's records go to the store in batches, one batch written while
    // the next is made; the records it refuses become skipped files.
    void addToBatch (const VeskSound& sound);
    void handOverBatch();
    void waitForHandOver();

    int filesProcessed = 0;
    juce::StringArray skippedFiles;
    juce::StringArray invalidMetadataLines;
    std::atomic<bool> logScanFailures { true }; // also set on the message thread
    VeskDatabase* database = nullptr;
    juce::StringArray filesToScan;
    CollectionInfo targetCollection;
    juce::String maintenanceTransaction;
    juce::AudioFormatManager formatManager;
    std::set<std::string> visitedFolders; // canonical paths walked in this run
    juce::Array<VeskSound> batch; // records not yet handed to the store
    juce::int64 batchStarted = 0; // when its first record came
    std::future<juce::StringArray> handingOver; // the batch being written: gives the paths refused
};
