/*
 * Exercises the life of a ModalPresenter's window: opening over a main window, fading in, and
 * closing by hide(), dismiss(), Escape, a second presenter or deletion. Most tests call present()
 * and then read the state back from the presenter, its dialog and the content's parent. Two
 * closing paths are told apart by when the window count is read: after pumping messages where a
 * fade may run, and straight after the call where closing must be immediate. The window list is
 * global to the process, so a test that left a presenter window open would upset the counts of
 * later ones.
 */
#include "LookTestHelpers.h"
#include "TestMainWindow.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include "ui/look/ModalPresenter.h"

#include <gtest/gtest.h>

namespace
{
// Walks JUCE's list of top-level windows and counts a dialog only if it is visible and its content
// component is a ModalPresenter. Hidden dialogs and dialogs with other content are passed over.
int countPresenterWindows()
{
    int n = 0;
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (dialog->isVisible() && dynamic_cast<ModalPresenter*> (dialog->getContentComponent()) != nullptr)
                ++n;
    return n;
}

// Pumps messages while it waits, because the fade that precedes closing cannot advance while the
// test blocks the message thread.
bool waitForNoPresenterWindow()
{
    return orvanta::test::pumpUntil ([] { return countPresenterWindows() == 0; }, 3000);
}

// Presenters are locals of the test bodies, so they are destroyed before these members, and the
// content outlives the presenter showing it. Members go in reverse order, which leaves the look
// and feel in place until the window and components are gone.
struct ModalOverMain : orvanta::test::DisplayTest
{
    looktest::DefaultLookAndFeel scoped;
    looktest::TestMainWindow window;
    juce::Component content, other;
};
} // namespace

TEST_F (ModalOverMain, PresentsTheContentInAFixedModalWindow)
{
    ModalPresenter presenter;
    presenter.present (&content, 400, 183);

    auto* dialog = presenter.getDialogWindow();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (countPresenterWindows(), 1);
    EXPECT_EQ (dialog->getContentComponent(), &presenter);
    EXPECT_TRUE (dialog->isCurrentlyModal());
    EXPECT_EQ (dialog->getWidth(), 400);
    EXPECT_EQ (dialog->getHeight(), 183);
    EXPECT_EQ (dialog->getTitleBarHeight(), 0);
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_FALSE (dialog->isUsingNativeTitleBar());
    EXPECT_TRUE (dialog->getName().isEmpty());
    // Centres are whole pixels, so an odd size loses half of one: 183 / 2 gives 91. The tolerance
    // of 2 absorbs such rounding.
    EXPECT_NEAR (dialog->getBounds().getCentreX(), window.getBounds().getCentreX(), 2);
    EXPECT_NEAR (dialog->getBounds().getCentreY(), window.getBounds().getCentreY(), 2);

    EXPECT_EQ (presenter.getContent(), &content);
    EXPECT_EQ (content.getParentComponent(), &presenter);
    EXPECT_EQ (content.getBounds(), presenter.getLocalBounds());

    // Fading in.
    EXPECT_TRUE (presenter.getAnimator().isAnimating (&presenter));
    orvanta::test::pumpUntil ([&] { return ! presenter.getAnimator().isAnimating(); }, 3000);
    EXPECT_TRUE (presenter.isVisible());
    EXPECT_FLOAT_EQ (presenter.getAlpha(), 1.0f);

    // Fixed at the size.
    auto* limits = dialog->getConstrainer();
    // Equal minimum and maximum leave one permitted size, so the constrainer also holds the window
    // at 400 by 183.
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 400);
    EXPECT_EQ (limits->getMaximumWidth(), 400);
    EXPECT_EQ (limits->getMinimumHeight(), 183);
    EXPECT_EQ (limits->getMaximumHeight(), 183);
}

