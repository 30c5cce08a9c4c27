/*
 * Builds a settings page from an audio device selector and three check boxes tied to stored
 * options. The constructor registers the page with the options store and then fills the boxes;
 * later changes reported by the store reach them through optionChanged. A click goes the other
 * way, with buttonClicked writing the matching option. The follow-system box also governs whether
 * the selector is enabled, which updateFromOptions alone applies.
 */
#include "app/preferences/PlaybackSettingsComponent.h"

#include "core/Options.h"
#include "ui/look/Fonts.h"
#include "ui/look/LookAndFeelCache.h"

namespace
{
juce::Font sectionTitleFont()
{
    if (auto* fonts = Fonts::getInstance())
        return fonts->getBaseFontWithStyle ("Regular", 0).withHeight (18.0f);
    return juce::Font (18.0f);
}
} // namespace

// The selector is set up for no inputs, one to nine output channels listed as stereo pairs, and no
// MIDI.
PlaybackSettingsComponent::PlaybackSettingsComponent (juce::AudioDeviceManager& manager, LookAndFeelCache& lookAndFeelCache)
    : deviceManager (manager)
    , deviceSelector (manager, 0, 0, 1, 9, false, false, true, false)
{
    hardwareTitle.setFont (sectionTitleFont());
    addAndMakeVisible (hardwareTitle);
    deviceSelector.setLookAndFeel (lookAndFeelCache.getLookAndFeel (LookAndFeelType::AudioSettings));
    addAndMakeVisible (deviceSelector);
    optionsTitle.setFont (sectionTitleFont());
    addAndMakeVisible (optionsTitle);
    addCheckbox (autoplayBox, *this);
    addCheckbox (stopOnSearchBox, *this);
    addCheckbox (followSystemBox, *this);

    startListeningToOptions();
    updateFromOptions();
}

PlaybackSettingsComponent::~PlaybackSettingsComponent()
{
    stopListeningToOptions();
    // The look belongs to the cache, so it is detached before the selector, a member, is destroyed
    // after this body.
    deviceSelector.setLookAndFeel (nullptr);
}

void PlaybackSettingsComponent::updateFromOptions()
{
    autoplayBox.setToggleState (Options::getAutoplayEnabled(), juce::dontSendNotification);
    stopOnSearchBox.setToggleState (Options::getStopPlaybackOnSearch(), juce::dontSendNotification);
    followSystemBox.setToggleState (Options::getFollowSystemOutputDevice(), juce::dontSendNotification);

    // Derived from the box, so the box must be set from the option first.
    const bool selectorEnabled = ! followSystemBox.getToggleState();
    if (deviceSelector.isEnabled() != selectorEnabled)
        deviceSelector.setEnabled (selectorEnabled);
}

void PlaybackSettingsComponent::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (key == OptionKeys::AutoplayEnabled || key == OptionKeys::StopPlaybackOnSearch || key == OptionKeys::FollowSystemOutputDevice)
        updateFromOptions();
}

void PlaybackSettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == &autoplayBox)
    {
        Options::setBool (OptionKeys::AutoplayEnabled, autoplayBox.getToggleState());
    }
    else if (button == &stopOnSearchBox)
    {
        Options::setBool (OptionKeys::StopPlaybackOnSearch, stopOnSearchBox.getToggleState());
    }
    else if (button == &followSystemBox)
    {
        // Written before the message goes out, so that listeners read the new value.
        Options::setBool (OptionKeys::FollowSystemOutputDevice, followSystemBox.getToggleState());
        // The audio-device monitor listens to the manager and re-applies its
        // output-device policy.
        deviceManager.sendChangeMessage();
    }
}

void PlaybackSettingsComponent::resized()
{
    auto area = getLocalBounds();
    area.removeFromLeft (30);
    hardwareTitle.setBounds (takeStrip (area, 12, 20));
    deviceSelector.setBounds (takeStrip (area, 0, 160));
    optionsTitle.setBounds (takeStrip (area, 75, 20));
    area.removeFromTop (10);

    // The rows start at y 297 and are 28 high. A box 12 high sits 8 below its row's top, so the
    // first one lands at (35, 305).
    const std::pair<Checkbox*, int> rows[] = { { &followSystemBox, 200 }, { &autoplayBox, 200 }, { &stopOnSearchBox, 230 } };
    for (const auto& [box, cellWidth] : rows)
    {
        auto row = takeStrip (area, 0, 28);
        row.removeFromLeft (5);
        box->setBounds (centredIn (row.withWidth (juce::jmin (cellWidth, row.getWidth())), cellWidth, 12));
    }
}
