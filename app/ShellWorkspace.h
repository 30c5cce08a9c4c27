#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class LookAndFeelCache;
class MainComponent;
class MainWindow;
class SkinController;

// The working interface below the main window's menu bar (the one
// VeskComponent), as the application shell reaches it: the application
// object, the main component and the command table use nothing else of it.
class ShellWorkspace : public juce::Component
{
public:
    ~ShellWorkspace() override = default;

    // The first step of every invoked command: true when it was handled
    // here. The "Quit" command never arrives: the application routes it
    // through its quit guard first.
    virtual bool performCommand (juce::CommandID commandId) = 0;

    //==============================================================================
    // Quitting.

    // Stops the scans, the folder watcher and the database (its jobs and
    // its server child) and shows the shutdown screen. The application
    // calls it once per run.
    virtual void beginShutdown() = 0;

    // True while the database object holds a search job, has queued or
    // running jobs, holds a client or pool, or its server child has not
    // exited (VeskDatabase::isBusy).
    virtual bool isDatabaseBusy() = 0;

    // Ends the database server child now; the quit guard's last resort
    // when the database stays busy past its bound.
    virtual void stopDatabaseServer() = 0;

    // Pauses (true) or resumes the collection cache's syncing.
    virtual void pauseCollectionSyncing (bool pause) = 0;

    //==============================================================================
    // The live state of the command table, read whenever a menu opens or a
    // key press looks for its command.

    // The send flag: true at start, written by the waveform view.
    virtual bool isSendEnabled() const = 0;
    // Whether a row of the results table is selected.
    virtual bool hasSelectedResults() const = 0;
    // The current send destination ("Pro Tools", "Reaper", "Adobe Premiere",
    // "Drag & Drop" or "Folder on Disk").
    virtual juce::String getExportTarget() const = 0;
    // Whether the dockable panel of that name ("Collections", "File Info",
    // "Import") shows.
    virtual bool isPanelShowing (const juce::String& panelName) const = 0;
    // The view preset last recalled (1 to 5), 0 before any recall.
    virtual int getRecalledViewPreset() const = 0;
    // Whether the collections panel has a targeted collection.
    virtual bool hasTargetedCollection() const = 0;

    //==============================================================================
    // The menu entries that the main component opens itself.

    // The size of the About panel's background picture (0 × 0 when missing).
    virtual juce::Rectangle<int> getAboutPictureBounds() const = 0;
    virtual void showAbout (int width, int height) = 0;
    virtual void showPreferences() = 0;
};

// Builds the workspace of a main component (the window, the component that
// holds it, and the look kit it draws with).
using WorkspaceFactory = std::function<std::unique_ptr<ShellWorkspace> (MainWindow&, MainComponent&, LookAndFeelCache&, SkinController&)>;
