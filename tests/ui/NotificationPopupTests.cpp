/*
 * Follows a notification card from its construction and layout through entry, display time and
 * exit. Showing it sets the start position and zero alpha at once, the end of the entry animation
 * starts the display timer, and the timer's callback begins the exit. The fixture keeps the popup
 * as a child of a visible panel and pumps messages until the animator is idle before end positions
 * are read. Tests of the exit call timerCallback by hand, so they need not wait for the display
 * time to pass.
 */
#include "LookTestHelpers.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include "ui/look/NotificationPopup.h"

#include <gtest/gtest.h>

namespace
{
// The fades draw a proxy at the display's scale: they need a display.
struct NotificationInPanel : orvanta::test::DisplayTest
{
    // The popup is added without being made visible, because becoming visible is part of what
    // showAt has to do.
    NotificationInPanel()
    {
        panel.setBounds (0, 0, 600, 400);
        panel.setVisible (true);
        panel.addChildComponent (popup);
        popup.setSize (300, 64);
    }

    // Pumps messages until the animator has let go of the popup. The animator being idle does not
    // mean that the popup has already reacted: the timer start and the last report can come later,
    // so tests that depend on them pump again.
    bool waitWhileAnimating (int timeoutMs = 3000)
    {
        return orvanta::test::pumpUntil ([this] { return ! popup.getAnimator().isAnimating (&popup); }, timeoutMs);
    }

    // Declared first and so destroyed last: the look and feel outlives the panel and the popup
    // that draw with it.
    looktest::DefaultLookAndFeel scoped;
    juce::Component panel;
    NotificationPopup popup { "Added to", "Footsteps" };
};
} // namespace

TEST (NotificationPopup, BuildsItsChildren)
{
    NotificationPopup popup ("Added to", "Footsteps");
    EXPECT_EQ (popup.showFrom, NotificationPopup::below);
    EXPECT_EQ (popup.hideTo, NotificationPopup::none);
    EXPECT_EQ (popup.displayTimeMs, 1500);

    auto& caption = popup.getCaptionLabel();
    EXPECT_EQ (caption.getText(), "Added to");
    EXPECT_EQ (caption.getColourId(), 0x2000002);
    EXPECT_FLOAT_EQ (caption.getFont().getHeight(), 14.0f);
    // JUCE keeps a component's alpha in 8 bits, so 0.5 comes back only as the nearest step of
    // 1/255, hence the tolerance.
    EXPECT_NEAR (caption.getAlpha(), 0.5f, 0.01f);
    EXPECT_EQ (caption.getBorderSize(), juce::BorderSize<int> (0));
    EXPECT_FLOAT_EQ (caption.getMinimumHorizontalScale(), 1.0f);

    auto& message = popup.getMessageLabel();
    EXPECT_EQ (message.getText(), "Footsteps");
    EXPECT_EQ (message.getColourId(), 0x2000002);
    EXPECT_FLOAT_EQ (message.getFont().getHeight(), 18.0f);

    bool self = true, children = true;
    popup.getIcon().getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    for (auto* c : { (juce::Component*) &caption, (juce::Component*) &message, (juce::Component*) &popup.getIcon() })
        EXPECT_TRUE (c->isVisible());

    popup.setCaption ("Removed from");
    popup.setMessage ("Rain");
    EXPECT_EQ (caption.getText(), "Removed from");
    EXPECT_EQ (message.getText(), "Rain");
}

TEST (NotificationPopup, LayoutWithinItsCard)
{
    NotificationPopup popup;
    popup.setSize (300, 64);
    // The margins add up in a 300 by 64 card: the icon ends at 17 + 24 = 41, the texts start 17
    // further on at 58 and end at 58 + 225 = 283, again 17 from the edge. The caption covers y 15
    // to 27 and the message follows directly, down to 49.
    EXPECT_EQ (popup.getIcon().getBounds(), juce::Rectangle<int> (17, 17, 24, 24));
    EXPECT_EQ (popup.getCaptionLabel().getBounds(), juce::Rectangle<int> (58, 15, 225, 12));
    EXPECT_EQ (popup.getMessageLabel().getBounds(), juce::Rectangle<int> (58, 27, 225, 22));

    popup.setSize (50, 20); // every size limited to what is left
    // The icon starts at y 17 in a card 20 high, so 3 rows remain, while its width still fits (17
    // + 24 = 41 of 50). The texts would start at x 58, outside the card, so nothing is left for
    // them.
    EXPECT_EQ (popup.getIcon().getBounds(), juce::Rectangle<int> (17, 17, 24, 3));
    EXPECT_TRUE (popup.getMessageLabel().getBounds().isEmpty());
}

TEST (NotificationPopup, PaintsARoundedCardInTheSelectedTextColour)
{
    looktest::DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::selectedText, juce::Colour (0xFFE0E0E0u));
    NotificationPopup popup;
    popup.setSize (100, 40);
    // Calling paint directly leaves the child components out, so the middle pixel shows the bare
    // card.
    const auto image = looktest::paintWith (100, 40, [&] (juce::Graphics& g) { popup.paint (g); });
    EXPECT_TRUE (looktest::near (image.getPixelAt (50, 20), juce::Colour (0xFFE0E0E0u)));
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 128);
}

