/*
 * Ties one checkbox to the CheckForUpdatesEnabled option: a click stores the box's state, and a
 * change of the option sets the box without notification, so it is not stored again.
 */
#include "app/preferences/UpdateSettingsComponent.h"

#include "core/Options.h"

UpdateSettingsComponent::UpdateSettingsComponent()
{
    addCheckbox (checkForUpdatesBox, *this);
    checkForUpdatesBox.setToggleState (Options::getCheckForUpdatesEnabled(), juce::dontSendNotification);
    startListeningToOptions();
    updateFromOptions();
}

UpdateSettingsComponent::~UpdateSettingsComponent() { stopListeningToOptions(); }

void UpdateSettingsComponent::updateFromOptions() { checkForUpdatesBox.setToggleState (Options::getCheckForUpdatesEnabled(), juce::dontSendNotification); }

void UpdateSettingsComponent::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (key == OptionKeys::CheckForUpdatesEnabled)
        updateFromOptions();
}

void UpdateSettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &checkForUpdatesBox)
        Options::setBool (OptionKeys::CheckForUpdatesEnabled, checkForUpdatesBox.getToggleState());
}

void UpdateSettingsComponent::resized()
{
    auto area = getLocalBounds();
    area.removeFromLeft (30);
    // The row is cut to at most 180 before the box is centred in it, which keeps the box at the
    // left margin instead of the middle of the page.
    const auto row = takeStrip (area, 12, 18);
    checkForUpdatesBox.setBounds (centredIn (row.withWidth (juce::jmin (180, row.getWidth())), 180, 12));
}
