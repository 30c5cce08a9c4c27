/*
 * Drives the help panel the way a user does: the mouse moves over a test window, HelpInfoHandler
 * picks the entry of the widget below it, and a posted change message brings that entry to
 * HelpInfoComponent. Leaving a widget starts a timer in the handler, which returns to the default
 * entry unless another widget is reached first. The handler's own state changes at once, but the
 * panel and the message count lag until messages are pumped. The later tests use the panel alone
 * for its labels, layout and shortcut.
 */
#include "LookTestHelpers.h"
#include "TestMainWindow.h"
#include "support/TestSupport.h"

#include "ui/look/HelpEntries.h"
#include "ui/look/HelpInfoComponent.h"
#include "ui/look/HelpInfoHandler.h"
#include "ui/look/LambdaListeners.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <gtest/gtest.h>

namespace
{
// A plain component that carries a help entry. With an empty id the entry fields stay empty, which
// the fixture uses for its blank widget.
struct HelpWidget : juce::Component, SettableHelpInfoClient
{
    explicit HelpWidget (const juce::String& id)
    {
        if (id.isNotEmpty())
            setHelpEntry (id);
    }
};

// The help flow on a real window: a widget "03004" with a child button of
// no help entry of its own, a widget "01000" and one without an id.
struct HoverHelp : ::testing::Test
{
    HoverHelp()
    {
        for (auto* w : { &channels, &results, &blank })
            window.addAndMakeVisible (w);
        // Leaves a gap from x 300 to 400 between this widget and the results widget, where the
        // mouse is over neither.
        channels.setBounds (100, 100, 200, 100);
        channels.addAndMakeVisible (childButton);
        // In the window the button covers x 120 to 170 and y 120 to 150, bottom edge excluded. So
        // (130, 130) hits the button, while (150, 150) hits the widget just below it.
        childButton.setBounds (20, 20, 50, 30);
        results.setBounds (400, 100, 200, 100);
        blank.setBounds (100, 300, 200, 100);
        // A second listener beside the panel that counts the change messages delivered.
        changes = LambdaListeners::createChangeListener (&handler, [this] (juce::ChangeBroadcaster*) { ++messages; });
        handler.addChangeListener (&panel);
        window.moveMouse ({ 700, 500 }); // start on the empty background
        deliver();
        // Forgets whatever the setup sent, so that the tests count from zero.
        messages = 0;
    }

    // The panel is destroyed before the handler, so it has to be taken off the handler's list
    // while both still exist.
    ~HoverHelp() override { handler.removeChangeListener (&panel); }

    // The handler tells its listeners through posted messages.
    void deliver() { ASSERT_TRUE (orvanta::test::pumpPostedMessages()); }

    // Waits out the return timer, then everything it posted.
    void waitForTheReturnTimer()
    {
        ASSERT_TRUE (orvanta::test::pumpUntil ([this] { return ! handler.isTimerRunning(); }, 3000));
        deliver();
    }
    // Pumps after the move, so the panel and the message count are up to date when this returns.
    void hover (juce::Point<int> p)
    {
        window.moveMouse (p);
        deliver();
    }

    looktest::DefaultLookAndFeel scoped;
    looktest::TestMainWindow window;
    HelpWidget channels { "03004" }, results { "01000" }, blank { {} };
    juce::TextButton childButton { "child" };
    HelpInfoHandler handler;
    HelpInfoComponent panel;
    // Declared after the handler, so it is destroyed first and the handler is still there when it
    // goes.
    std::unique_ptr<juce::ChangeListener> changes;
    int messages = 0;
};
} // namespace

TEST (HelpInfoHandler, StartsOnTheDefaultEntry)
{
    HelpInfoHandler handler;
    EXPECT_EQ (handler.getCurrentId(), "08000");
    EXPECT_TRUE (handler.getCurrentTitle().isEmpty());
    EXPECT_EQ (handler.getCurrentText(), "Hover over elements in the UI to learn about their functionality here.");
    EXPECT_TRUE (handler.getLastExitedId().isEmpty());
}

