#pragma once

#include "app/preferences/PreferencePageComponent.h"
#include "app/preferences/PreferencesActions.h"
#include "ui/look/Checkbox.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/MessageDialog.h"
#include "ui/look/RectangleContainer.h"

// The "Advanced" page: offline mode, the two maintenance buttons of the
// local database, the per-view-preset auto-hiding of the results table's
// Target column, the main window's rendering engine, the level of the
// application log and three switchable log categories. Each control writes
// its option at once and, where the option has a running counterpart
// (logger level, renderer, Target column), applies it at once.
//
// "Reset All Colour Tags" changes every sound of the local database and
// cannot be undone, so it asks first; only "Reset" in that dialog runs it.
class AdvancedSettingsComponent : public PreferencePageComponent, public juce::Button::Listener, public juce::ComboBox::Listener
{
public:
    explicit AdvancedSettingsComponent (const PreferencesActions& actions);
    ~AdvancedSettingsComponent() override;

    void resized() override;
    void updateFromOptions() override;
    void optionChanged (OptionBroadcaster* source, const juce::Identifier& key) override;
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    // Stores the level, then makes it the logger's level (so it applies
    // from the next line on).
    void setLogLevel (int level);
    // Stores the engine's name and switches the main window to it.
    void setRenderEngine (int engineIndex);
    void setTargetColumnVisible (bool visible);

    // The rendering-engine names offered.
    juce::StringArray getRenderingEngines() const;

    // Category numbers of the three switches.
    static constexpr int analyticsCategory = 9, apiClientCategory = 6, authenticateCategory = 2;

    Checkbox offlineModeBox { "Offline Mode" };
    Checkbox autoHideTargetBox { "Auto Hide Target Column when no Target Collection active (for current View preset only)." };
    ColouredLabel logLevelLabel;
    juce::ComboBox logLevelBox;
    juce::TextButton logLevelResetButton { "reset to default" };
    ColouredLabel rendererLabel;
    juce::ComboBox rendererBox;
    juce::TextButton rendererResetButton { "reset to default" };
    juce::TextButton resetColourTagsButton { "Reset All Colour Tags" };
    juce::TextButton repairDatabaseButton { "Repair Database" };
    ColouredLabel logCategoryLabel;
    Checkbox analyticsBox { "Analytics" };
    Checkbox apiClientBox { "APIClient" };
    Checkbox authenticateBox { "Authenticate" };
    RectangleContainer separator1, separator2, separator3;

    // The confirmation of "Reset All Colour Tags".
    MessageDialog confirmDialog;

private:
    void askToResetColourTags();
    void applyLogLevel (int level, bool store);
    void applyRenderEngine (int engineIndex, bool store);

    PreferencesActions actions;

    JUCE_DECLARE_NON_COPYABLE (AdvancedSettingsComponent)
};
