/*
 * Runs the application object against fake services and a fake workspace, and follows it from
 * start-up through sign-in and commands to quitting and shutdown. ApplicationTest supplies the
 * order that most tests rely on: start() creates and initialises the application and waits for its
 * sign-in listener, signIn() reports a status that brings the commands into being, and TearDown()
 * shuts down before deleting. Much of the work arrives through the message loop, so tests pump it
 * until a condition holds, or for a fixed time when they must show that nothing happens. The plain
 * tests at the end cover text formatting, signals and the crash log.
 */
#include "ShellFakes.h"
#include "app/CommandIds.h"
#include "app/Commander.h"
#include "app/CrashLog.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/QuitSignals.h"
#include "app/VeskApplication.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "platform/instance/SingleInstance.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/ColourIds.h"
#include "ui/look/MessageDialog.h"
#include "ui/look/SkinController.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using orvanta::test::FakeServices;
using orvanta::test::FakeWorkspace;
using orvanta::test::pumpFor;
using orvanta::test::pumpUntil;

namespace
{
// True once the message loop has been asked to stop. The tests pump the loop themselves, so they
// can observe a quit without the process ending.
bool quitRequested() { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }

// Reads the file again on each call, so a polling test sees lines written since its last look.
juce::String logText() { return VeskLogger::getInstance().getLogFile().loadFileAsString(); }

// One application object per test (each test runs in its own process),
// with fake services and workspace and its own runtime folder.
class ApplicationTest : public orvanta::test::DisplayTest
{
protected:
    void SetUp() override { orvanta::test::useOwnRuntimeFolder(); }

    void TearDown() override
    {
        // A test may already have called shutdown() itself, so the application has to accept a
        // second call. The pointer is null if a test failed before creating it or has already
        // deleted it.
        if (app != nullptr)
            app->shutdown();
        app = nullptr;
    }

    // Brings the application to the point where it listens for a sign-in result. The option is
    // written before initialise() so that the launch sees it. Ownership of the services moves into
    // the application, which is why a raw pointer is kept first; the factory fills in workspace. A
    // failed ASSERT here leaves only this function, not the calling test.
    void start (bool firstLaunch = false)
    {
        if (! firstLaunch)
            Options::setValue ("IsFirstLaunch", "0");
        auto s = std::make_unique<FakeServices>();
        services = s.get();
        app = std::make_unique<VeskApplication> (std::move (s), orvanta::test::fakeWorkspaceFactory (workspace));
        app->initialise ({});
        ASSERT_NE (workspace, nullptr);
        ASSERT_TRUE (pumpUntil ([this] { return services->listener != nullptr; }, 5000)) << "launchAuthenticator never ran";
    }

    // The offline result is enough to create the commands. The application stops listening after
    // it, so a test that wants to report another status has to do so before calling this.
    void signIn()
    {
        services->report (ShellServices::signedInOffline);
        ASSERT_NE (app->getCommander(), nullptr);
    }

    // Windows of parallel test processes share the display's focus.
    orvanta::test::ScopedMachineLock displayLock { "x11-display-focus" };
    // Declared after the lock and therefore destroyed before it, so the display stays reserved
    // until the window is gone.
    std::unique_ptr<VeskApplication> app;
    // Owned by the application; do not use it after app is reset.
    FakeServices* services = nullptr;
    // Set by the workspace factory and owned by the application. shutdown() deletes the object, so
    // tests read the static shutdownsOfLastDeleted afterwards instead of this pointer.
    FakeWorkspace* workspace = nullptr;
};
} // namespace

