/*
 * Holds the workspace and a menu bar that starts hidden, fills the menus from the registered
 * commands and keeps the window state on disk. resized() shares the area between bar and
 * workspace, and setMenuBarShown switches the bar on. Menus are built afresh by name from command
 * ids, so they come out empty before the commands are registered. The destructor writes the window
 * state, and restoreWindowState reads it back as a step separate from construction.
 */
#include "app/MainComponent.h"

#include "app/CommandIds.h"
#include "app/MainWindow.h"
#include "app/WindowStateFile.h"
#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"

namespace
{
juce::Rectangle<int> mainUserArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    // Used when JUCE reports no primary display, so callers still have an area to work with.
    return { 0, 0, 1280, 800 };
}

int defaultMenuBarHeight() { return juce::LookAndFeel::getDefaultLookAndFeel().getDefaultMenuBarHeight(); }

// Adds the command items in order; 0 stands for a separator.
void addCommands (juce::PopupMenu& menu, juce::ApplicationCommandManager& manager, std::initializer_list<juce::CommandID> ids)
{
    for (const auto id : ids)
    {
        // JUCE drops a separator that would open a menu or follow another one, so the lists may
        // keep their zeros even when commands are missing.
        if (id == 0)
            menu.addSeparator();
        else
            menu.addCommandItem (&manager, id); // nothing when the command is not registered
    }
}

// Counts through the ids with both ends included, so it suits only runs without gaps, such as
// sendToProTools to sendToFolder, which makes five items.
void addCommandRange (juce::PopupMenu& menu, juce::ApplicationCommandManager& manager, juce::CommandID first, juce::CommandID last)
{
    for (auto id = first; id <= last; ++id)
        menu.addCommandItem (&manager, id);
}

// A sub-menu with no entry (before the commands are registered) is left out.
void addSubMenuIfFilled (juce::PopupMenu& menu, const juce::String& name, const juce::PopupMenu& subMenu, bool enabled = true)
{
    if (subMenu.getNumItems() > 0)
        menu.addSubMenu (name, subMenu, enabled);
}
} // namespace

MainComponent::MainComponent (MainWindow& windowToUse, LookAndFeelCache& lookAndFeelCache, SkinController& skinController,
                              juce::ApplicationCommandManager& commandManagerToUse, const WorkspaceFactory& workspaceFactory)
    : window (windowToUse)
    , commandManager (commandManagerToUse)
{
    VeskLogger::getInstance().logDebug ("MainComponent::MainComponent:", "Initializing...");

    // The factory gets *this while workspace is still null, so a resized() during this call
    // returns early.
    workspace = workspaceFactory (window, *this, lookAndFeelCache, skinController);
    addAndMakeVisible (*workspace);

    menuBar = std::make_unique<juce::MenuBarComponent> (this);
    addChildComponent (*menuBar);

    const auto area = mainUserArea();
    setSize (area.getWidth() - 10, area.getHeight() - 10);
    workspace->setBounds (getLocalBounds());
}

MainComponent::~MainComponent()
{
    writeWindowState (window.getWindowStateAsString());

    setApplicationCommandManagerToWatch (nullptr);
    menuBar = nullptr;
    workspace = nullptr;
}

void MainComponent::resized()
{
    if (workspace == nullptr)
        return;

    if (menuBar != nullptr && menuBar->isVisible())
    {
        // The bar takes no more than the height there is: with 20 pixels left and a 24 pixel bar,
        // h is 20 and the workspace gets 0 rather than -4.
        const auto h = juce::jmin (getHeight(), defaultMenuBarHeight());
        menuBar->setBounds (0, 0, getWidth(), h);
        workspace->setBounds (0, h, getWidth(), getHeight() - h);
    }
    else
    {
        workspace->setBounds (getLocalBounds());
    }
}

void MainComponent::setMenuBarShown (bool watchCommands)
{
    const auto area = mainUserArea();
    menuBar->setVisible (true);
    menuBar->setBounds (area.getX(), area.getY(), area.getWidth(), juce::jmin (area.getHeight(), defaultMenuBarHeight()));
    // Has to follow setVisible, because resized() tests for a visible bar; it then puts the bar
    // along the top of this component and the workspace below.
    resized();

    setApplicationCommandManagerToWatch (watchCommands ? &commandManager : nullptr);
}

