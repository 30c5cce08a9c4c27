#pragma once

#include "app/ShellServices.h"
#include "app/ShellWorkspace.h"

class MainComponent;
class MainWindow;

// Stands in for VeskComponent until it exists. It does the window's share
// of the start-up: on the first turn of the message loop it applies the
// stored renderer, shows the window and restores its place (keeping itself
// hidden); once sign-in has succeeded it shows the menu bar following the
// command manager, makes itself visible and takes the keyboard focus. It
// fills its area with the skin's background colour. It handles no command
// (each one it is offered is logged at debug level), runs no database
// (never busy) and no sync; nothing is selected, no panel shows.
class PlaceholderWorkspace : public ShellWorkspace, private ShellServices::SignInListener
{
public:
    // Follows the sign-in of the given services (none: only through
    // signInStatusChanged).
    PlaceholderWorkspace (MainWindow& window, MainComponent& mainComponent, ShellServices* services);
    ~PlaceholderWorkspace() override;

    static WorkspaceFactory factory (ShellServices* services);

    bool performCommand (juce::CommandID commandId) override;
    void beginShutdown() override {}
    bool isDatabaseBusy() override { return false; }
    void stopDatabaseServer() override {}
    void pauseCollectionSyncing (bool) override {}
    bool isSendEnabled() const override { return true; }
    bool hasSelectedResults() const override { return false; }
    juce::String getExportTarget() const override { return {}; }
    bool isPanelShowing (const juce::String&) const override { return false; }
    int getRecalledViewPreset() const override { return 0; }
    bool hasTargetedCollection() const override { return false; }
    juce::Rectangle<int> getAboutPictureBounds() const override { return {}; }
    void showAbout (int, int) override {}
    void showPreferences() override {}

    void paint (juce::Graphics& g) override;

    void signInStatusChanged (int status) override;

private:
    void restoreMainWindow();
    void initMainWindow();

    MainWindow& window;
    MainComponent& mainComponent;
    ShellServices* services;
    bool mainWindowInitialised = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PlaceholderWorkspace)
    JUCE_DECLARE_NON_COPYABLE (PlaceholderWorkspace)
};