TEST_F (ApplicationTest, TheWindowIsTitledAndLimitedAndTheDarkSkinIsApplied)
{
    start();
    auto* window = app->getMainWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Orvanta");
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_FALSE (window->isVisible()) << "the workspace shows it during start-up";

    auto* limits = window->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 1000);
    EXPECT_EQ (limits->getMinimumHeight(), 600);
    EXPECT_EQ (limits->getMaximumWidth(), 10000);
    EXPECT_EQ (limits->getMaximumHeight(), 10000);
    window->setVisible (true);
    // The request passes through the constrainer, which must raise 400 by 300 to at least 1000 by
    // 600.
    window->setBoundsConstrained ({ 0, 0, 400, 300 });
    EXPECT_GE (window->getWidth(), 1000);
    EXPECT_GE (window->getHeight(), 600);

    // The expected colour is parsed from the theme file, so editing the theme's colours does not
    // break the test.
    std::map<juce::String, juce::Colour> skin;
    ASSERT_TRUE (SkinController::parseSkin (ResourceUtilities::getThemesFolder().getChildFile ("Dark Mode.json").loadFileAsString(), skin));
    EXPECT_EQ (juce::LookAndFeel::getDefaultLookAndFeel().findColour (::ColourIds::backgroundA), skin.at ("backgroundA"));

    const auto engines = window->getRenderingEngines();
    EXPECT_EQ (engines, juce::StringArray ({ "Software Renderer", "OpenGL Renderer" }));
}

TEST_F (ApplicationTest, ACommandExistsOnlyOnceSignInHasSucceeded)
{
    start();
    auto& manager = app->getCommandManager();
    auto* main = app->getMainWindow()->getMainComponent();
    EXPECT_EQ (manager.getNumCommands(), 0);
    // The menus already have their names before sign-in; only their items are absent.
    for (const auto& name : main->getMenuBarNames())
        EXPECT_EQ (main->getMenuForIndex (0, name).getNumItems(), 0) << name;

    services->report (ShellServices::signInInProgress);
    EXPECT_EQ (app->getCommander(), nullptr);

    signIn();
    // The total of all registered commands. Adding or removing a command means changing this
    // number.
    EXPECT_EQ (manager.getNumCommands(), 157);
    for (const auto& name : main->getMenuBarNames())
        EXPECT_GT (main->getMenuForIndex (0, name).getNumItems(), 0) << name;
    EXPECT_EQ (services->listener, nullptr) << "stops listening once signed in";
}

TEST_F (ApplicationTest, AKeyPressOnTheWindowReachesItsCommand)
{
    start();
    signIn();
    auto* window = app->getMainWindow();
    window->setVisible (true);
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    // Sent through the native peer, so the press takes the window's own route to the key mappings
    // instead of calling the command directly.
    peer->handleKeyPress (juce::KeyPress ('7'));
    ASSERT_TRUE (pumpUntil ([&] { return ! workspace->performed.empty(); }, 3000));
    EXPECT_EQ (workspace->performed, std::vector<juce::CommandID> { 0x200059 });

    // A disabled command's key does nothing...
    workspace->performed.clear();
    const auto ctrl = juce::ModifierKeys::commandModifier;
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey, ctrl, 0));
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time.
    pumpFor (200);
    EXPECT_TRUE (workspace->performed.empty());

    // ...until its state allows it; both keys of "Delete from Orvanta" work.
    workspace->selection = true;
    // The test flips the selection flag and notifies nobody, so the command's state has to be
    // asked for again by the time the key is handled.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::backspaceKey, ctrl, 0));
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::deleteKey, ctrl, 0));
    ASSERT_TRUE (pumpUntil ([&] { return workspace->performed.size() >= 2; }, 3000));
    EXPECT_EQ (workspace->performed, (std::vector<juce::CommandID> { CommandIds::deleteFromLibrary, CommandIds::deleteFromLibrary }));
}

// With handlesCommands off the workspace records a request but declines it, and the command table
// decides the result. Mute is accepted there and solo is not, yet both appear in performed because
// the workspace was asked first.
TEST_F (ApplicationTest, PerformAsksTheWorkspaceThenTheCommandTable)
{
    start();
    signIn();
    workspace->handlesCommands = false;
    using Info = juce::ApplicationCommandTarget::InvocationInfo;
    EXPECT_TRUE (app->perform (Info (CommandIds::toggleMute)));
    EXPECT_FALSE (app->perform (Info (CommandIds::toggleSolo)));
    EXPECT_EQ (workspace->performed, (std::vector<juce::CommandID> { CommandIds::toggleMute, CommandIds::toggleSolo }));
    EXPECT_FALSE (quitRequested());
}

