#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The collection-tree repair with its safety copy. The server is stopped
// while the database folder is copied, the copy is compared file by file
// with the original (a copy that differs is removed and nothing is
// repaired), and the server runs again for the repair. When a repair pass
// fails, the server is stopped once more and the copy put back in place of
// the folder before the server starts again.
class RepairWithBackup
{
public:
    struct Steps
    {
        std::function<bool()> stopServer; // true once the server has exited
        std::function<bool()> startServer; // true once it answers again
        std::function<bool()> repair; // the repair passes; false when one failed
        juce::File databaseFolder;
        juce::File backupParent; // the backup goes into a new folder under it
        juce::String version; // names the backup folder
        std::function<bool (const juce::File&)> dispose; // takes the replaced folder away (the trash)
    };

    enum class Outcome
    {
        repaired, // the passes succeeded; the backup stays
        backupFailed, // no verified copy could be made; nothing was repaired
        restored, // a pass failed and the copy was put back
        restoreFailed, // a pass failed and the copy could not be put back
        serverFailed // the server could not be stopped or started again
    };

    // backup: the verified copy's folder, when one was made.
    static Outcome run (const Steps& steps, juce::File& backup);

    // True when both folders hold the same files (relative paths) with the
    // same bytes.
    static bool sameContents (const juce::File& a, const juce::File& b);
};
