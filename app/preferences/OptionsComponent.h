#pragma once

#include "app/preferences/AdvancedSettingsComponent.h"
#include "app/preferences/ExportSettingsComponent.h"
#include "app/preferences/PlaybackSettingsComponent.h"
#include "app/preferences/PreferencesActions.h"
#include "app/preferences/RemapperSettingsComponent.h"
#include "app/preferences/SearchSettingsComponent.h"
#include "app/preferences/UpdateSettingsComponent.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/RectangleContainer.h"

class LookAndFeelCache;

// The preferences window: a draggable top-level window without a title bar,
// named "Preferences", holding a header (window title, page title, close
// button), a vertical tab list with the six pages ("Playback", "Search",
// "Update", "Import/Export", "Remapper", "Advanced") and a help icon whose
// tooltip explains the current page.
//
// The main component owns one for the life of the application and builds it
// at start-up, hidden:
//
//     PreferencesActions actions;
//     actions.showDatabaseRepair = [this] { showDatabaseRepair(); };
//     actions.resetColourTags = [this] { ...; results.updateNoResultsState(); };
//     ...
//     optionsComponent = std::make_unique<OptionsComponent> (deviceManager, lookAndFeelCache, actions);
//     ...
//     optionsComponent->show();                        // the "Preferences" command
//     optionsComponent->showRemapperFor (loadedSoundPath);  // "Remap..."
//
// show() (re)centres the window over the main window and refreshes the
// current page from the options; only the close button hides it (Escape
// does not). The selected tab stays selected while the window is hidden.
// Message thread only.
class OptionsComponent : public juce::Button::Listener, public juce::Component
{
public:
    // The tab list; onTabChanged is called with the index of each newly
    // selected tab.
    class OptionsTabsComponent : public juce::TabbedComponent
    {
    public:
        OptionsTabsComponent();
        void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

        std::function<void (int)> onTabChanged = [] (int) {};
    };

    enum TabIndex
    {
        playbackTab = 0,
        searchTab = 1,
        updateTab = 2,
        exportTab = 3,
        remapperTab = 4,
        advancedTab = 5
    };

    OptionsComponent (juce::AudioDeviceManager& deviceManager, LookAndFeelCache& lookAndFeelCache, const PreferencesActions& actions = {});
    ~OptionsComponent() override;

    // Shows the window in front, centred over the main window, and refreshes
    // the current page.
    void show();
    // Selects a tab, then shows the window.
    void showTab (int tabIndex);
    // The "Remap..." command: shows the Remapper page with the folder of the
    // file as a new entry (mapped to itself), selected for editing.
    void showRemapperFor (const juce::String& filePath);
    // Hides the window (the close button).
    void hide();

    void tabChanged (int index);
    void buttonClicked (juce::Button* button) override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    // The page at a tab index (null when out of range).
    PreferencePageComponent* getPage (int tabIndex) const;

    juce::ResizableWindow& getWindow() { return preferencesWindow; }
    OptionsTabsComponent& getTabs() { return tabs; }

    static constexpr int windowWidth = 800, windowHeight = 526, maxWindowWidth = 1600, tabBarDepth = 180;

    const juce::StringArray tabNames { "Playback", "Search", "Update", "Import/Export", "Remapper", "Advanced" };
    const juce::Array<int> tabHelpIds { 16, 17, 18, 19, 20, 21 };

private:
    OptionsTabsComponent tabs;

public:
    PlaybackSettingsComponent playbackPage;
    SearchSettingsComponent searchPage;
    UpdateSettingsComponent updatePage;
    ExportSettingsComponent exportPage;
    RemapperSettingsComponent remapperPage;
    AdvancedSettingsComponent advancedPage;

    juce::Label titleLabel, pageTitleLabel;
    ColouredButton closeButton, helpButton;
    RectangleContainer tabSeparator;

private:
    // The window shows the component edge to edge: no frame around it.
    class PreferencesWindow : public juce::ResizableWindow
    {
    public:
        PreferencesWindow()
            : juce::ResizableWindow ("Preferences", true)
        {
        }
        juce::BorderSize<int> getBorderThickness() override { return {}; }
        juce::BorderSize<int> getContentComponentBorder() override { return {}; }
    };

    PreferencesWindow preferencesWindow;

    JUCE_DECLARE_NON_COPYABLE (OptionsComponent)
};