TEST_F (ApplicationTest, QuittingWhileTheDatabaseIsBusyWaitsOnATimerThenQuits)
{
    start();
    signIn();
    workspace->databaseBusy = true;

    app->systemRequestedQuit();
    EXPECT_EQ (workspace->shutdownsBegun, 1);
    EXPECT_TRUE (app->isWaitingForDatabase());
    app->systemRequestedQuit(); // a second request joins the wait
    EXPECT_EQ (workspace->shutdownsBegun, 1);

    // Re-checked from a timer (every 100 ms), not on every turn of the loop.
    const auto checksBefore = workspace->busyChecks;
    // Half a second at 100 ms gives about five checks. The limits of 2 and 8 leave room for late
    // timers, while a check on every loop turn would go far beyond 8.
    pumpFor (500);
    EXPECT_FALSE (quitRequested());
    EXPECT_LE (workspace->busyChecks - checksBefore, 8);
    EXPECT_GE (workspace->busyChecks - checksBefore, 2);

    workspace->databaseBusy = false;
    EXPECT_TRUE (pumpUntil (quitRequested, 2000));
    // The database became free in time, so its server was not stopped by force.
    EXPECT_EQ (workspace->serverStops, 0);

    app->shutdown(); // deletes the workspace
    EXPECT_EQ (FakeWorkspace::shutdownsOfLastDeleted, 1) << "shutdown does not begin it again";
}

TEST_F (ApplicationTest, ADatabaseThatStaysBusyPastTheBoundIsStoppedAndTheProcessQuits)
{
    start();
    signIn();
    // The second value is the longest wait in milliseconds and returns in the log line below. It
    // is set before the quit request so that this wait already uses it.
    app->setQuitWaitTiming (20, 300);
    workspace->databaseBusy = true;

    app->systemRequestedQuit();
    EXPECT_TRUE (pumpUntil (quitRequested, 5000));
    EXPECT_EQ (workspace->serverStops, 1);
    EXPECT_TRUE (logText().contains ("VeskApplication::confirmQuit:\tThe database is still busy after 300 ms; stopping the database server and quitting"));
}

// An idle quit leaves the workspace alone until shutdown(), which begins its shutdown then. In the
// busy case the request has already begun it, and shutdown() must not add a second one; both ways
// end with a count of 1.
TEST_F (ApplicationTest, AnIdleQuitQuitsAtOnceAndShutdownBeginsTheWorkspaceShutdownOnce)
{
    start();
    signIn();
    app->systemRequestedQuit();
    EXPECT_TRUE (quitRequested());
    EXPECT_EQ (workspace->shutdownsBegun, 0);
    app->shutdown(); // deletes the workspace
    EXPECT_EQ (FakeWorkspace::shutdownsOfLastDeleted, 1);
}

// Every way of asking to quit passes the one guard: with the database busy
// none of them ends the loop at once; each begins the workspace shutdown.
enum class QuitPath
{
    closeButton,
    quitCommand,
    frameworkQuitCommand,
    unknownSignInStatus,
    signal,
    syncDialogQuit
};

// Joins the application fixture to the parameter, so a test body can use start(), signIn() and
// GetParam() together.
class QuitPathTest : public ApplicationTest, public ::testing::WithParamInterface<QuitPath>
{
};

