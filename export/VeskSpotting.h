#pragma once

#include "platform/windowmsg/WindowMessages.h"

#include <juce_core/juce_core.h>

#include <string>

// Hands a just-exported sound to a running workstation: finds the target's
// main window, tells whether the target can take a spot now, finds the
// folder the export should go to, and delivers the region: to Pro Tools as
// a spot request through a window data message (RegionSpotterX11), to
// REAPER and Premiere Pro as small spot files in folders of the
// application-data folder that the workstation's side picks up.
// Message thread only.
class VeskSpotting
{
public:
    enum Target
    {
        none = 0,
        proTools = 1,
        reaper = 2,
        adobePremiere = 3
    };

    void setTarget (int newTarget) { target = newTarget; }
    int getTarget() const { return target; }

    // "session", "Pro Tools", "Reaper", "Adobe Premiere"; "" for another value.
    juce::String getTargetLabel() const;
    // The destination name of the target (the options key part); "Folder on Disk" for none.
    juce::String getDestinationName() const;
    static juce::String getWindowClass (int target);
    static juce::String getWindowTitle (int target);

    int getTargetSampleRate() const { return 48000; }

    // The folder the export for the current target is written to.
    juce::String getTransferPath();
    // The folder found automatically for the current target, or "".
    juce::String getAutoSessionPath();

    // Whether the target can take a spot now; the flag tells whether the
    // program has the access it needs (always so on this platform).
    bool isTargetAvailable (bool* hasAccess = nullptr);

    // Hands the region [start, end) of the exported file of length samples
    // to the target. False for no target, a length of 0 or less, a refused
    // or undelivered request, a spot file that could not be written, or a
    // Premiere Pro spot whose path holds a carriage return or line feed
    // (its spot file is one value per line).
    bool spotToTarget (const std::string& sourceFile, const std::string& regionName, juce::int64 length, juce::int64 start, juce::int64 end);

    // The target's main window, or 0. Logs each failed search.
    windowmsg::WindowId findTargetWindow (int targetToFind);
    bool bringTargetToFront();

    // The session file Pro Tools has open, or "".
    juce::String getProToolsSessionPath();

    static juce::File getReaperSpotFolder(); // "REAPERSpotFiles" in the application-data folder
    static juce::File getPremiereSpotFolder(); // "PremiereSpotFiles"
    static juce::File getReaperProjectPathFile(); // "ReaperProjectPath", written by the workstation's side
    static juce::File getPremiereProjectPathFile(); // "PremiereProjectPath"
    // The folder "Avid" of the user's configuration folder.
    static juce::File getAvidFolder();

    // Deletes both spot folders with everything in them.
    static void clearSpotFolders();

private:
    bool writeSpotFile (const juce::File& folder, const juce::MemoryBlock& content);

    int target = none;
};
