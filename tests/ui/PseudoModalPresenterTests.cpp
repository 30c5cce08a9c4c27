/*
 * Checks an overlay that covers the main window, shows content directly or in a popup, and keeps
 * clicks and keys from what lies behind. Showing puts the presenter in front of the window's other
 * children and can fade it in. Dismissing hides it at once, but the content stays attached until a
 * clean-up, which comes with the end of the fade-out, the next show or dismissNow. Tests that
 * press keys first wait for the fade-in and put the focus back on the overlay, and the window's
 * behind component counts the input that got past it.
 */
#include "LookTestHelpers.h"
#include "TestMainWindow.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include "ui/look/PseudoModalPresenter.h"

#include <gtest/gtest.h>

namespace
{
struct PresenterOnWindow : orvanta::test::DisplayTest
{
    // showPopup takes no size argument, so the content must already have one; showCentred is told
    // the size by its caller.
    PresenterOnWindow()
    {
        first.setSize (200, 100);
        second.setSize (120, 60);
    }

    // True only for content placed directly on the overlay; content inside a popup has the popup
    // as its parent.
    bool onOverlay (juce::Component& c) { return c.getParentComponent() == &presenter && c.isVisible(); }
    // The result of the wait is dropped, so a timeout shows up only in the checks that follow.
    void waitForFadeIn()
    {
        orvanta::test::pumpUntil ([this] { return ! presenter.getAnimator().isAnimating(); }, 3000);
    }

    // The virtual display's late focus events can move the focus to the
    // window after show has put it on the overlay; put it back for key tests.
    void keepFocusOnOverlay()
    {
        // Let the focus events already on their way arrive first.
        orvanta::test::pumpPostedMessages();
        // Each pass looks before it grabs, so the wait ends only on a pass that finds the focus
        // already there. After 1000 ms it gives up without failing the test.
        orvanta::test::pumpUntil (
            [this]
            {
            if (presenter.hasKeyboardFocus (true))
                return true;
            presenter.grabKeyboardFocus();
            return false;
            },
            1000);
    }

    looktest::DefaultLookAndFeel scoped;
    looktest::TestMainWindow window;
    juce::Component first, second;
    // Declared last and so destroyed first, while the window it sits in and the content it may
    // still hold exist.
    PseudoModalPresenter presenter;
};
} // namespace

TEST (PseudoModalPresenter, Defaults)
{
    PseudoModalPresenter presenter;
    EXPECT_EQ (presenter.getFadeInMs(), 100);
    EXPECT_EQ (presenter.getFadeOutMs(), 200);
    EXPECT_TRUE (presenter.getDismissOnOutsideClick());
    EXPECT_TRUE (presenter.getDimBackground());
    EXPECT_FALSE (presenter.isDismissed());
    EXPECT_TRUE (presenter.getWantsKeyboardFocus());
    EXPECT_EQ (presenter.getContent(), nullptr);
}

TEST (PseudoModalPresenter, WithoutAWindowShowsNothing)
{
    juce::Component content;
    PseudoModalPresenter presenter;
    // The presenter has no window to attach to, so the request is dropped rather than kept for
    // later: the content is not remembered either.
    presenter.showCentred (&content, 100, 50);
    EXPECT_EQ (presenter.getParentComponent(), nullptr);
    EXPECT_EQ (presenter.getContent(), nullptr);
}

TEST (PseudoModalPresenter, PaintsTheDimOnlyWhenAsked)
{
    looktest::DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::modalDim, juce::Colour (0x80102030u));
    PseudoModalPresenter presenter;
    presenter.setSize (40, 30);
    // The dim is half transparent. An image with alpha stores its colours multiplied by that
    // alpha, so they come back slightly rounded, hence the tolerance of 3.
    EXPECT_TRUE (looktest::near (looktest::paint (presenter).getPixelAt (20, 15), juce::Colour (0x80102030u), 3));
    presenter.setDimBackground (false);
    EXPECT_TRUE (looktest::anyInkBounds (looktest::paint (presenter)).isEmpty());
}

TEST_F (PresenterOnWindow, ShowCentredCoversTheWindowAndFadesIn)
{
    presenter.showCentred (&first, 200, 100);
    EXPECT_EQ (presenter.getParentComponent(), &window);
    // In JUCE the last child is the front one, so this index means that the overlay lies over
    // everything else in the window.
    EXPECT_EQ (window.getIndexOfChildComponent (&presenter), window.getNumChildComponents() - 1);
    EXPECT_EQ (presenter.getBounds(), window.getLocalBounds());
    // Centred in a window of 800 by 600: (800 - 200) / 2 = 300 and (600 - 100) / 2 = 250.
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (300, 250, 200, 100));
    EXPECT_TRUE (onOverlay (first));
    EXPECT_TRUE (presenter.hasKeyboardFocus (true));
    EXPECT_TRUE (presenter.getAnimator().isAnimating (&presenter));

    waitForFadeIn();
    EXPECT_TRUE (presenter.isVisible());
    EXPECT_FLOAT_EQ (presenter.getAlpha(), 1.0f);
}