TEST_P (QuitPathTest, PassesTheDatabaseGuard)
{
    start();
    // Signing in ends the application's listening, so the unknown status must be reported in place
    // of a successful sign-in, not after it.
    if (GetParam() != QuitPath::unknownSignInStatus)
        signIn();
    workspace->databaseBusy = true;

    switch (GetParam())
    {
        case QuitPath::closeButton:
            app->getMainWindow()->closeButtonPressed();
            break;
        case QuitPath::quitCommand:
            // The false asks for a synchronous call, so the quit request has been made when this
            // returns.
            ASSERT_TRUE (app->getCommandManager().invokeDirectly (CommandIds::quit, false));
            break;
        case QuitPath::frameworkQuitCommand:
            EXPECT_TRUE (app->perform (juce::ApplicationCommandTarget::InvocationInfo (juce::StandardApplicationCommandIDs::quit)));
            break;
        case QuitPath::unknownSignInStatus:
            services->report (16);
            break;
        case QuitPath::signal:
            std::raise (SIGTERM);
            // Raising the signal does not run the quit request on the spot; it reaches the
            // application through the message loop.
            ASSERT_TRUE (pumpUntil ([&] { return workspace->shutdownsBegun > 0; }, 3000));
            break;
        case QuitPath::syncDialogQuit:
        {
            // A running sync puts a question before the guard. Nothing may begin until Quit is
            // chosen; that choice pauses the sync and then meets the busy database like the other
            // paths.
            services->syncing = true;
            app->systemRequestedQuit();
            auto* dialog = app->getSyncDialog();
            ASSERT_NE (dialog, nullptr);
            ASSERT_NE (dialog->getSecondaryButton(), nullptr);
            EXPECT_EQ (workspace->shutdownsBegun, 0) << "asks before anything";
            dialog->getSecondaryButton()->triggerClick();
            pumpUntil ([&] { return workspace->syncPaused; }, 2000);
            EXPECT_TRUE (workspace->syncPaused);
            break;
        }
    }

    // Gives a premature quit time to show itself. The database stays busy throughout, so the
    // application must still be waiting afterwards.
    pumpFor (200);
    EXPECT_EQ (workspace->shutdownsBegun, 1);
    EXPECT_FALSE (quitRequested()) << "quit without waiting for the database";
    EXPECT_TRUE (app->isWaitingForDatabase());
}

INSTANTIATE_TEST_SUITE_P (Paths, QuitPathTest,
                          ::testing::Values (QuitPath::closeButton, QuitPath::quitCommand, QuitPath::frameworkQuitCommand, QuitPath::unknownSignInStatus,
                                             QuitPath::signal, QuitPath::syncDialogQuit));

TEST_F (ApplicationTest, ARunningSyncAsksOnceAndCancelLeavesEverythingRunning)
{
    start();
    signIn();
    services->syncing = true;

    app->systemRequestedQuit();
    auto* dialog = app->getSyncDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (dialog->isShowing());
    ASSERT_NE (dialog->getTitleLabel(), nullptr);
    EXPECT_EQ (dialog->getTitleLabel()->getText(), "Sync In Progress!");
    EXPECT_EQ (dialog->getPrimaryButton()->getButtonText(), "Cancel Shutdown");
    EXPECT_EQ (dialog->getSecondaryButton()->getButtonText(), "Quit");

    app->systemRequestedQuit(); // declined silently while it shows
    // The same pointer shows that the second request did not replace the open dialog with a new
    // one.
    EXPECT_EQ (app->getSyncDialog(), dialog);

    dialog->getPrimaryButton()->triggerClick();
    // The click is only posted, and cancelling should cause no visible event, so the loop runs for
    // a fixed time before the flags are read.
    pumpFor (300);
    EXPECT_FALSE (quitRequested());
    EXPECT_EQ (workspace->shutdownsBegun, 0);
    EXPECT_FALSE (workspace->syncPaused);
}

// start() is not used because the connection has to be switched off before the application is
// initialised. The wait is for the first recorded sign-in mode, and the connection must have been
// probed exactly once by then.
TEST_F (ApplicationTest, TheSignInModeDependsOnFirstLaunchAndTheConnection)
{
    // Not the first launch, no connection: offline sign-in.
    services = nullptr;
    Options::setValue ("IsFirstLaunch", "0");
    auto s = std::make_unique<FakeServices>();
    s->connected = false;
    services = s.get();
    app = std::make_unique<VeskApplication> (std::move (s), orvanta::test::fakeWorkspaceFactory (workspace));
    app->initialise ({});
    ASSERT_TRUE (pumpUntil ([this] { return ! services->modes.empty(); }, 5000));
    EXPECT_EQ (services->modes, std::vector<int> { ShellServices::signInWithoutConnection });
    EXPECT_EQ (services->connectionChecks, 1);
}