TEST_F (ModalOverMain, HideFadesOutThenClosesTheWindow)
{
    ModalPresenter presenter;
    presenter.present (&content, 300, 150);
    orvanta::test::pumpUntil ([&] { return ! presenter.getAnimator().isAnimating(); }, 3000);

    presenter.hide();
    EXPECT_TRUE (presenter.isHiding());
    // The presenter is already invisible while its fade still runs, so isHiding() is what shows
    // that closing is pending.
    EXPECT_FALSE (presenter.isVisible());
    EXPECT_TRUE (presenter.getAnimator().isAnimating (&presenter));

    EXPECT_TRUE (waitForNoPresenterWindow());
    EXPECT_FALSE (presenter.isHiding());
    EXPECT_EQ (presenter.getContent(), nullptr);
    // Closing only detaches the content. It is a fixture member, so the presenter must not delete
    // it.
    EXPECT_EQ (content.getParentComponent(), nullptr);
}

TEST_F (ModalOverMain, PresentingAnotherClosesTheFirstAtOnce)
{
    ModalPresenter first, second;
    first.present (&content, 300, 150);
    second.present (&other, 200, 100);

    // Nothing is pumped after the second present(), so the first window must have closed inside
    // that call, without a fade.
    EXPECT_EQ (countPresenterWindows(), 1);
    EXPECT_EQ (first.getContent(), nullptr);
    EXPECT_EQ (content.getParentComponent(), nullptr);
    EXPECT_FALSE (first.getAnimator().isAnimating (&first));
    EXPECT_EQ (second.getContent(), &other);
    ASSERT_NE (second.getDialogWindow(), nullptr);
    EXPECT_TRUE (second.getDialogWindow()->isVisible());
}

TEST_F (ModalOverMain, NullContentStillOpensAWindowOfTheSize)
{
    ModalPresenter presenter;
    presenter.present (nullptr, 250, 120);
    ASSERT_NE (presenter.getDialogWindow(), nullptr);
    EXPECT_EQ (presenter.getDialogWindow()->getWidth(), 250);
    EXPECT_EQ (presenter.getDialogWindow()->getHeight(), 120);
    EXPECT_EQ (presenter.getNumChildComponents(), 0);
}

TEST_F (ModalOverMain, DismissDuringTheFadeOutClosesAtOnce)
{
    ModalPresenter presenter;
    presenter.present (&content, 300, 150);
    orvanta::test::pumpUntil ([&] { return ! presenter.getAnimator().isAnimating(); }, 3000);
    presenter.hide();
    presenter.dismiss();
    EXPECT_EQ (countPresenterWindows(), 0);
    EXPECT_FALSE (presenter.isHiding());
    ASSERT_TRUE (orvanta::test::pumpPostedMessages()); // the fade's last report finds nothing to do

    presenter.present (&other, 200, 100); // and it can present again
    EXPECT_EQ (countPresenterWindows(), 1);
    presenter.dismiss();
    EXPECT_EQ (countPresenterWindows(), 0);
}

TEST_F (ModalOverMain, EscapeTriggersTheWindowsCloseButton)
{
    ModalPresenter presenter;
    presenter.present (&content, 300, 150);
    auto* dialog = presenter.getDialogWindow();
    ASSERT_NE (dialog, nullptr);
    ASSERT_NE (dialog->getPeer(), nullptr);
    // The key goes in through the native peer, so it takes the window's own key handling rather
    // than a direct call to the presenter.
    EXPECT_TRUE (dialog->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (waitForNoPresenterWindow());
}

TEST (ModalPresenter, HideOrDismissWithNothingShownIsSafe)
{
    ModalPresenter presenter;
    presenter.hide();
    // With no window there is no fade whose end could clear the hiding state, so hide() must not
    // enter it.
    EXPECT_FALSE (presenter.isHiding());
    presenter.dismiss();
    EXPECT_EQ (presenter.getContent(), nullptr);
}

TEST_F (ModalOverMain, DeletingThePresenterClosesItsWindow)
{
    auto presenter = std::make_unique<ModalPresenter>();
    presenter->present (&content, 300, 150);
    presenter.reset();
    EXPECT_EQ (countPresenterWindows(), 0);
    EXPECT_EQ (content.getParentComponent(), nullptr);
    // Runs messages still queued from before the deletion, then counts again to show that none of
    // them brings a window back.
    ASSERT_TRUE (orvanta::test::pumpPostedMessages());
    EXPECT_EQ (countPresenterWindows(), 0);
}