TEST_F (HoverHelp, HoverShowsTheEntryAndLeavingReturnsToTheDefault)
{
    hover ({ 150, 150 });
    EXPECT_EQ (handler.getCurrentId(), "03004");
    EXPECT_EQ (panel.getShownTitle(), "Channel Selectors");
    EXPECT_EQ (panel.getTitleLabel().getText(), "Channel Selectors");
    EXPECT_TRUE (panel.getTextLabel().getText().startsWith ("Allows you to select which audio channels"));
    // One change of entry gives one message, although two labels were updated.
    EXPECT_EQ (messages, 1);

    hover ({ 130, 130 }); // onto the child button: same entry, nothing sent
    EXPECT_EQ (handler.getCurrentId(), "03004");
    EXPECT_EQ (messages, 1);

    hover ({ 700, 500 }); // the empty background
    EXPECT_EQ (panel.getShownId(), "03004"); // not before 500 ms
    EXPECT_TRUE (handler.isTimerRunning());
    // The handler remembers which widget was left. The timer needs it later, as the test with the
    // blank widget shows.
    EXPECT_EQ (handler.getLastExitedId(), "03004");

    // Waits for the panel and not for the timer, because the panel changes only when the message
    // posted after the timer has arrived.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return panel.getShownId() == "08000"; }, 3000));
    EXPECT_TRUE (panel.getShownTitle().isEmpty());
    EXPECT_EQ (panel.getShownText(), "Hover over elements in the UI to learn about their functionality here.");
    EXPECT_EQ (messages, 2);
}

TEST_F (HoverHelp, ReachingAnotherWidgetInTimeReplacesTheEntryAtOnce)
{
    hover ({ 150, 150 });
    // Lies in the gap, so the first widget counts as left and the return timer starts.
    hover ({ 350, 150 }); // between the two
    hover ({ 450, 150 });
    EXPECT_EQ (panel.getShownId(), "01000");
    EXPECT_EQ (panel.getShownTitle(), "Results List");
    EXPECT_FALSE (handler.isTimerRunning());
    // The timer has already stopped, so this only delivers what is still posted and shows that no
    // late return to "08000" follows.
    waitForTheReturnTimer();
    EXPECT_EQ (panel.getShownId(), "01000");
}

TEST_F (HoverHelp, LeavingAndComingBackInTimeSendsNothing)
{
    hover ({ 150, 150 });
    EXPECT_EQ (messages, 1);
    hover ({ 700, 500 });
    // The entry under the mouse is still the current one, so there is no change to announce.
    hover ({ 150, 150 });
    waitForTheReturnTimer();
    EXPECT_EQ (panel.getShownId(), "03004");
    EXPECT_EQ (messages, 1);
}

TEST_F (HoverHelp, AWidgetWithoutAnIdStopsTheReturnAndKeepsTheEntry)
{
    hover ({ 150, 150 });
    hover ({ 150, 350 }); // the widget without an id
    // Entering the blank widget stops the timer that leaving the first one started, but it has no
    // entry to put in its place.
    EXPECT_FALSE (handler.isTimerRunning());
    EXPECT_EQ (panel.getShownId(), "03004");

    hover ({ 700, 500 }); // leaving it starts the timer with an empty id
    EXPECT_TRUE (handler.getLastExitedId().isEmpty());
    // This time the timer does run out, yet with an empty exited id there is no return to the
    // default entry and no message.
    waitForTheReturnTimer();
    EXPECT_EQ (panel.getShownId(), "03004");
    EXPECT_EQ (messages, 1);
}

TEST (HelpInfoHandler, LeavesTheDesktopWhenDeleted)
{
    looktest::TestMainWindow window;
    HelpWidget channels ("03004");
    window.addAndMakeVisible (channels);
    channels.setBounds (100, 100, 200, 100);

    {
        // The inner scope ends the handler's life while the window and the widget live on.
        HelpInfoHandler handler;
        window.moveMouse ({ 150, 150 });
        // No pumping is needed here: the handler updates its own id during the move and only the
        // notice to listeners is posted.
        EXPECT_EQ (handler.getCurrentId(), "03004");
        // Leaves the widget just before the handler is deleted, so its return timer has been
        // started by then.
        window.moveMouse ({ 700, 500 });
    }

    // A stale registration would be called with these moves: the sanitizer
    // build (scripts/test-sanitize) stops on that use of freed memory.
    window.moveMouse ({ 150, 150 });
    window.moveMouse ({ 700, 500 });
    ASSERT_TRUE (orvanta::test::pumpPostedMessages());

    // A new handler must still receive moves after the first one has unregistered.
    HelpInfoHandler next;
    window.moveMouse ({ 150, 150 });
    EXPECT_EQ (next.getCurrentId(), "03004");
}

