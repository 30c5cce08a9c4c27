/*
 * Brings the window up in two stages: a deferred call queued by the constructor applies the
 * renderer, shows the window and places it, and a status that counts as signed in reveals the menu
 * bar and gives the workspace the focus.
 */
#include "app/PlaceholderWorkspace.h"

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "core/Options.h"
#include "core/VeskLogger.h"
#include "ui/look/ColourIds.h"

PlaceholderWorkspace::PlaceholderWorkspace (MainWindow& windowToUse, MainComponent& mainComponentToUse, ShellServices* servicesToFollow)
    : window (windowToUse)
    , mainComponent (mainComponentToUse)
    , services (servicesToFollow)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);

    if (services != nullptr)
        services->addSignInListener (this);

    // Waits for the message loop because restoreMainWindow needs the window's engine list, which
    // the MainWindow constructor fills. The weak reference turns the call into nothing if the
    // workspace is deleted first.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<PlaceholderWorkspace> (this)]
        {
        if (weak != nullptr)
            weak->restoreMainWindow();
    });
}

PlaceholderWorkspace::~PlaceholderWorkspace()
{
    if (services != nullptr)
        services->removeSignInListener (this);
}

WorkspaceFactory PlaceholderWorkspace::factory (ShellServices* services)
{
    return [services] (MainWindow& w, MainComponent& m, LookAndFeelCache&, SkinController&) -> std::unique_ptr<ShellWorkspace>
    { return std::make_unique<PlaceholderWorkspace> (w, m, services); };
}

bool PlaceholderWorkspace::performCommand (juce::CommandID commandId)
{
    VeskLogger::getInstance().logDebug ("PlaceholderWorkspace::performCommand:", "No handler for command 0x" + juce::String::toHexString (commandId));
    return false;
}

void PlaceholderWorkspace::paint (juce::Graphics& g) { g.fillAll (findColour (::ColourIds::backgroundA)); }

void PlaceholderWorkspace::signInStatusChanged (int status)
{
    // 4 | 8 gives the mask 12: signedIn (4) passes, while signInInProgress (2) and signInFailed
    // (1) do not.
    if ((status & (ShellServices::signedIn | ShellServices::signedInOffline)) != 0)
        initMainWindow();
}

void PlaceholderWorkspace::restoreMainWindow()
{
    const auto engine = window.getRenderingEngines().indexOf (Options::getDefaultRenderer());
    if (engine != window.getCurrentRenderingEngine())
        window.updateRenderingEngine (engine);

    // The window shows its background from the start; the menu bar joins it
    // once sign-in has completed.
    window.setVisible (true);
    mainComponent.restoreWindowState();
}

void PlaceholderWorkspace::initMainWindow()
{
    mainWindowInitialised = true;
    mainComponent.setMenuBarShown (true);
    mainComponent.setVisible (true);
    window.toFront (true);
    // Comes after the components are made visible, since JUCE gives the focus only to a component
    // that is showing.
    grabKeyboardFocus();
}
