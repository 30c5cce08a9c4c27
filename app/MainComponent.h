#pragma once

#include "app/ShellWorkspace.h"

#include <juce_gui_basics/juce_gui_basics.h>

class LookAndFeelCache;
class MainWindow;
class SkinController;

// The main window's content: the menu bar above the workspace. It is the
// menu-bar model (seven menus, built from the registered commands each
// time one opens) and keeps the window's place between runs in
// "Settings/window.state": written when this component is destroyed, read
// when the workspace asks for it during start-up.
class MainComponent : public juce::Component, public juce::MenuBarModel
{
public:
    MainComponent (MainWindow& window, LookAndFeelCache& lookAndFeelCache, SkinController& skinController, juce::ApplicationCommandManager& commandManager,
                   const WorkspaceFactory& workspaceFactory);
    ~MainComponent() override;

    // Shows the menu bar; while watchCommands is true it follows the
    // command manager (its menus refresh when commands change).
    void setMenuBarShown (bool watchCommands);

    // Places the window from the saved state, or on the whole user area of
    // the main display when there is none or it is not usable.
    void restoreWindowState();

    ShellWorkspace* getWorkspace() const { return workspace.get(); }
    juce::MenuBarComponent& getMenuBar() const { return *menuBar; }

    void resized() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    // "Settings/window.state" below the application-data folder.
    static juce::File getWindowStateFile();
    // The first line of the file (empty when there is none).
    static juce::String readWindowState();
    // Replaces the file through a temporary file; false when it could not be written.
    static bool writeWindowState (const juce::String& state);

    // The About panel's height for a width of 800: 800 ÷ (picture width ÷
    // picture height) in single precision, truncated; 450 when the picture
    // is missing.
    static int getAboutHeight (juce::Rectangle<int> pictureBounds);
    static constexpr int aboutWidth = 800;

private:
    MainWindow& window;
    juce::ApplicationCommandManager& commandManager;
    std::unique_ptr<ShellWorkspace> workspace;
    std::unique_ptr<juce::MenuBarComponent> menuBar;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
