/*
 * Runs the application from launch to exit. Start-up claims the single instance, builds the look,
 * the skins and the window, and then, in a later message, starts sign-in; the command table and
 * the analytics session begin only once signInStatusChanged reports success. Quit requests meet in
 * systemRequestedQuit, where confirmQuit lets the process go, asks about a running sync, or starts
 * a QuitWait that polls the database and ends in quitAfterWait. The flag shutdownPending is shared
 * by the guard and shutdown, so the workspace's beginShutdown is called once whichever comes
 * first. Teardown goes from users to what they use: the window before the skins, the skins before
 * the look cache.
 */
#include "app/VeskApplication.h"

#include "app/CommandIds.h"
#include "app/Commander.h"
#include "app/CrashLog.h"
#include "app/CloudShellServices.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/QuitSignals.h"
#include "app/VersionInfo.h"
#include "app/VeskComponent.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "export/PartialExportFile.h"
#include "platform/instance/RuntimeFolder.h"
#include "platform/instance/SingleInstance.h"
#include "ui/look/Fonts.h"
#include "ui/look/LookAndFeelCache.h"
#include "ui/look/MessageDialog.h"
#include "ui/look/SkinController.h"

#include <csignal>

// Re-checks the database while the quit guard waits for it.
class VeskApplication::QuitWait : private juce::Timer
{
public:
    // Fixes the deadline as an absolute time, so slow timer ticks cannot stretch the wait. With
    // the defaults of 100 and 20000 ms the database is looked at up to about 200 times before the
    // wait gives up.
    QuitWait (VeskApplication& appToUse, int recheckMs, int boundMs)
        : app (appToUse)
        , deadline (juce::Time::getMillisecondCounterHiRes() + boundMs)
    {
        startTimer (recheckMs);
    }

private:
    void timerCallback() override
    {
        // Asked for again on each tick, because the window and its workspace may have gone since
        // the last one; no workspace counts as idle.
        auto* workspace = app.getWorkspace();
        const bool busy = workspace != nullptr && workspace->isDatabaseBusy();
        // Past the deadline a busy database no longer holds the quit back: the call below passes
        // busy on, and true there makes quitAfterWait stop the server first.
        if (busy && juce::Time::getMillisecondCounterHiRes() < deadline)
            return;

        // Stopped before the call, since nothing of this object may be touched after it.
        stopTimer();
        app.quitAfterWait (busy); // may delete this object
    }

    VeskApplication& app;
    const double deadline;
};

// Two nulls select the defaults in the other constructor, so both ways of construction share one
// body.
VeskApplication::VeskApplication()
    : VeskApplication (nullptr, nullptr)
{
}

// The default factory takes the raw services pointer. That works because services is declared
// before workspaceFactory and is therefore initialised first; swapping the two members would hand
// over a pointer that is not set yet.
VeskApplication::VeskApplication (std::unique_ptr<ShellServices> servicesToUse, WorkspaceFactory factory)
    : services (servicesToUse != nullptr ? std::move (servicesToUse) : std::make_unique<CloudShellServices>())
    , workspaceFactory (factory != nullptr ? std::move (factory) : VeskComponent::factory (services.get()))
{
    // The session length counts from construction, so it includes start-up and the time spent
    // signing in.
    sessionStartMs = juce::Time::currentTimeMillis();

    quitSignals = std::make_unique<QuitSignals> (
        [this] (int signalNumber)
        {
        // running is set only after the instance claim succeeds, so a launch that hands over and
        // ends adds no signal line to the log. The quit request below is made either way.
        if (running)
            VeskLogger::getInstance().logInfo ("VeskApplication::signalReceived:",
                                               juce::String (signalNumber == SIGTERM ? "SIGTERM" : "SIGINT") + ": quitting");
        systemRequestedQuit();
    });
}