TEST (HelpInfoComponent, DefaultsAndLabels)
{
    looktest::DefaultLookAndFeel scoped;
    HelpInfoComponent panel;
    // No handler is attached, so the panel must fill in the default entry by itself.
    EXPECT_EQ (panel.getShownId(), "08000");
    EXPECT_TRUE (panel.getShownTitle().isEmpty());
    EXPECT_EQ (panel.getTextLabel().getText(), "Hover over elements in the UI to learn about their functionality here.");
    EXPECT_EQ (panel.getManualLabel().getText(), "Open Orvanta Manual  Command + M");
    EXPECT_EQ (panel.getTitleLabel().getColourId(), 0x2000126);
    EXPECT_FLOAT_EQ (panel.getTitleLabel().getFont().getHeight(), 20.0f);
    EXPECT_FLOAT_EQ (panel.getTextLabel().getFont().getHeight(), 16.0f);
    EXPECT_EQ (panel.getTextLabel().getMaxLines(), 10000);
    EXPECT_EQ (panel.getTextLabel().getJustification(), juce::Justification::topLeft);
    EXPECT_EQ ((int) panel.getTextLabel().getProperties()["overrideColour"], 0x2000005);
    EXPECT_TRUE (panel.getWantsKeyboardFocus());
}

TEST (HelpInfoComponent, LayoutLeavesTheTextBetweenTitleAndShortcut)
{
    HelpInfoComponent panel;
    panel.setSize (300, 400);
    // The margin is 20 on each side, which leaves 300 - 40 = 260 for the width. The text starts 16
    // below the title, at 56, and its height of 304 takes it to 360, where the shortcut label
    // begins.
    EXPECT_EQ (panel.getTitleLabel().getBounds(), juce::Rectangle<int> (20, 20, 260, 20));
    EXPECT_EQ (panel.getTextLabel().getBounds(), juce::Rectangle<int> (20, 56, 260, 304));
    EXPECT_EQ (panel.getManualLabel().getBounds(), juce::Rectangle<int> (20, 360, 260, 20));

    // Here 30 - 40 would give a width of -10.
    panel.setSize (30, 30); // never below zero
    EXPECT_EQ (panel.getTitleLabel().getWidth(), 0);
    EXPECT_EQ (panel.getTextLabel().getHeight(), 0);
}

TEST (HelpInfoComponent, CommandMOpensTheUserGuide)
{
    HelpInfoComponent panel;
    juce::StringArray opened;
    // Replaces the opener, so the test records the address and starts no browser.
    panel.openUrl = [&] (const juce::String& url) { opened.add (url); };

    EXPECT_TRUE (panel.keyPressed (juce::KeyPress ('m', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress ('M', juce::ModifierKeys::commandModifier, 0)));
    // Returning false lets the key go on to other components, so a plain "m" must not be claimed.
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('m')));
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('n', juce::ModifierKeys::commandModifier, 0)));
    // Two accepted presses and two addresses: the refused keys opened nothing.
    ASSERT_EQ (opened.size(), 2);
    EXPECT_TRUE (opened[0].startsWith ("https://"));

    // The shortcut label is not clickable.
    bool self = true, children = true;
    // Both flags start as true, so a false value must come from the label.
    panel.getManualLabel().getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}

TEST (HelpInfoComponent, IgnoresOtherBroadcasters)
{
    HelpInfoComponent panel;
    juce::ChangeBroadcaster other;
    // The callback must tell a help handler from any other sender before it reads an entry from
    // it.
    panel.changeListenerCallback (&other);
    EXPECT_EQ (panel.getShownId(), "08000");
}
