#pragma once

#include "app/ShellServices.h"
#include "app/ShellWorkspace.h"
#include "database/driver/DriverInstance.h"
#include "playback/AudioResources.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class Commander;
class LookAndFeelCache;
class MainWindow;
class MessageDialog;
class QuitSignals;
class SkinController;

namespace instance
{
class SingleInstance;
}

// The one application object. It owns the main window, the command manager
// and the command table, the look kit, the shared audio resources, the
// database driver's process-wide set-up and the process's only audio device
// manager (through the AudioAppComponent base; it never plays anything
// itself). It keeps the process to one instance per user, forwards a later
// launch's command line to the sign-in callback handling, waits for
// sign-in before it registers the commands, and guards quitting: every quit
// request (the close button, the system, SIGTERM and SIGINT, the "Quit"
// command, the sync dialog's "Quit", a failed sign-in) passes the one guard,
// which asks while a collection sync runs and waits, for a bounded time,
// until the database is idle. Message thread only.
class VeskApplication : public juce::JUCEApplication, public juce::AudioAppComponent, private ShellServices::SignInListener
{
public:
    VeskApplication();
    // The services and the workspace factory to use (tests); by default the
    // cloud client's services and VeskComponent.
    VeskApplication (std::unique_ptr<ShellServices> services, WorkspaceFactory workspaceFactory);
    ~VeskApplication() override;

    static VeskApplication* getInstance();

    //==============================================================================
    const juce::String getApplicationName() override { return "Orvanta"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    // The framework's own guard is one lock for the whole machine and never
    // delivers the command line on Linux; initialise does both itself.
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override { bufferToFill.clearActiveBufferRegion(); }

    //==============================================================================
    // True when the process may quit now; otherwise it asked the user (a
    // sync runs) or started waiting for the database, and quits by itself
    // once the wait is over.
    bool confirmQuit();
    void launchAuthenticator();
    void completeInitialization();

    MainWindow* getMainWindow() const { return mainWindow.get(); }
    juce::ApplicationCommandManager& getCommandManager() { return commandManager; }
    juce::AudioDeviceManager& getDeviceManager() { return deviceManager; }
    // The main component's workspace (VeskComponent), null without a window.
    ShellWorkspace* getWorkspace() const;
    ShellServices& getServices() const { return *services; }
    Commander* getCommander() const { return commander.get(); }
    AudioResources& getAudioResources() { return audioResources; }
    MessageDialog* getSyncDialog() const { return syncDialog.get(); }
    bool isWaitingForDatabase() const;

    juce::StringArray getRenderingEngines() const;
    void setRenderingEngine (int index);

    // How often the quit guard looks at the database again while it waits,
    // and how long it waits before it stops the database server and quits.
    void setQuitWaitTiming (int recheckMs, int boundMs);
    static constexpr int defaultQuitRecheckMs = 100;
    static constexpr int defaultQuitWaitBoundMs = 20000;

    //==============================================================================
    // The event parameters of "Launched Session".
    juce::StringPairArray getLaunchedSessionParameters();
    // A session length in minutes as the "Closed Session" event gives it
    // (general number format, up to six significant digits).
    static juce::String formatSessionMinutes (double minutes);
    // The command line as the log shows it: every URI cut after its scheme,
    // so that no sign-in token reaches the log.
    static juce::String describeCommandLine (const juce::String& commandLine);

private:
    class QuitWait;

    bool claimSingleInstance (const juce::String& commandLine);
    void signInStatusChanged (int status) override;
    bool confirmDatabaseIdle();
    void showSyncDialog();
    void quitAfterWait (bool databaseStillBusy);

    driver::DriverInstance databaseDriver;
    std::unique_ptr<ShellServices> services;
    WorkspaceFactory workspaceFactory;
    std::unique_ptr<MainWindow> mainWindow;
    AudioResources audioResources;
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<LookAndFeelCache> lookAndFeelCache;
    std::unique_ptr<SkinController> skinController;
    std::unique_ptr<Commander> commander;
    juce::int64 sessionStartMs = 0;
    bool shutdownPending = true;

    std::unique_ptr<instance::SingleInstance> singleInstance;
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<MessageDialog> syncDialog;
    std::unique_ptr<QuitWait> quitWait;
    int quitRecheckMs = defaultQuitRecheckMs, quitWaitBoundMs = defaultQuitWaitBoundMs;
    bool listeningToSignIn = false, running = false;

    JUCE_DECLARE_NON_COPYABLE (VeskApplication)
};
