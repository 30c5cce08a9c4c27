/*
 * Drives the loading screen over a real window and reads back its panels, title, texts and
 * animation state. The fixture opens a 1200 by 800 window, and most tests call show with that size
 * before they fade, resize or click. Fades run on the animator that belongs to the desktop, so a
 * test ends them with cancelAllAnimations and then checks where they would have led. The layout
 * figures come from static functions of the screen's height, which the tests without the fixture
 * can check alone.
 */
#include "app/screens/AboutComponent.h"
#include "app/screens/LoadingComponent.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using orvanta::test::pumpUntil;

namespace
{
// The screen shown over a window of its own.
class LoadingScreenTest : public orvanta::test::DisplayTest
{
protected:
    LoadingScreenTest()
    {
        window.setBounds (0, 0, 1200, 800);
        window.setVisible (true);
    }

    // The animator outlives the fixture, so its animations are stopped before the panels they move
    // are destroyed. Passing false leaves the components where they are, and dismissNow avoids
    // waiting for the 300 ms fade-out.
    ~LoadingScreenTest() override
    {
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
        screen.getPresenter().dismissNow();
    }

    // Asks about the whole desktop, so an animation of any component counts, not just one of the
    // two panels.
    bool animating() { return juce::Desktop::getInstance().getAnimator().isAnimating(); }

    // Declared first, so the lock is taken before the window exists and released after the screen
    // and the window are gone.
    orvanta::test::ScopedMachineLock displayLock { "x11-display-focus" };
    juce::DocumentWindow window { "main", juce::Colours::black, 0, true };
    LoadingComponent screen;
};
} // namespace

TEST (LoadingScreenGeometry, AScreen800HighPlacesThePanelsAndTheTitle)
{
    // The panels touch: 418 + 200 = 618, the top of the lower one. The title ends at 282 + 100 =
    // 382, which leaves 36 pixels above the upper panel.
    EXPECT_EQ (LoadingComponent::upperRectFor (800), juce::Rectangle<int> (80, 418, 248, 200));
    EXPECT_EQ (LoadingComponent::lowerRectFor (800), juce::Rectangle<int> (80, 618, 248, 200));
    EXPECT_EQ (LoadingComponent::titleBoundsFor (800), juce::Rectangle<int> (80, 282, 496, 100));
}

TEST_F (LoadingScreenTest, ShowingCoversTheWindowWithTheBusyPanel)
{
    screen.show (1200, 800);
    ASSERT_TRUE (screen.isShowing());
    EXPECT_EQ (screen.getHeight(), window.getHeight());
    EXPECT_TRUE (screen.isSecondPanelShown());
    EXPECT_EQ (screen.getSecondPanel().getAlpha(), 1.0f);
    EXPECT_EQ (screen.getFirstPanel().getAlpha(), 0.0f);
    // The visible panel takes the upper place while the transparent one waits in the lower place;
    // a cross-fade swaps the two.
    EXPECT_EQ (screen.getSecondPanel().getBounds(), LoadingComponent::upperRectFor (screen.getHeight()));
    EXPECT_EQ (screen.getFirstPanel().getBounds(), LoadingComponent::lowerRectFor (screen.getHeight()));
    EXPECT_EQ (screen.getLoadingBar().getBounds(), juce::Rectangle<int> (0, 0, 248, 10));
    EXPECT_EQ (screen.getMessageLabel().getBounds(), juce::Rectangle<int> (0, 28, 248, 36));
    EXPECT_TRUE (screen.getLoadingBar().isRunning());
    EXPECT_FALSE (screen.getPresenter().getDismissOnOutsideClick());
    EXPECT_EQ (screen.getPresenter().getFadeInMs(), 0);
    EXPECT_EQ (screen.getPresenter().getFadeOutMs(), 300);
}

TEST_F (LoadingScreenTest, CrossFadingToTheSecondPanelTwiceAnimatesOnce)
{
    screen.show (1200, 800);
    screen.crossFadeToSecondPanel();
    EXPECT_FALSE (animating()) << "the busy panel already shows";

    screen.crossFadeToFirstPanel();
    EXPECT_TRUE (animating());
    EXPECT_FALSE (screen.isSecondPanelShown());
    // Passing true jumps the components to their final bounds and alpha, so the end of the fade
    // can be checked without waiting for it.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    EXPECT_EQ (screen.getFirstPanel().getBounds(), LoadingComponent::upperRectFor (screen.getHeight()));
    EXPECT_EQ (screen.getFirstPanel().getAlpha(), 1.0f);
    EXPECT_EQ (screen.getSecondPanel().getAlpha(), 0.0f);

    screen.crossFadeToSecondPanel();
    EXPECT_TRUE (animating());
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
    screen.crossFadeToSecondPanel();
    EXPECT_FALSE (animating());
    EXPECT_EQ (screen.getSecondPanel().getBounds(), LoadingComponent::upperRectFor (screen.getHeight()));
}

TEST_F (LoadingScreenTest, AResizeDuringACrossFadeMovesOnlyTheScreenAndTheTitle)
{
    screen.show (1200, 800);
    screen.crossFadeToFirstPanel();
    // Read while the fade is still running, so the comparison below shows that the resize did not
    // lay the button out again.
    const auto buttonBefore = screen.getSignInButton().getBounds();
    window.setSize (1300, 900);
    screen.resized();
    EXPECT_EQ (screen.getTitleLabel().getBounds(), LoadingComponent::titleBoundsFor (screen.getHeight()));
    EXPECT_EQ (screen.getSignInButton().getBounds(), buttonBefore);
}

TEST_F (LoadingScreenTest, SigningInWithoutAServiceShowsTheOfflineText)
{
    screen.show (1200, 800);
    int asked = 0;
    // The comma expression counts the call and then returns false, the answer that leads to the
    // offline text.
    screen.openSignInPage = [&] { return ++asked, false; };
    screen.getSignInButton().triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the callback is
    // reached.
    ASSERT_TRUE (pumpUntil ([&] { return asked == 1; }, 2000));
    EXPECT_EQ (screen.getDescriptionLabel().getText(), "Offline/Login expired.  Please connect and log in again to acquire a new key.");
}

TEST_F (LoadingScreenTest, ShuttingDownShowsItsTitleAndMessage)
{
    screen.show (1200, 800);
    screen.showShuttingDown (1200, 800);
    EXPECT_EQ (screen.getTitleLabel().getText(), "Shutting Down...");
    EXPECT_EQ (screen.getMessageLabel().getText(), "Stopping all database jobs and processes...");
    EXPECT_TRUE (screen.isSecondPanelShown());
    EXPECT_TRUE (animating()) << "the busy panel is animated in again";
}

TEST_F (LoadingScreenTest, ControlCommaAsksForThePreferencesAndIsNotConsumed)
{
    int asked = 0;
    screen.onPreferencesRequested = [&] { ++asked; };
    // False lets the key travel on to other handlers even though the request was made. The plain
    // comma that follows must not add a second request.
    EXPECT_FALSE (screen.keyPressed (juce::KeyPress (',', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (screen.keyPressed (juce::KeyPress (',', {}, 0)));
    EXPECT_EQ (asked, 1);
}

TEST (AboutPanel, TheVersionLineSitsAtTheBottom)
{
    AboutComponent about;
    about.setBounds (0, 0, 800, 450);
    EXPECT_EQ (about.getVersionLabel().getBounds(), juce::Rectangle<int> (0, 422, 800, 28));
    EXPECT_TRUE (about.getVersionLabel().getText().startsWith ("Orvanta v"));
    bool self = true, children = true;
    // Both flags start as true, so reading false proves that the call wrote them.
    about.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}