// start (true) leaves the option unset, so the launch counts as the first. The application itself
// must then write "0", which makes the next launch an ordinary one.
TEST_F (ApplicationTest, TheFirstLaunchSignsInNormallyWithoutProbingAndRecordsItself)
{
    start (true);
    EXPECT_EQ (services->modes, std::vector<int> { ShellServices::signInNormal });
    EXPECT_EQ (services->connectionChecks, 0);
    EXPECT_EQ (Options::getValue ("IsFirstLaunch"), "0");
}

// The test plays the later launch by sending to the socket of its own application. A plain
// argument is logged whole, while a URI is cut to its scheme. Waiting for the second log line
// first matters: the token's absence proves something only after that message has been handled.
TEST_F (ApplicationTest, ALaterLaunchHandsItsCommandLineToTheRunningOneWithoutLoggingTokens)
{
    start();
    const auto socket = orvanta::test::testHome().getChildFile ("run/Orvanta/Orvanta.socket").getFullPathName().toStdString();

    ASSERT_TRUE (instance::SingleInstance::sendToPrimary (socket, "--new-window", 2000));
    ASSERT_TRUE (pumpUntil ([] { return logText().contains ("New Instance started with cmd: --new-window"); }, 3000));

    ASSERT_TRUE (instance::SingleInstance::sendToPrimary (socket, "orvanta://auth/SECRET-TOKEN", 2000));
    ASSERT_TRUE (pumpUntil ([] { return logText().contains ("VeskApplication:anotherInstanceStarted:\tForwarded url: orvanta://..."); }, 3000));
    EXPECT_FALSE (logText().contains ("SECRET-TOKEN"));
}

TEST_F (ApplicationTest, AProcessThatFindsAnotherRunningQuitsWithoutAWindow)
{
    // The running one.
    const auto folder = orvanta::test::testHome().getChildFile ("run/Orvanta").getFullPathName().toStdString();
    // Takes the primary role under the folder and name the application uses, before the
    // application starts.
    instance::SingleInstance running (folder, "Orvanta");
    std::string received;
    ASSERT_EQ (running.start ("", [&] (const std::string& t) { received = t; }), instance::SingleInstance::Outcome::primary);

    app = std::make_unique<VeskApplication> (std::make_unique<FakeServices>(), orvanta::test::fakeWorkspaceFactory (workspace));
    app->initialise ("orvanta://auth/x");
    EXPECT_TRUE (quitRequested());
    EXPECT_EQ (app->getMainWindow(), nullptr);
    // Still null because the factory was not called: the process gave up before building a
    // workspace.
    EXPECT_EQ (workspace, nullptr);
    EXPECT_EQ (received, "orvanta://auth/x");
}

TEST_F (ApplicationTest, ShutdownLeavesTheOptionsStoreGoneAndItsGettersAtTheirDefaults)
{
    Options::setValue ("SendTipSeen", "1");
    ASSERT_TRUE (Options::getBool ("SendTipSeen", false));
    // The file now holds "1" for SendTipSeen. The later read asks with the default false and the
    // later write stores "0", so a reload or a write that got through would give a different
    // result.
    const auto before = Options::getOptionsFile().loadFileAsString();

    // A second process of a double launch: constructed, never initialised.
    app = std::make_unique<VeskApplication> (std::make_unique<FakeServices>(), orvanta::test::fakeWorkspaceFactory (workspace));
    app->shutdown();

    EXPECT_EQ (Options::getInstance(), nullptr);
    EXPECT_FALSE (Options::getBool ("SendTipSeen", false)) << "a read after shutdown loaded the file again";
    Options::setValue ("SendTipSeen", "0");
    EXPECT_EQ (Options::getOptionsFile().loadFileAsString(), before) << "a write after shutdown reached the file";
    app = nullptr; // the destruction finds the store gone and does not touch it again
}

