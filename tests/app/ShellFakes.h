/*
 * Stands in for the two interfaces the application shell talks to, its workspace and its services,
 * so tests can run the shell without the real ones. A test sets public fields to choose the
 * answers and reads counters and lists to see which calls arrived. The workspace is made through a
 * factory that passes ownership to the shell and leaves the test a plain pointer. Sign-in changes
 * happen only when a test calls report.
 */
#pragma once

#include "app/ShellServices.h"
#include "app/ShellWorkspace.h"
#include "core/VeskLogger.h"
#include "support/TestSupport.h"

#include <sys/stat.h>

#include <vector>

namespace orvanta::test
{
// A runtime folder of the test's own (the single-instance guard lives
// there) and debug lines in the log.
inline void useOwnRuntimeFolder()
{
    // The folder must exist before its mode can be set; 0700 keeps it to its owner, as a runtime
    // folder has to be. The last argument of setenv replaces a value that is already there, so
    // call this before the code under test reads the variable.
    const auto run = testHome().getChildFile ("run");
    run.createDirectory();
    ::chmod (run.getFullPathName().toRawUTF8(), 0700);
    ::setenv ("XDG_RUNTIME_DIR", run.getFullPathName().toRawUTF8(), 1);
    VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
}

// A workspace whose answers a test sets and whose calls it records.
class FakeWorkspace : public ShellWorkspace
{
public:
    // The shutdowns the last deleted workspace saw: the application deletes
    // its workspace at shutdown, so a test reads them from here afterwards.
    inline static int shutdownsOfLastDeleted = -1;
    // Copies the count out while the object still exists. Afterwards -1 means that no workspace
    // was deleted yet, and 0 that one was deleted without a shutdown.
    ~FakeWorkspace() override { shutdownsOfLastDeleted = shutdownsBegun; }

    bool performCommand (juce::CommandID id) override
    {
        // Recorded before the answer is given, so commands the workspace declines are listed too.
        performed.push_back (id);
        return handlesCommands;
    }
    void beginShutdown() override { ++shutdownsBegun; }
    bool isDatabaseBusy() override
    {
        ++busyChecks;
        return databaseBusy;
    }
    void stopDatabaseServer() override { ++serverStops; }
    void pauseCollectionSyncing (bool pause) override { syncPaused = pause; }
    bool isSendEnabled() const override { return sendEnabled; }
    bool hasSelectedResults() const override { return selection; }
    juce::String getExportTarget() const override { return exportTarget; }
    bool isPanelShowing (const juce::String& name) const override { return panelsShowing.contains (name); }
    int getRecalledViewPreset() const override { return viewPreset; }
    bool hasTargetedCollection() const override { return targetedCollection; }
    juce::Rectangle<int> getAboutPictureBounds() const override { return aboutPicture; }
    void showAbout (int w, int h) override { aboutShown = { w, h }; }
    void showPreferences() override { ++preferencesShown; }

    bool handlesCommands = true, databaseBusy = false, sendEnabled = true, selection = false, targetedCollection = false;
    bool syncPaused = false;
    juce::String exportTarget;
    juce::StringArray panelsShowing;
    int viewPreset = 0;
    juce::Rectangle<int> aboutPicture;
    juce::Point<int> aboutShown;
    std::vector<juce::CommandID> performed;
    int shutdownsBegun = 0, busyChecks = 0, serverStops = 0, preferencesShown = 0;
};

// The factory keeps a reference to the caller's pointer, so that variable must outlive it. Each
// call overwrites the pointer, which is valid only as long as the returned workspace.
inline WorkspaceFactory fakeWorkspaceFactory (FakeWorkspace*& made)
{
    return [&made] (MainWindow&, MainComponent&, LookAndFeelCache&, SkinController&) -> std::unique_ptr<ShellWorkspace>
    {
        auto w = std::make_unique<FakeWorkspace>();
        made = w.get();
        return w;
    };
}

// Services whose sign-in a test drives.
class FakeServices : public ShellServices
{
public:
    // There is room for one listener: a second one replaces the first, and removing one that is
    // not current changes nothing.
    void addSignInListener (SignInListener* l) override { listener = l; }
    void removeSignInListener (SignInListener* l) override
    {
        if (listener == l)
            listener = nullptr;
    }
    // Only notes the mode. The status stays as it is until the test calls report.
    void startAuthentication (int mode) override { modes.push_back (mode); }
    int getSignInStatus() const override { return status; }
    juce::String getClientId() const override { return "client-1"; }
    bool userAgreedToAnalytics() const override { return true; }
    bool checkConnectionNow() override
    {
        ++connectionChecks;
        return connected;
    }
    bool handleUri (const juce::String& text) override { return text.startsWith ("orvanta://"); }
    bool isCollectionSyncRunning() override { return syncing; }
    std::unique_ptr<juce::AnalyticsDestination> createAnalyticsDestination (bool) override { return {}; }
    juce::String getOpenedAudioDeviceName() override { return "Test Device"; }

    void report (int newStatus)
    {
        // Stored before the listener is told, so a listener that asks for the status during the
        // callback gets the new one.
        status = newStatus;
        if (listener != nullptr)
            listener->signInStatusChanged (newStatus);
    }

    SignInListener* listener = nullptr;
    std::vector<int> modes;
    int status = 0, connectionChecks = 0;
    bool connected = true, syncing = false;
};
} // namespace orvanta::test
