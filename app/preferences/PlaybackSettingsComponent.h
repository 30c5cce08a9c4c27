#pragma once

#include "app/preferences/PreferencePageComponent.h"
#include "ui/look/Checkbox.h"

#include <juce_audio_utils/juce_audio_utils.h>

class LookAndFeelCache;

// The "Playback" page: JUCE's audio device selector on the application's
// device manager ("Hardware"), and whether the output follows the system's
// default device, a selected sound plays at once, and a new search stops
// playback ("Options"). The selector is usable only while the output does
// not follow the system's device.
class PlaybackSettingsComponent : public PreferencePageComponent, public juce::Button::Listener
{
public:
    PlaybackSettingsComponent (juce::AudioDeviceManager& deviceManager, LookAndFeelCache& lookAndFeelCache);
    ~PlaybackSettingsComponent() override;

    void resized() override;
    void updateFromOptions() override;
    void optionChanged (OptionBroadcaster* source, const juce::Identifier& key) override;
    void buttonClicked (juce::Button* button) override;

    juce::AudioDeviceManager& deviceManager;
    juce::Label hardwareTitle { {}, "Hardware" };
    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label optionsTitle { {}, "Options" };
    Checkbox autoplayBox { "Automatically play file when selected" };
    Checkbox stopOnSearchBox { "Stop playback when starting a new search" };
    Checkbox followSystemBox { "Follow System Audio Output Device" };

private:
    JUCE_DECLARE_NON_COPYABLE (PlaybackSettingsComponent)
};
