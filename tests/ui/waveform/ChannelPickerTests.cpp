/*
 * Checks how clicks on the channel buttons turn channels on and off, and how the buttons are
 * named, shaped and sized. Each test fills a picker through setChannels, sends clicks directly to
 * buttonClicked and reads the enabled flags back as a text such as "1,3,4". The helpers count
 * channels from 1, while getButton and the flags count from 0.
 */
#include "ui/waveform/ChannelPicker.h"

#include "../LookTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
// Counts the change messages that have actually been delivered to it.
struct Counter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Which channels (counted from 1) are on.
juce::String onChannels (const ChannelPicker& p)
{
    juce::StringArray on;
    for (int i = 0; i < p.getEnabledFlags().size(); ++i)
        if (p.getEnabledFlags()[i])
            on.add (juce::String (i + 1));
    return on.joinIntoString (",");
}

// buttonClicked takes only the button, so the Ctrl state travels through JUCE's global current
// modifiers. They are reset afterwards, or a Ctrl click would affect later clicks and tests.
void clickChannel (ChannelPicker& p, int number, bool ctrl = false)
{
    juce::ModifierKeys::currentModifiers = ctrl ? juce::ModifierKeys (juce::ModifierKeys::commandModifier) : juce::ModifierKeys();
    p.buttonClicked (p.getButton (number - 1));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
}
} // namespace

TEST (ChannelPicker, PlainClicksSoloOrBringAllBack)
{
    looktest::DefaultLookAndFeel lf;
    ChannelPicker p;
    Counter changes;
    p.channelsChanged.addChangeListener (&changes);
    p.setChannels ({ true, true, true, true }, {});

    struct Step
    {
        int channel;
        bool ctrl;
        const char* expected;
    };
    // From all four on, a click on 2 solos it, a second click brings all back, and a third solos
    // it again. A click on 3 then moves the solo, Ctrl on 3 turns off the last channel, and a
    // click on 4 solos it from nothing.
    for (auto step :
         { Step { 2, false, "2" }, Step { 2, false, "1,2,3,4" }, Step { 2, false, "2" }, Step { 3, false, "3" }, Step { 3, true, "" }, Step { 4, false, "4" } })
    {
        clickChannel (p, step.channel, step.ctrl);
        EXPECT_EQ (onChannels (p), step.expected) << step.channel;
    }
    // Every click tells the owner at once.
    EXPECT_EQ (changes.count, 6);
    p.channelsChanged.removeChangeListener (&changes);
}

TEST (ChannelPicker, CtrlClickTogglesOneChannel)
{
    looktest::DefaultLookAndFeel lf;
    ChannelPicker p;
    p.setChannels ({ true, true, true, true }, {});
    clickChannel (p, 2, true);
    EXPECT_EQ (onChannels (p), "1,3,4");
    // The buttons' toggle states have to agree with the flags: index 1 is channel 2.
    EXPECT_FALSE (p.getButton (1)->getToggleState());
    EXPECT_TRUE (p.getButton (0)->getToggleState());
}

TEST (ChannelPicker, OneChannelStaysOnAndHasNoCornerOverride)
{
    looktest::DefaultLookAndFeel lf;
    ChannelPicker p;
    p.setChannels ({ true }, {});
    clickChannel (p, 1);
    EXPECT_EQ (onChannels (p), "1");
    EXPECT_FALSE (p.getButton (0)->getProperties().contains ("overrideLeftRadius"));
    EXPECT_FALSE (p.getButton (0)->getProperties().contains ("overrideRightRadius"));

    // Setting new channels replaces the single button by three. An override marks a side that
    // touches a neighbour, so the outer ends have none and the middle button has both.
    p.setChannels ({ true, true, true }, {});
    EXPECT_FALSE (p.getButton (0)->getProperties().contains ("overrideLeftRadius"));
    EXPECT_TRUE (p.getButton (0)->getProperties().contains ("overrideRightRadius"));
    EXPECT_TRUE (p.getButton (1)->getProperties().contains ("overrideLeftRadius"));
    EXPECT_TRUE (p.getButton (1)->getProperties().contains ("overrideRightRadius"));
    EXPECT_TRUE (p.getButton (2)->getProperties().contains ("overrideLeftRadius"));
    EXPECT_FALSE (p.getButton (2)->getProperties().contains ("overrideRightRadius"));
}

TEST (ChannelPicker, NamesFallBackToNumbersAndWidthsAreClamped)
{
    looktest::DefaultLookAndFeel lf;
    ChannelPicker p;
    p.setChannels ({ true, true, true }, { "L", "", "R" });
    EXPECT_EQ (p.getButton (0)->getButtonText(), "L");
    // An empty name is replaced by the channel's number, counted from 1.
    EXPECT_EQ (p.getButton (1)->getButtonText(), "2");
    EXPECT_EQ (p.getButton (2)->getButtonText(), "R");

    p.setChannels ({ true, true }, { juce::String::repeatedString ("Wide", 40), "" });
    // The text is emptied after setChannels, since an empty name would have become "2". That
    // leaves the smallest width, 23, while the 160-character name stops at 120.
    p.getButton (1)->setButtonText ({});
    EXPECT_EQ (p.getButtonWidth (0), 120);
    EXPECT_EQ (p.getButtonWidth (1), 23);
    // The ideal width adds 1 px between the two buttons: 144 in all.
    EXPECT_EQ (p.getIdealWidth(), 120 + 1 + 23);
}