// Resets the owners by hand because the order matters and differs from the reverse order of
// declaration that the language would use.
VeskApplication::~VeskApplication()
{
    // After a successful sign-in the listener is already gone and the flag is false; this covers
    // an exit while sign-in is still open.
    if (listeningToSignIn)
        services->removeSignInListener (this);

    // The wait's timer refers to this object and asks for the workspace, so it goes before the
    // window.
    quitWait = nullptr;
    syncDialog = nullptr;
    // The window was given references to the look cache and the skin controller, so it goes before
    // both.
    mainWindow = nullptr;
    commander = nullptr;
    // The look cache is a listener of the skin controller, so the controller goes while its
    // listener still exists.
    skinController = nullptr;
    // JUCE keeps a plain pointer to the default look, which the cache supplied; it is cleared
    // before the cache is deleted.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeelCache = nullptr;
    quitSignals = nullptr;
}

// Null when no application object exists or when the running one is of another class, so callers
// have to check.
VeskApplication* VeskApplication::getInstance() { return dynamic_cast<VeskApplication*> (juce::JUCEApplication::getInstance()); }

// Null before the window is made and after shutdown has dropped it. The quit guard reads that as
// an idle database.
ShellWorkspace* VeskApplication::getWorkspace() const
{
    if (mainWindow != nullptr)
        if (auto* main = mainWindow->getMainComponent())
            return main->getWorkspace();
    return nullptr;
}

//==============================================================================
bool VeskApplication::claimSingleInstance (const juce::String& commandLine)
{
    const auto fallback = ResourceUtilities::getAppDataFolder().getChildFile ("Runtime").getFullPathName().toStdString();
    // The folder under the application data is the fallback; an empty result means that no folder
    // could be used. The program then starts without the guard instead of refusing to start.
    const auto folder = instance::chooseRuntimeFolder (getApplicationName().toStdString(), fallback);
    if (folder.empty())
    {
        VeskLogger::getInstance().logError ("VeskApplication::initialise:", "No usable runtime folder; running without the single-instance guard");
        return true;
    }

    singleInstance = std::make_unique<instance::SingleInstance> (folder, getApplicationName().toStdString());
    const auto outcome = singleInstance->start (commandLine.toStdString(),
                                                [] (const std::string& text)
                                                {
        // The text is copied into the message and the application is looked up only on delivery,
        // so a message that arrives after the application has gone does nothing.
        juce::MessageManager::callAsync (
            [received = juce::String::fromUTF8 (text.c_str())]
            {
            if (auto* app = VeskApplication::getInstance())
                app->anotherInstanceStarted (received);
        });
    });

    switch (outcome)
    {
        case instance::SingleInstance::Outcome::primary:
            // Holding the lock is enough to go on. Without a listener only the hand-over from
            // later launches is lost.
            if (! singleInstance->isListening())
                VeskLogger::getInstance().logError ("VeskApplication::initialise:", "Could not listen for later launches");
            return true;
        case instance::SingleInstance::Outcome::handedOver:
            return false;
        // The lock is still held by someone, so this launch ends too; starting anyway would give
        // two instances working on the same data.
        case instance::SingleInstance::Outcome::primaryNotAnswering:
            VeskLogger::getInstance().logError ("VeskApplication::initialise:", "Another instance holds the lock but does not answer; quitting");
            return false;
        case instance::SingleInstance::Outcome::folderUnusable:
            // Leaves the switch for the code below, which carries on without the guard.
            break;
    }

    VeskLogger::getInstance().logError ("VeskApplication::initialise:", "The runtime folder cannot be used; running without the single-instance guard");
    singleInstance = nullptr;
    return true;
}