TEST_F (NotificationInPanel, DefaultsRiseStayAndFadeInPlace)
{
    const auto started = juce::Time::getMillisecondCounter();
    popup.showAt ({ 50, 100 });

    // Entry: one height below, transparent, moving up while fading in.
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (50, 164, 300, 64));
    EXPECT_FLOAT_EQ (popup.getAlpha(), 0.0f);
    EXPECT_TRUE (popup.isVisible());
    ASSERT_TRUE (popup.getAnimator().isAnimating (&popup));

    ASSERT_TRUE (waitWhileAnimating());
    // The entry may end up to 5 ms early by this clock: 145 ms or more passes.
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, (juce::uint32) NotificationPopup::entryMs - 5);
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (50, 100, 300, 64));
    EXPECT_FLOAT_EQ (popup.getAlpha(), 1.0f);

    // Display: the timer runs for the display time.
    ASSERT_TRUE (orvanta::test::pumpUntil ([this] { return popup.isTimerRunning(); }, 2000));
    EXPECT_EQ (popup.getTimerInterval(), 1500);
    EXPECT_EQ (NotificationPopup::entryMs, 150);
    EXPECT_EQ (NotificationPopup::exitMs, 100);

    // Exit (without waiting out the display time): hidden at once, a
    // picture of it fades out in place, and it stays hidden.
    popup.timerCallback();
    EXPECT_FALSE (popup.isVisible());
    EXPECT_FALSE (popup.isTimerRunning());
    // The popup itself is hidden by now, yet the animator still lists it, because the fading
    // picture is handled under the popup's entry.
    EXPECT_TRUE (popup.getAnimator().isAnimating (&popup));
    ASSERT_TRUE (waitWhileAnimating());
    ASSERT_TRUE (orvanta::test::pumpPostedMessages()); // the fade's last report
    EXPECT_FALSE (popup.isVisible());
    EXPECT_FALSE (popup.isTimerRunning());
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (50, 100, 300, 64));
}

TEST_F (NotificationInPanel, EntryDirections)
{
    struct Case
    {
        int from;
        juce::Point<int> start;
    };
    // The start lies one popup size away from the target (50, 100): 1 comes from the right at 50 +
    // 300 = 350, 2 from the left at 50 - 300 = -250, 3 from below at 100 + 64 = 164 and 4 from
    // above at 100 - 64 = 36. With 0 it does not travel and only fades.
    for (const auto& c : { Case { 0, { 50, 100 } }, Case { 1, { 350, 100 } }, Case { 2, { -250, 100 } }, Case { 3, { 50, 164 } }, Case { 4, { 50, 36 } } })
    {
        popup.showFrom = c.from;
        popup.showAt ({ 50, 100 });
        EXPECT_EQ (popup.getPosition(), c.start) << c.from;
        EXPECT_FLOAT_EQ (popup.getAlpha(), 0.0f);
        ASSERT_TRUE (waitWhileAnimating());
        EXPECT_EQ (popup.getPosition(), juce::Point<int> (50, 100)) << c.from;
        EXPECT_FLOAT_EQ (popup.getAlpha(), 1.0f);
        // Without this the display time of one case could run out during the next case and start
        // an exit there.
        popup.stopTimer();
    }
}

TEST_F (NotificationInPanel, ExitDirectionsMoveAwayWhileFadingAndHideOnce)
{
    struct Case
    {
        int to;
        juce::Point<int> end;
    };
    // A number stands for the same direction of travel as on entry, so the end points are
    // mirrored: 1 moves left in both, entering from 350 and leaving to -250, and 3 moves up,
    // entering from 164 and leaving to 36.
    for (const auto& c : { Case { 1, { -250, 100 } }, Case { 2, { 350, 100 } }, Case { 3, { 50, 36 } }, Case { 4, { 50, 164 } } })
    {
        popup.showFrom = 0;
        popup.hideTo = c.to;
        popup.showAt ({ 50, 100 });
        ASSERT_TRUE (waitWhileAnimating());
        // The timer shows that the popup has taken note of the entry's end; only then is the exit
        // triggered by hand.
        ASSERT_TRUE (orvanta::test::pumpUntil ([this] { return popup.isTimerRunning(); }, 2000));

        popup.timerCallback();
        ASSERT_TRUE (waitWhileAnimating());
        EXPECT_EQ (popup.getPosition(), c.end) << c.to;
        EXPECT_FLOAT_EQ (popup.getAlpha(), 0.0f);
        // Entry and exit run on the same animator. If the end of the exit were taken for the end
        // of an entry, the timer would start again, so any late report is let through before the
        // check.
        ASSERT_TRUE (orvanta::test::pumpPostedMessages());
        EXPECT_FALSE (popup.isTimerRunning()) << c.to; // no second round
    }
}

TEST_F (NotificationInPanel, ShowInTakesTheRectanglesSize)
{
    popup.showFrom = 0;
    // The size of the rectangle replaces the 300 by 64 given by the fixture, and with no entry
    // travel the final bounds are in place at once.
    popup.showIn ({ 20, 30, 250, 70 });
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (20, 30, 250, 70));
}

TEST_F (NotificationInPanel, NegativeDisplayTimeStaysUp)
{
    // A negative time means that no timer is started, so nothing ends the display by itself.
    popup.displayTimeMs = -1;
    popup.showAt ({ 50, 100 });
    ASSERT_TRUE (waitWhileAnimating());
    ASSERT_TRUE (orvanta::test::pumpPostedMessages()); // the entry's last report
    EXPECT_FALSE (popup.isTimerRunning());
    EXPECT_TRUE (popup.isVisible());
}