TEST (SessionMinutes, UseTheGeneralNumberFormat)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    // The argument is in minutes: 90 seconds give 1.5 and 20 give 0.333333. Six significant digits
    // without trailing zeros also hide the tiny error that multiplying by 0.001 and 1000 can
    // leave.
    for (const auto c : { Case { 90, "1.5" }, Case { 20, "0.333333" }, Case { 750, "12.5" }, Case { 0, "0" }, Case { 7200, "120" } })
        EXPECT_EQ (VeskApplication::formatSessionMinutes (c.seconds * 0.001 * 1000 / 60.0), c.text) << c.seconds;
}

// The part after "://" is replaced up to the next blank or quote, so quotes and neighbouring words
// survive. This holds for foreign schemes such as https as well, and for more than one URI in a
// line.
TEST (CommandLineInLog, KeepsOnlyTheSchemeOfEachUri)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    for (const auto c :
         { Case { "--flag value", "--flag value" }, Case { "orvanta://auth/tok", "orvanta://..." }, Case { "\"orvanta://auth/tok\"", "\"orvanta://...\"" },
           Case { "a https://x/y b orvanta://z", "a https://... b orvanta://..." }, Case { "", "" } })
        EXPECT_EQ (VeskApplication::describeCommandLine (c.in), c.out) << c.in;
}

TEST (QuitSignalsTest, ASignalArrivesOnTheMessageThread)
{
    int received = 0;
    bool onMessageThread = false;
    QuitSignals signals (
        [&] (int s)
        {
        received = s;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    ASSERT_TRUE (signals.isInstalled());

    std::raise (SIGINT);
    ASSERT_TRUE (pumpUntil ([&] { return received != 0; }, 3000));
    EXPECT_EQ (received, SIGINT);
    EXPECT_TRUE (onMessageThread);

    // Cleared so that the second wait cannot succeed on the SIGINT received before.
    received = 0;
    std::raise (SIGTERM);
    ASSERT_TRUE (pumpUntil ([&] { return received != 0; }, 3000));
    EXPECT_EQ (received, SIGTERM);
}

// The offset from UTC is passed in, so the result does not depend on the time zone of the machine:
// 13:05:09 plus 7200 seconds is 15:05:09.
TEST (CrashLogTest, TheHeaderLineIsAnErrorLineWithTheLocalTime)
{
    // 1 Jan 2026 13:05:09 UTC, two hours east of UTC.
    const auto line = CrashLog::formatHeaderLine (11, 1767272709LL, 7200);
    EXPECT_EQ (line, juce::String::fromUTF8 (VeskLogger::getLevelTag (VeskLogger::Level::error).c_str())
                         + " 15:05:09: VeskApplication::crashHandler:\tFatal signal 11, stack backtrace:\r\n");
}

TEST (CrashLogDeathTest, AFatalSignalWritesTheBacktraceToTheLog)
{
    // The path is chosen before the death test starts its child process, so the parent can read
    // what the child wrote.
    const auto log = orvanta::test::makeTempFolder ("crash").getChildFile ("orvanta.log");
    // The child raises SIGSEGV, which is signal 11 in the log, but is expected to end by SIGKILL:
    // the handler writes the backtrace first and the process is then killed.
    EXPECT_EXIT (
        {
            CrashLog::install (log);
            std::raise (SIGSEGV);
        },
        ::testing::KilledBySignal (SIGKILL), "");

    const auto text = log.loadFileAsString();
    EXPECT_TRUE (text.contains ("VeskApplication::crashHandler:\tFatal signal 11, stack backtrace:\r\n")) << text;
    EXPECT_TRUE (text.contains ("orvanta_tests_app")) << "the frames name the executable";
}
