#pragma once

#include "core/VeskSound.h"
#include "search/SearchResultsUpdater.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

// Rewrites the file paths of sound records whose library has moved (another
// drive or mount point, another machine, a renamed folder, a database built on
// another platform) through a table of source folder -> target folder kept
// per user in the options ("RemapperMap_keys" / "RemapperMap_vals" with the
// user id as suffix, items joined with "|").
//
// The store is never changed: the updater rewrites the records of the search
// manager's result list around the rows in view and marks those whose file is
// missing (VeskSound::fileMissingFlag).
//
// One process-wide object (getInstance), deleted at shutdown. The table is
// edited on the message thread and read by the updater's thread; every read
// and edit of it is serialised under one lock.
class Remapper : public juce::DeletedAtShutdown
{
public:
    // The rows of the search manager's result list: a search manager gives its
    // list to startUpdating and detaches it before the list goes
    // (VeskSearchManager does so in its destructor and when its updater is
    // replaced).
    class Updater : public juce::Thread, public SearchResultsUpdater
    {
    public:
        explicit Updater (Remapper& owner);
        ~Updater() override;

        // Work on `count` rows from startRow (a negative count: to the last
        // row) and wake the thread, starting it when it is not running. An
        // open-ended request never moves the position back.
        void startUpdating (ResultList* results, int startRow, int count) override;
        // A new search: stop and go back to row 0 with an open range.
        void reset();
        void resetForNewSearch() override { reset(); }
        // Once this returns the thread no longer touches the list.
        void detachResults (const ResultList* results) override;

        int getNextRow() const noexcept { return nextRow; }
        int getEndRow() const noexcept { return endRow; } // -1: to the last row
        bool isStopped() const noexcept { return stopped; }
        bool isAttached() const;

        // Sent when the updater has reached the end of its rows or of the
        // requested range.
        juce::ChangeBroadcaster changeBroadcaster;

    private:
        void run() override;
        // Remaps the row at nextRow and moves on; the size of the list, or -1
        // when there is no list. Called with resultsLock held.
        int step();
        bool hasNothingToDo() const;

        Remapper& remapper;
        mutable std::mutex resultsLock; // held while the thread uses `results`
        ResultList* results = nullptr;
        bool leaving = false; // run is returning: set and read under resultsLock
        std::atomic<int> nextRow { 0 };
        std::atomic<int> endRow { -1 };
        std::atomic<bool> stopped { false };
    };

    // Null once the object has been deleted at shutdown.
    static Remapper* getInstance();

    // Reads the table of the current user (see setUserId).
    Remapper();
    ~Remapper() override;

    // The user whose table is used: the signed-in user's id (empty before
    // sign-in). A different id loads that user's table.
    void setUserId (const juce::String& newUserId);
    juce::String getUserId() const;

    // The table of the current user, converting a table stored in the older
    // form (joined with ",") once ("mapsConverted" set for the user).
    juce::StringPairArray loadMap();
    // Stores the table for the current user: the one given, or the
    // remapper's own when the one given is empty.
    void saveMapToSettings (const juce::StringPairArray& mapToSave);

    // While set (from construction) every change of the table is saved at
    // once; otherwise the table is saved when the remapper is destroyed.
    void setAutoSave (bool shouldAutoSave);

    // Adds a row, or replaces the target of the row whose source matches
    // (case ignored). Returns {source, target} as stored (folder forms).
    std::pair<juce::String, juce::String> addMapping (const juce::String& from, const juce::String& to);
    // Removes the row with exactly this stored source; false when none.
    bool removeMapping (const juce::String& source);
    bool hasMapping (const juce::String& path) const;
    juce::StringPairArray getMap() const;

    // The folder form of a path. A path of this system: an existing file or
    // a missing one named like an audio file gives its folder, anything else
    // stays, and the folder ends with the separator. A path written for
    // another platform ("C:\...", "\\server\..." here): the text up to its
    // last "/" or, without one, its last "\".
    static juce::String toFolderPath (const juce::String& path);
    // The path rewritten through the first row whose source the path's
    // folder contains (case ignored); `exists` tells whether the result is an
    // existing file or folder. With the option
    // "RemapperRemapMissingFilesOnly", an existing path stays as it is.
    juce::String remap (const juce::String& path, bool* exists) const;

    // Whether a path is written for this platform, and whether it names an
    // existing file or folder.
    static bool isNativePath (const juce::String& path);
    static bool pathExists (const juce::String& path);

    Updater& getUpdater() noexcept { return updater; }

private:
    juce::StringPairArray readMapLocked();

    mutable std::recursive_mutex mapLock; // guards map, userId and autoSave
    juce::StringPairArray map { true };
    juce::String userId;
    bool autoSave = true;
    Updater updater { *this };

    JUCE_DECLARE_NON_COPYABLE (Remapper)
};