// The instance claim comes before everything else: removing leftover export files further down is
// right only while no other instance can be exporting.
void VeskApplication::initialise (const juce::String& commandLine)
{
    if (! claimSingleInstance (commandLine))
    {
        // Quits directly, not through the guard: there is no window or database yet. shutdown
        // still runs, and with running false and no window it skips the analytics, the audio and
        // the closing log lines.
        quit();
        return;
    }

    running = true;
    auto& log = VeskLogger::getInstance();
    CrashLog::install (log.getLogFile());

    log.logDebug ("VeskApplication::initialise:", {});
    log.writeRaw (VersionInfo::getVersionInfoText());

    // The only instance, before any export: what an export killed with an
    // earlier run left behind goes.
    PartialExportFile::removeLeftovers();

    lookAndFeelCache = std::make_unique<LookAndFeelCache>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeelCache->getLookAndFeel (LookAndFeelType::Main));

    skinController = std::make_unique<SkinController>(); // scans the skins and loads "Dark Mode"
    skinController->addListener (lookAndFeelCache.get());
    // The controller loaded its skin while it was being constructed, before the cache was
    // listening, so the first change is delivered by hand.
    lookAndFeelCache->skinChanged (*skinController);

    if (auto* fonts = Fonts::getInstance())
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (fonts->getRegularFont16().getTypefacePtr());

    mainWindow = std::make_unique<MainWindow> (getApplicationName(), *lookAndFeelCache, *skinController, commandManager, workspaceFactory);
    mainWindow->setUsingNativeTitleBar (true);
    mainWindow->setResizeLimits (1000, 600, 10000, 10000);
    mainWindow->setName (getApplicationName());

    // Sign-in starts from a later message, once initialise has returned. The safe pointer turns
    // the call into nothing if the application is deleted before then.
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<juce::AudioAppComponent> (this)]
        {
        if (auto* app = dynamic_cast<VeskApplication*> (safe.getComponent()))
            app->launchAuthenticator();
    });
}

void VeskApplication::launchAuthenticator()
{
    VeskLogger::getInstance().logDebug ("VeskApplication::initialise:", "launchAuthenticator...");

    // The flag keeps a repeated call from registering twice. Registration comes before
    // startAuthentication, so a status reported during that call is not missed.
    if (! listeningToSignIn)
    {
        services->addSignInListener (this);
        listeningToSignIn = true;
    }

    int mode = ShellServices::signInNormal;
    // A missing option counts as a first launch: it is stored as "0" and sign-in runs in normal
    // mode without testing the connection. On later launches the connection is tested, and a
    // failed test selects the mode without connection.
    if (Options::getBool ("IsFirstLaunch", true))
        Options::setValue ("IsFirstLaunch", "0");
    else if (! services->checkConnectionNow())
        mode = ShellServices::signInWithoutConnection;

    services->startAuthentication (mode);
}

// Waiting states keep the listener, success ends the listening, and other statuses ask to quit
// through the guard.
void VeskApplication::signInStatusChanged (int status)
{
    VeskLogger::getInstance().logDebug ("VeskApplication::authStatusChanged:", juce::String (status));

    switch (status)
    {
        case ShellServices::signInFailed:
        case ShellServices::signInInProgress:
            return; // the sign-in screen handles it
        case ShellServices::signedIn:
        case ShellServices::signedInOffline:
            // Taken off before the set-up runs, so a later sign-in by another user does not build
            // a second command table or log another launch event.
            services->removeSignInListener (this);
            listeningToSignIn = false;
            completeInitialization();
            return;
        default:
            systemRequestedQuit();
            return;
    }
}

void VeskApplication::completeInitialization()
{
    const auto clientId = services->getClientId();
    VeskLogger::getInstance().logDebug ("VeskApplication::completeInitialization:", "clientId: " + clientId);

    if (auto* analytics = juce::Analytics::getInstance())
    {
        analytics->setUserId (clientId);
        juce::StringPairArray userProperties;
        userProperties.set ("Source", getApplicationName());
        userProperties.set ("ClientId", clientId);
        analytics->setUserProperties (userProperties);

        // The analytics object takes ownership of the released pointer. The destination is added
        // before the first event is logged, so that event reaches it; with none created, nothing
        // is added.
        if (auto destination = services->createAnalyticsDestination (services->userAgreedToAnalytics()))
            analytics->addDestination (destination.release());

        analytics->logEvent ("Launched Session", getLaunchedSessionParameters(), 4);
    }

    VeskLogger::getInstance().logDebug ("VeskApplication::completeInitialization:", "Initializing commandeManager...");
    // The command table is given the workspace, so the window has to exist by now; initialise
    // makes it before sign-in starts.
    commander = std::make_unique<Commander> (commandManager, getWorkspace());
    commandManager.registerAllCommandsForTarget (commander.get());
}