TEST_F (PresenterOnWindow, ShowWithoutFadeIsAtOnceAtFullAlpha)
{
    // The last argument turns the fade off. The rectangle is used as it stands, in the overlay's
    // coordinates, which match the window's because the overlay covers it.
    presenter.show (&first, { 10, 20, 200, 100 }, false);
    EXPECT_TRUE (presenter.isVisible());
    EXPECT_FLOAT_EQ (presenter.getAlpha(), 1.0f);
    EXPECT_FALSE (presenter.getAnimator().isAnimating (&presenter));
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (10, 20, 200, 100));
}

TEST_F (PresenterOnWindow, ClickOutsideAndEscapeDoNothingWhenOutsideClicksAreOff)
{
    // This one switch governs Escape as well as clicks outside the content.
    presenter.setDismissOnOutsideClick (false);
    presenter.showCentred (&first, 200, 100);
    waitForFadeIn();
    keepFocusOnOverlay();

    window.click ({ 20, 20 });
    // The key checks say something about the overlay only while it has the focus, so the focus is
    // put back after the click.
    keepFocusOnOverlay();
    // The keys are taken although they have no effect; if the overlay let them pass, they could
    // reach the component behind.
    EXPECT_TRUE (window.pressKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (window.pressKey (juce::KeyPress ('a')));
    EXPECT_TRUE (window.pressKey (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (orvanta::test::pumpPostedMessages());

    EXPECT_TRUE (presenter.isVisible());
    EXPECT_FALSE (presenter.isDismissed());
    EXPECT_TRUE (onOverlay (first));
    EXPECT_EQ (window.behind.clicks, 0);
    EXPECT_EQ (window.behind.keys, 0); // no key reached the window behind
}

TEST_F (PresenterOnWindow, ClickOutsideDismissesAndACleanUpFollows)
{
    bool dismissedCalled = false;
    presenter.onDismissed = [&] { dismissedCalled = true; };
    presenter.showCentred (&first, 200, 100);
    waitForFadeIn();

    // The content covers x 300 to 500 and y 250 to 350, so this is its middle, while the click at
    // (20, 20) below falls on the bare overlay.
    window.click ({ 400, 300 }); // on the content: stays
    EXPECT_TRUE (presenter.isVisible());

    window.click ({ 20, 20 });
    EXPECT_FALSE (presenter.isVisible());
    // This state lasts only from the dismissal to the clean-up: it is true here and false again
    // below, once the content has been removed.
    EXPECT_TRUE (presenter.isDismissed());
    EXPECT_EQ (window.behind.clicks, 0);

    orvanta::test::pumpUntil ([&] { return presenter.getParentComponent() == nullptr; }, 3000);
    EXPECT_EQ (presenter.getParentComponent(), nullptr);
    EXPECT_EQ (first.getParentComponent(), nullptr);
    EXPECT_FALSE (first.isVisible());
    EXPECT_FALSE (presenter.isDismissed());
    EXPECT_FALSE (dismissedCalled); // only dismissNow reports
}

TEST_F (PresenterOnWindow, EscapeDismisses)
{
    presenter.showCentred (&first, 200, 100);
    waitForFadeIn();
    keepFocusOnOverlay();
    // Outside clicks are allowed by default, and so Escape dismisses here.
    EXPECT_TRUE (window.pressKey (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (presenter.isDismissed());
    EXPECT_FALSE (presenter.isVisible());
    EXPECT_EQ (window.behind.keys, 0);
}

TEST_F (PresenterOnWindow, ShowingAfterDismissingRemovesTheOldContentFirst)
{
    presenter.showCentred (&first, 200, 100);
    waitForFadeIn();
    presenter.dismiss(); // fade-out under way
    // The first content is still attached, as its fade-out has not ended. This call has to finish
    // that clean-up itself before it takes the new content.
    presenter.showCentred (&second, 120, 60);

    EXPECT_EQ (first.getParentComponent(), nullptr);
    EXPECT_FALSE (first.isVisible());
    EXPECT_TRUE (onOverlay (second));
    EXPECT_EQ (presenter.getContent(), &second);
    EXPECT_FALSE (presenter.isDismissed());

    waitForFadeIn();
    ASSERT_TRUE (orvanta::test::pumpPostedMessages()); // the old fade's reports change nothing now
    EXPECT_TRUE (presenter.isVisible());
    EXPECT_TRUE (onOverlay (second));
    EXPECT_EQ (presenter.getParentComponent(), &window);
}

TEST_F (PresenterOnWindow, WithoutFadeOutTheCleanUpWaitsForTheNextShowOrDismissNow)
{
    int dismissedCalls = 0;
    presenter.onDismissed = [&] { ++dismissedCalls; };
    // With a length of zero no fade-out runs, so there is no end of an animation that could set
    // off the clean-up.
    presenter.setFadeOutMs (0);
    presenter.showCentred (&first, 200, 100);
    waitForFadeIn();

    presenter.dismiss();
    EXPECT_FALSE (presenter.isVisible());
    EXPECT_FALSE (presenter.getAnimator().isAnimating()); // no fade to report the end
    ASSERT_TRUE (orvanta::test::pumpPostedMessages());
    // The messages have been pumped by now, so the clean-up is really left open and not just on
    // its way.
    EXPECT_EQ (first.getParentComponent(), &presenter); // not cleaned up yet
    EXPECT_TRUE (presenter.isDismissed());

    presenter.dismissNow();
    EXPECT_EQ (first.getParentComponent(), nullptr);
    EXPECT_EQ (presenter.getParentComponent(), nullptr);
    EXPECT_EQ (dismissedCalls, 1);
}

TEST_F (PresenterOnWindow, PopupInTheOverlayOrOnTheDesktop)
{
    juce::Component anchor;
    window.addAndMakeVisible (anchor);
    anchor.setBounds (350, 280, 100, 40);

    AccessoryPopup::Options options;
    options.indicatorKind = 1;
    options.onDesktop = false;
    presenter.showPopup (&first, &anchor, options);
    auto* popup = presenter.getPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), &presenter);
    // As a child of the overlay the popup uses the placement unchanged, since both are in the
    // overlay's coordinates.
    EXPECT_EQ (popup->getBounds(), popup->getPlacement().bounds);
    EXPECT_EQ (first.getParentComponent(), popup);
    // The content fills the body area of the placement, which is kept apart from the popup's
    // overall bounds.
    EXPECT_EQ (first.getBounds(), popup->getPlacement().bodyBounds);

    options.onDesktop = true;
    // A SafePointer turns null when its component is deleted, so it can show that the next
    // showPopup destroys this popup; a raw pointer would dangle.
    juce::Component::SafePointer<AccessoryPopup> old (popup);
    presenter.showPopup (&second, &anchor, options);
    EXPECT_EQ (old, nullptr); // the earlier popup is deleted
    popup = presenter.getPopup();
    ASSERT_NE (popup, nullptr);
    EXPECT_TRUE (popup->isOnDesktop());
    EXPECT_TRUE (popup->isAlwaysOnTop());
    // The placement stays in window coordinates, so a popup on the desktop has to be shifted by
    // the window's position on the screen.
    EXPECT_EQ (popup->getScreenBounds(), window.localAreaToGlobal (popup->getPlacement().bounds));

    presenter.dismissNow();
    EXPECT_EQ (presenter.getPopup(), nullptr);
    EXPECT_EQ (second.getParentComponent(), nullptr);
}

TEST_F (PresenterOnWindow, DismissHidesADesktopPopupAtOnceEvenWithoutFade)
{
    juce::Component anchor;
    window.addAndMakeVisible (anchor);
    anchor.setBounds (350, 280, 100, 40);

    presenter.setFadeOutMs (0);
    // Default options put the popup on the desktop, as asserted below.
    presenter.showPopup (&first, &anchor, AccessoryPopup::Options());
    auto* popup = presenter.getPopup();
    ASSERT_NE (popup, nullptr);
    ASSERT_TRUE (popup->isOnDesktop());
    EXPECT_TRUE (popup->isShowing());

    presenter.dismiss();
    // A popup on the desktop is not a child of the presenter, so hiding the presenter would leave
    // it on screen. It has to be hidden on its own, even with no fade.
    EXPECT_FALSE (popup->isVisible());
    EXPECT_FALSE (presenter.isVisible());
}

TEST_F (PresenterOnWindow, PopupThatCannotBePlacedShowsNothing)
{
    juce::Component anchor, empty;
    window.addAndMakeVisible (anchor);
    anchor.setBounds (350, 280, 100, 40);

    AccessoryPopup::Options options;
    options.onDesktop = false;
    presenter.showPopup (&first, &anchor, options);
    presenter.dismissNow();
    juce::Component::SafePointer<AccessoryPopup> old (presenter.getPopup());

    presenter.showPopup (&empty, &anchor, options); // zero size, no arrow
    // A failed placement leaves nothing half shown: the presenter has no parent and the content
    // was not attached.
    EXPECT_FALSE (presenter.isVisible());
    EXPECT_EQ (presenter.getParentComponent(), nullptr);
    EXPECT_EQ (old, nullptr);
    EXPECT_EQ (empty.getParentComponent(), nullptr);
}
