#pragma once

#include "app/preferences/PreferencePageComponent.h"
#include "ui/look/Checkbox.h"
#include "ui/look/RectangleContainer.h"

// The "Import/Export" page: what the application brings to the front after
// an export, the DAW window ("focusDAWAfterExport") and the exported file or
// folder in the system's file browser ("focusFolderAfterExport").
class ExportSettingsComponent : public PreferencePageComponent, public juce::Button::Listener
{
public:
    ExportSettingsComponent();
    ~ExportSettingsComponent() override;

    void resized() override;
    void updateFromOptions() override;
    void optionChanged (OptionBroadcaster* source, const juce::Identifier& key) override;
    void buttonClicked (juce::Button* button) override;

    RectangleContainer separator;
    Checkbox focusDAWBox { "Focus DAW window after export" };
    Checkbox focusFolderBox { "Focus file/folder after export" };

private:
    JUCE_DECLARE_NON_COPYABLE (ExportSettingsComponent)
};