juce::StringPairArray VeskApplication::getLaunchedSessionParameters()
{
    juce::StringPairArray p;
    p.set ("audioDevice", services->getOpenedAudioDeviceName());
    p.set ("os", juce::SystemStats::getOperatingSystemName());
    p.set ("cpuName", VersionInfo::getCpuBrand());
    p.set ("cpuCount", juce::String (juce::SystemStats::getNumCpus()));
    p.set ("cpuSpeed", juce::String (juce::SystemStats::getCpuSpeedInMegahertz()) + " MHz");
    // One is added to the reported size: 16383 is sent as "16384 MB".
    p.set ("ram", juce::String (juce::SystemStats::getMemorySizeInMegabytes() + 1) + " MB");
    p.set ("appVersion", getApplicationVersion());
    return p;
}

// 12.5 gives "12.5", 0.33333333 gives "0.333333", and 1234567 gives "1.23457e+06".
juce::String VeskApplication::formatSessionMinutes (double minutes) { return juce::String::formatted ("%g", minutes); }

juce::String VeskApplication::describeCommandLine (const juce::String& commandLine)
{
    juce::String out;
    auto rest = commandLine;
    for (auto at = rest.indexOf ("://"); at >= 0; at = rest.indexOf ("://"))
    {
        out << rest.substring (0, at + 3) << "...";
        auto end = at + 3;
        while (end < rest.length() && ! juce::CharacterFunctions::isWhitespace (rest[end]) && rest[end] != '"' && rest[end] != '\'')
            ++end;
        rest = rest.substring (end);
    }
    return out + rest;
}

void VeskApplication::anotherInstanceStarted (const juce::String& commandLine)
{
    // The services get the complete line, while the log below gets the shortened form.
    const bool forwarded = services->handleUri (commandLine);
    VeskLogger::getInstance().logDebug ("VeskApplication:anotherInstanceStarted:",
                                        (forwarded ? "Forwarded url: " : "New Instance started with cmd: ") + describeCommandLine (commandLine));
}

//==============================================================================
void VeskApplication::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    // Before sign-in completes there is no command table, and the list stays as it was passed in.
    if (commander != nullptr)
        commander->getAllCommands (commands);
}

void VeskApplication::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (commander != nullptr)
        commander->getCommandInfo (commandID, result);
}

bool VeskApplication::perform (const InvocationInfo& info)
{
    // Quitting goes through the guard, whoever asks.
    if (info.commandID == CommandIds::quit || info.commandID == juce::StandardApplicationCommandIDs::quit)
    {
        systemRequestedQuit();
        // Reports the command as handled even when the guard put the quit off, so nobody else acts
        // on it.
        return true;
    }

    // The workspace has the first say; a command it declines goes on to the command table.
    if (auto* workspace = getWorkspace(); workspace != nullptr && workspace->performCommand (info.commandID))
        return true;

    return commander != nullptr && commander->perform (info);
}

//==============================================================================
void VeskApplication::systemRequestedQuit()
{
    // On false there is nothing more to do here: the dialog's "Quit" button or the database wait
    // calls quit later.
    if (confirmQuit())
        quit();
}

// The wait object is kept until shutdown, so once a wait has begun, further quit requests are
// absorbed.
bool VeskApplication::isWaitingForDatabase() const { return quitWait != nullptr; }

void VeskApplication::setQuitWaitTiming (int recheckMs, int boundMs)
{
    // Clamped to a timer interval of at least 1 ms and a bound of at least 0, where 0 gives up at
    // the first recheck. A running wait keeps the values it was made with.
    quitRecheckMs = juce::jmax (1, recheckMs);
    quitWaitBoundMs = juce::jmax (0, boundMs);
}

bool VeskApplication::confirmQuit()
{
    if (isWaitingForDatabase())
        return false; // the wait quits by itself

    // Asked before the database check, because that check may begin the workspace's shutdown,
    // which cannot be taken back by "Cancel Shutdown".
    if (services->isCollectionSyncRunning())
    {
        showSyncDialog();
        return false;
    }

    return confirmDatabaseIdle();
}

