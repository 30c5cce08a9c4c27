#pragma once

#include "app/preferences/PreferencePageComponent.h"
#include "ui/look/Checkbox.h"

// The "Update" page: whether the application checks for a newer version at
// start-up ("CheckForUpdatesEnabled"). A check started from the menu is not
// affected by it.
class UpdateSettingsComponent : public PreferencePageComponent, public juce::Button::Listener
{
public:
    UpdateSettingsComponent();
    ~UpdateSettingsComponent() override;

    void resized() override;
    void updateFromOptions() override;
    void optionChanged (OptionBroadcaster* source, const juce::Identifier& key) override;
    void buttonClicked (juce::Button* button) override;

    Checkbox checkForUpdatesBox { "Check for updates on startup" };

private:
    JUCE_DECLARE_NON_COPYABLE (UpdateSettingsComponent)
};
