/*
 * Shows two export options as check boxes and stores each one when its box is clicked. The page
 * listens to the options while it exists, so a change made elsewhere reaches the boxes through
 * updateFromOptions().
 */
#include "app/preferences/ExportSettingsComponent.h"

#include "core/Options.h"

ExportSettingsComponent::ExportSettingsComponent()
{
    addSeparator (separator);
    addCheckbox (focusDAWBox, *this);
    addCheckbox (focusFolderBox, *this);
#if JUCE_WINDOWS
    // The text names the system's file browser and is fixed when the program is built: Explorer on
    // Windows, Finder on every other platform.
    focusFolderBox.setDescription ("Focus file/folder in Explorer after export");
#else
    focusFolderBox.setDescription ("Focus file/folder in Finder after export");
#endif
    startListeningToOptions();
    updateFromOptions();
}

ExportSettingsComponent::~ExportSettingsComponent() { stopListeningToOptions(); }

void ExportSettingsComponent::updateFromOptions()
{
    // Set without notifying, so a refresh is not taken for a click and stored again.
    focusDAWBox.setToggleState (Options::getFocusDAWAfterExport(), juce::dontSendNotification);
    focusFolderBox.setToggleState (Options::getFocusFolderAfterExport(), juce::dontSendNotification);
}

void ExportSettingsComponent::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (key == OptionKeys::focusDAWAfterExport || key == OptionKeys::focusFolderAfterExport)
        updateFromOptions();
}

void ExportSettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &focusDAWBox)
        Options::setBool (OptionKeys::focusDAWAfterExport, focusDAWBox.getToggleState());
    else if (button == &focusFolderBox)
        Options::setBool (OptionKeys::focusFolderAfterExport, focusFolderBox.getToggleState());
}

void ExportSettingsComponent::resized()
{
    auto area = getLocalBounds();
    area.removeFromLeft (30);
    separator.setBounds (takeStrip (area, 48, 1));
    for (auto* box : { &focusDAWBox, &focusFolderBox })
    {
        // The first box has a larger gap above it, 16 against 12, to set it off from the
        // separator. A row narrower than 180, say 150, limits the box's space to 150.
        const auto row = takeStrip (area, box == &focusDAWBox ? 16 : 12, 18);
        box->setBounds (centredIn (row.withWidth (juce::jmin (180, row.getWidth())), 180, 12));
    }
}