// True means the caller may quit now. Otherwise the workspace is told to wind down, and a wait is
// started that quits by itself.
bool VeskApplication::confirmDatabaseIdle()
{
    auto* workspace = getWorkspace();
    if (workspace == nullptr || ! workspace->isDatabaseBusy())
        return true;

    // Cleared before the call, so shutdown does not begin it a second time. When the database is
    // idle the flag stays set and shutdown does this step.
    if (shutdownPending)
    {
        shutdownPending = false;
        workspace->beginShutdown();
    }

    quitWait = std::make_unique<QuitWait> (*this, quitRecheckMs, quitWaitBoundMs);
    return false;
}

void VeskApplication::quitAfterWait (bool databaseStillBusy)
{
    if (databaseStillBusy)
    {
        VeskLogger::getInstance().logError ("VeskApplication::confirmQuit:", "The database is still busy after " + juce::String (quitWaitBoundMs)
                                                                                 + " ms; stopping the database server and quitting");
        if (auto* workspace = getWorkspace())
            workspace->stopDatabaseServer();
    }

    // Calls quit directly: the wait object still exists, so the guard would answer false for ever.
    quit();
}

void VeskApplication::showSyncDialog()
{
    // One dialog is kept and reused; a further quit request while it shows leaves it as it is.
    if (syncDialog == nullptr)
        syncDialog = std::make_unique<MessageDialog>();
    else if (syncDialog->isShowing())
        return;

    auto options = MessageDialog::Options()
                       .withTitle ("Sync In Progress!", false)
                       .withMessage ("A Collection Sync operation is still in progress.\nIf you quit the application now, the sync operation will "
                                     "not finish\nuntil the next time you log into this system.")
                       .withPrimaryButton (
                           "Cancel Shutdown", [] {}, 0)
                       .withSecondaryButton ("Quit",
                                             [this]
                                             {
        // This resets the dialog, not the pointer that owns it, so the object survives its own
        // button's callback.
        syncDialog->reset();
        // Pausing need not end the sync at once. The code below therefore goes to the database
        // check directly; confirmQuit could find the sync still running and ask again.
        if (auto* workspace = getWorkspace())
            workspace->pauseCollectionSyncing (true);
        // The sync is answered; the database wait still applies.
        if (! isWaitingForDatabase() && confirmDatabaseIdle())
            quit();
                       });
    syncDialog->setOptions (options);
    syncDialog->show (400, 183);
}

//==============================================================================
juce::StringArray VeskApplication::getRenderingEngines() const { return mainWindow != nullptr ? mainWindow->getRenderingEngines() : juce::StringArray(); }

void VeskApplication::setRenderingEngine (int index)
{
    if (mainWindow != nullptr && index != mainWindow->getCurrentRenderingEngine())
        mainWindow->updateRenderingEngine (index);
}

void VeskApplication::shutdown()
{
    // Drops the timer first, so it cannot fire into a workspace that is being taken down.
    quitWait = nullptr;

    // A launch that handed over to another instance has no window and skips the whole block.
    if (mainWindow != nullptr)
    {
        VeskLogger::getInstance().logDebug ("VeskApplication::shutdown:", "Shutting down...");

        // Milliseconds to minutes: 90000 ms gives 90 s and then 1.5.
        const auto minutes = (double) (juce::Time::currentTimeMillis() - sessionStartMs) * 0.001 / 60.0;
        if (auto* analytics = juce::Analytics::getInstance())
        {
            juce::StringPairArray parameters;
            parameters.set ("Value", formatSessionMinutes (minutes));
            parameters.set ("sessionDurationMins", formatSessionMinutes (minutes));
            analytics->logEvent ("Closed Session", parameters, 4);
        }

        // The device is closed while the window still exists. The workspace's destructor can still
        // take its callback off the device manager, which belongs to this object's base class.
        shutdownAudio();

        // Still set when the guard found the database idle or was never asked, so the workspace
        // gets its notice here, before it is destroyed.
        if (shutdownPending)
        {
            shutdownPending = false;
            if (auto* workspace = getWorkspace())
                workspace->beginShutdown();
        }

        mainWindow = nullptr;
    }

    if (running)
        VeskLogger::getInstance().logDebug ("VeskApplication::shutdown:", "Done.");

    // The next launch may become the primary from here on.
    singleInstance = nullptr;

    // Last: the options store goes the way it was made, so every later read
    // gets its default and no later write reaches the file.
    delete Options::getInstance();
}
