/*
 * Keeps one button per channel flag and treats the flags as the truth: buttons do not toggle
 * themselves but are set from the flags in updateButtons. setChannels stores flags and names and
 * then rebuilds the row, while a click changes the flags, refreshes the buttons and tells
 * listeners. Widths depend on the button texts, so setting texts is followed by a new layout.
 */
#include "ui/waveform/ChannelPicker.h"

namespace
{
juce::String numberText (int i) { return juce::String::formatted ("%ld", (long) (i + 1)); }
} // namespace

ChannelPicker::ChannelPicker() = default;

ChannelPicker::~ChannelPicker() { channelButtons.clear(); }

void ChannelPicker::setChannels (juce::Array<bool> newFlags, juce::StringArray names)
{
    if (&newFlags != &enabledFlags)
        enabledFlags = newFlags;
    channelCount = enabledFlags.size();
    channelNames = names;
    rebuildButtons();
    updateButtons();
}

void ChannelPicker::rebuildButtons()
{
    channelButtons.clear();
    for (int i = 0; i < channelCount; ++i)
    {
        auto* b = channelButtons.add (new ColouredButton (numberText (i)));
        b->setButtonText (numberText (i));
        b->setClickingTogglesState (false);
        b->setButtonType ("StandardButton");
        b->addListener (this);
        b->setTooltip ("Channel Selector");
        if (channelCount >= 2)
        {
            if (i == 0)
                b->setCornerRadius (1, 1);
            else if (i == channelCount - 1)
                b->setCornerRadius (0, 1);
            else
                b->setCornerRadius (2, 1);
        }
        addAndMakeVisible (b);
    }
    resized();
    repaint();
}

void ChannelPicker::updateButtons()
{
    // getUnchecked makes no range check, so the loop stops at the smallest of the three sizes.
    const int n = juce::jmin (channelCount, channelButtons.size(), enabledFlags.size());
    for (int i = 0; i < n; ++i)
    {
        auto* b = channelButtons.getUnchecked (i);
        b->setToggleState (enabledFlags.getUnchecked (i), juce::dontSendNotification);
        // A channel with a missing or empty name shows its number, counted from 1.
        b->setButtonText (i < channelNames.size() && channelNames[i].isNotEmpty() ? channelNames[i] : numberText (i));
    }
    resized();
}

// Also true when there are no channels at all.
bool ChannelPicker::allChannelsEnabled() const { return ! enabledFlags.contains (false); }

int ChannelPicker::getButtonWidth (int index) const
{
    auto* b = channelButtons[index];
    if (b == nullptr)
        return 23;
    // A text that needs 50 pixels gives 66; short texts stay at 23 and long ones are cut off at
    // 120.
    return juce::jlimit (23, 120, b->getLookAndFeel().getTextButtonWidthToFitText (*b, 0) + 16);
}

int ChannelPicker::getIdealWidth() const
{
    int total = 0;
    // Counts the one-pixel gaps between buttons: three of width 23 need 71.
    for (int i = 0; i < channelButtons.size(); ++i)
        total += getButtonWidth (i) + (i > 0 ? 1 : 0);
    return total;
}

void ChannelPicker::buttonClicked (juce::Button* button)
{
    const int i = channelButtons.indexOf (dynamic_cast<ColouredButton*> (button));
    const int n = enabledFlags.size();
    if (i < 0 || i >= n)
        return;

    if (juce::ModifierKeys::currentModifiers.isCommandDown())
    {
        enabledFlags.set (i, ! enabledFlags[i]);
    }
    else if (allChannelsEnabled() || ! enabledFlags[i])
    {
        for (int k = 0; k < n; ++k)
            enabledFlags.set (k, k == i);
    }
    else
    {
        for (int k = 0; k < n; ++k)
            enabledFlags.set (k, true);
    }
    updateButtons();
    // Sent last and synchronously, so listeners already see the new flags and buttons, and have
    // finished before this returns.
    channelsChanged.sendSynchronousChangeMessage();
}

void ChannelPicker::resized()
{
    int x = 0;
    int left = getWidth();
    for (int i = 0; i < channelButtons.size(); ++i)
    {
        // Buttons on the right shrink when space runs out: at a width of 60, three buttons of 23
        // get 23, 23 and 12. Later ones would get 0.
        const int w = juce::jlimit (0, juce::jmax (0, left), getButtonWidth (i));
        channelButtons.getUnchecked (i)->setBounds (x, 0, w, getHeight());
        x += w;
        left -= w;
        if (left > 0)
        {
            x += 1;
            left -= 1;
        }
    }
}