void MainComponent::restoreWindowState()
{
    const auto area = mainUserArea();
    window.setBounds (area);

    const auto state = readWindowState();
    if (state.isNotEmpty() && window.restoreWindowStateFromString (state))
        return;

    // Reached with no saved state or one the window does not accept: the window then fills the
    // user area.
    window.setBounds (area);
}

// getMenuForIndex compares these names and ignores the index, so a name changed here alone would
// open an empty menu.
juce::StringArray MainComponent::getMenuBarNames() { return { "File", "Edit", "View", "Database", "Collections", "Playback", "Help" }; }

juce::PopupMenu MainComponent::getMenuForIndex (int, const juce::String& menuName)
{
    using namespace CommandIds;
    juce::PopupMenu menu;
    auto& m = commandManager;

    if (menuName == "File")
    {
        addCommands (menu, m, { import, send });
        juce::PopupMenu sendTo;
        addCommandRange (sendTo, m, sendToProTools, sendToFolder);
        addSubMenuIfFilled (menu, "Send To", sendTo, workspace == nullptr || workspace->isSendEnabled());
        addCommands (menu, m, { 0, quit });
    }
    else if (menuName == "Edit")
    {
        addCommands (menu, m, { deleteFromLibrary, relink, remap, addImageToSelected, 0, fadeIn, fadeOut, 0, clearSelection, 0, preferences });
    }
    else if (menuName == "View")
    {
        addCommands (menu, m, { showCollectionsPanel, showFileInfoPanel, showImportPanel, resetSort, 0, actualSize, zoomIn, zoomOut, 0 });
        juce::PopupMenu presets;
        addCommandRange (presets, m, recallViewPreset1, recallViewPreset5);
        addSubMenuIfFilled (menu, "View Preset", presets);
    }
    else if (menuName == "Database")
    {
        addCommands (menu, m, { search, clearSearch, 0 });
        juce::PopupMenu exports;
        addCommands (exports, m, { exportAllColumns, exportShownColumns });
        addSubMenuIfFilled (menu, "Export Local Results to CSV", exports);
        addCommands (menu, m, { importFromCsv, embedMetadata, 0, repairDatabase });
    }
    else if (menuName == "Collections")
    {
        addCommands (menu, m, { createCollection, addSelectionToTarget, 0 });
    }
    else if (menuName == "Playback")
    {
        addCommands (menu, m, { play, reverse });
        juce::PopupMenu speed;
        addCommandRange (speed, m, speedFirst, speedLast);
        addSubMenuIfFilled (menu, "Speed", speed);
    }
    else if (menuName == "Help")
    {
        addCommands (menu, m,
                     { onlineUserGuide, offlineUserGuide, 0, openDiagnosticsFolder, openDatabasesFolder, 0, slackCommunity, discordServer, faq, feedback, 0,
                       checkForUpdates, 0, about });
    }

    return menu;
}

void MainComponent::menuItemSelected (int menuItemID, int)
{
    if (workspace == nullptr)
        return;

    // Item ids are the command ids, because addCommandItem uses the one for the other, so they can
    // be compared with CommandIds directly.
    if (menuItemID == CommandIds::about)
        workspace->showAbout (aboutWidth, getAboutHeight (workspace->getAboutPictureBounds()));
    else if (menuItemID == CommandIds::preferences)
        workspace->showPreferences();
}

juce::File MainComponent::getWindowStateFile() { return ResourceUtilities::getAppDataFolder().getChildFile ("Settings").getChildFile ("window.state"); }

juce::String MainComponent::readWindowState() { return WindowStateFile::read (getWindowStateFile()); }

bool MainComponent::writeWindowState (const juce::String& state)
{
    const auto file = getWindowStateFile();
    // Creating a folder that is already there counts as success, so this gives up only when the
    // Settings folder cannot be made.
    if (! file.getParentDirectory().createDirectory())
        return false;
    return file.replaceWithText (state, false, false, "\r\n");
}

int MainComponent::getAboutHeight (juce::Rectangle<int> pictureBounds)
{
    if (pictureBounds.getWidth() <= 0 || pictureBounds.getHeight() <= 0)
        return 450;
    // Keeps the picture's proportions at the width aboutWidth: a 600 by 300 picture has the ratio
    // 2 and gives half of aboutWidth, cut to a whole number. The test above keeps zero sizes out
    // of these divisions.
    return (int) ((float) aboutWidth / ((float) pictureBounds.getWidth() / (float) pictureBounds.getHeight()));
}
