#pragma once

#include "ui/look/ColouredButton.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The row of numbered buttons, one per channel of the selected sound, that
// chooses which channels are heard. A click solos a channel or brings all
// back, a Ctrl-click toggles one; the owner is told synchronously.
class ChannelPicker : public juce::Component, public juce::Button::Listener, public SettableHelpInfoClient
{
public:
    ChannelPicker();
    ~ChannelPicker() override;

    void setChannels (juce::Array<bool> flags, juce::StringArray names);
    void rebuildButtons();
    void updateButtons();
    bool allChannelsEnabled() const;
    int getButtonWidth (int index) const;
    int getIdealWidth() const;

    const juce::Array<bool>& getEnabledFlags() const { return enabledFlags; }
    int getNumButtons() const { return channelButtons.size(); }
    ColouredButton* getButton (int index) const { return channelButtons[index]; }

    void buttonClicked (juce::Button* button) override;
    void resized() override;

    juce::ChangeBroadcaster channelsChanged;

private:
    int channelCount = 0;
    juce::Array<bool> enabledFlags;
    juce::OwnedArray<ColouredButton> channelButtons;
    juce::StringArray channelNames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelPicker)
};
