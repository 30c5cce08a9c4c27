/*
 * Checks MessageDialog at three levels: its options alone, the parts and layout of a dialog that
 * is never shown, and the cycle of showing, clicking and hiding it on a window. A test fills an
 * Options object, passes it to setOptions, which builds the child components, and then sizes or
 * shows the dialog and reads the children back. Layout tests compare positions with each other
 * instead of with fixed numbers, so margins may change without breaking them. Tests on the window
 * run the message loop, because clicks and fades finish later, and they wait for the fade-in
 * before they click. Several repeat their steps with the same dialog in different presentations,
 * so a round has to leave it hidden for the next.
 */
#include "LookTestHelpers.h"
#include "TestMainWindow.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include "ui/look/AttributedTextComponent.h"
#include "ui/look/Checkbox.h"
#include "ui/look/ClippedImageComponent.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/LoadingBar.h"
#include "ui/look/MessageDialog.h"
#include "ui/look/ModalPresenter.h"
#include "ui/look/MultilineLabel.h"
#include "ui/look/PseudoModalPresenter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The width the look and feel needs to draw a button's text.
float textWidthOf (juce::TextButton& button)
{
    // Asks for the font by the button's type and height, as the look and feel does, so the
    // measured width follows any change of the button font.
    return button.getLookAndFeel().getTextButtonFont (button, button.getHeight()).getStringWidthFloat (button.getButtonText());
}

// The area inside the dialog's margins, taken from the title (which spans it).
juce::Rectangle<int> contentArea (MessageDialog& dialog)
{
    // Uses the title's top as the margin at the bottom too: with a title at y = 20, a dialog 183
    // high has an area 143 high. It needs a single-line title, since getTitleLabel returns null
    // for a multiline one.
    const auto title = dialog.getTitleLabel()->getBounds();
    return { title.getX(), title.getY(), title.getWidth(), dialog.getHeight() - 2 * title.getY() };
}

// Searches the application's top-level windows instead of asking the dialog. That way it still
// finds a window left behind after the dialog has dropped its presenter or been deleted.
bool modalWindowOpen()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (dialog->isVisible())
                return true;
    return false;
}

// Fixture with a main window and one dialog for the tests that show it. The helpers hide the
// difference between a real modal window and an overlay inside the main window.
struct DialogOnWindow : orvanta::test::DisplayTest
{
    // Tells whether the dialog is in place for the given presentation; a fade may still be
    // running.
    bool isShown (MessageDialog::Presentation presentation)
    {
        if (presentation == MessageDialog::Presentation::modalWindow)
            return modalWindowOpen() && dialog.isVisible() && dialog.getParentComponent() != nullptr;
        auto* presenter = dialog.getPseudoModalPresenter();
        // The overlay must be visible and lie in this fixture's window, and the dialog must be its
        // child. The null check comes first because a dialog that was reset, or that uses a modal
        // window, has no overlay.
        return presenter != nullptr && presenter->isVisible() && presenter->getParentComponent() == &window && dialog.getParentComponent() == presenter;
    }

    // Returns the animator of whichever presenter exists, or null when the dialog has none, for
    // instance after a reset.
    juce::ComponentAnimator* presenterAnimator()
    {
        if (auto* modal = dialog.getModalPresenter())
            return &modal->getAnimator();
        if (auto* overlay = dialog.getPseudoModalPresenter())
            return &overlay->getAnimator();
        return nullptr;
    }

    // Shown and faded in: clicks now land on the finished dialog.
    bool waitUntilShown (MessageDialog::Presentation presentation)
    {
        return orvanta::test::pumpUntil (
            [&]
            {
            // Looked up again on each pass, because a callback may replace the presenter while the
            // loop runs and an old pointer would then dangle.
            auto* animator = presenterAnimator();
            return isShown (presentation) && animator != nullptr && ! animator->isAnimating();
            },
            3000);
    }

    bool waitUntilGone (MessageDialog::Presentation presentation)
    {
        return orvanta::test::pumpUntil (
            [&]
            {
            // A modal dialog is gone when no visible dialog window is left. An overlay may go on
            // existing, so for that one it is enough that it has left its parent.
            if (presentation == MessageDialog::Presentation::modalWindow)
                return ! modalWindowOpen();
            auto* presenter = dialog.getPseudoModalPresenter();
            return presenter == nullptr || presenter->getParentComponent() == nullptr;
            },
            3000);
    }

    // Members are destroyed in reverse order: first the dialog, then the window it may be shown
    // on, and last the look and feel that both use.
    looktest::DefaultLookAndFeel scoped;
    looktest::TestMainWindow window;
    MessageDialog dialog;
};
} // namespace

TEST (MessageDialogOptions, DefaultsAndChainedBuilders)
{
    // Pins the defaults that a caller relies on when it sets just a few fields.
    const MessageDialog::Options defaults;
    EXPECT_TRUE (defaults.title.isEmpty());
    EXPECT_FALSE (defaults.titleMultiline);
    EXPECT_TRUE (defaults.showCloseButton);
    EXPECT_EQ (defaults.primaryContentColourId, 0);
    EXPECT_EQ (defaults.content, nullptr);
    EXPECT_FALSE (defaults.backgroundColour.has_value());
    EXPECT_FALSE (defaults.outlineColour.has_value());
    EXPECT_FALSE (defaults.image.image.isValid());
    EXPECT_FLOAT_EQ (defaults.image.cornerSize, 8.0f);
    EXPECT_EQ (defaults.presentation, MessageDialog::Presentation::modalWindow);
    EXPECT_FLOAT_EQ (defaults.attributedMessage.getLineSpacing(), 0.0f);
    EXPECT_EQ (defaults.attributedMessage.getWordWrap(), juce::AttributedString::byWord);
    // The callbacks start out callable, not empty, and calling one right away must do no harm.
    ASSERT_TRUE (defaults.onPrimary && defaults.onSecondary && defaults.onDismiss);
    defaults.onPrimary();

    juce::StringArray calls;
    // The builders are chained on a temporary. auto without a reference makes o an object of its
    // own, which stays valid after that temporary is gone.
    auto o = MessageDialog::Options()
                 .withTitle ("Sync In Progress!", true)
                 .withMessage ("Still syncing")
                 .withPrimaryButton (
                     "Cancel Shutdown", [&] { calls.add ("primary"); }, 0x2000003)
                 .withSecondaryButton ("Quit", [&] { calls.add ("secondary"); })
                 .withOnDismiss ([&] { calls.add ("dismiss"); });
    EXPECT_EQ (o.title, "Sync In Progress!");
    EXPECT_TRUE (o.titleMultiline);
    EXPECT_EQ (o.message, "Still syncing");
    EXPECT_EQ (o.primaryButtonText, "Cancel Shutdown");
    EXPECT_EQ (o.primaryContentColourId, 0x2000003);
    EXPECT_EQ (o.secondaryButtonText, "Quit");
    // Calls the stored callbacks by hand. Each adds its own word, so a callback stored in the
    // wrong field would show up in the list.
    o.onPrimary();
    o.onSecondary();
    o.onDismiss();
    EXPECT_EQ (calls, (juce::StringArray { "primary", "secondary", "dismiss" }));
}

TEST (MessageDialog, TitleOnlyWithoutCloseButtonHasNoButtonAtAll)
{
    looktest::DefaultLookAndFeel scoped;
    MessageDialog dialog;
    MessageDialog::Options o;
    o.title = "Working";
    // The close button is on by default, so it has to be switched off for a dialog without any
    // button.
    o.showCloseButton = false;
    dialog.setOptions (o);

    ASSERT_NE (dialog.getTitleLabel(), nullptr);
    EXPECT_EQ (dialog.getTitleLabel()->getText(), "Working");
    EXPECT_EQ (dialog.getTitleLabel()->getColourId(), 0x2000003);
    EXPECT_FLOAT_EQ (dialog.getTitleLabel()->getFont().getHeight(), 22.0f);
    EXPECT_EQ (dialog.getPrimaryButton(), nullptr);
    EXPECT_EQ (dialog.getSecondaryButton(), nullptr);
    // getCloseButton returns a reference and can't report a missing button, so the children
    // themselves are searched.
    for (auto* child : dialog.getChildren())
        EXPECT_EQ (dynamic_cast<juce::Button*> (child), nullptr);
    // The presenter exists as soon as the options are set, before anything is shown, and follows
    // the default presentation, the modal window.
    EXPECT_NE (dialog.getModalPresenter(), nullptr);
    EXPECT_EQ (dialog.getPseudoModalPresenter(), nullptr);
}

TEST (MessageDialog, MultilineTitleTakesTheLinesItNeeds)
{
    looktest::DefaultLookAndFeel scoped;
    MessageDialog dialog;
    dialog.setOptions (
        MessageDialog::Options().withTitle ("A rather long title that cannot possibly fit on one line of this dialog", true).withMessage ("Below"));
    // At this width the title has to wrap. Setting the size after the options lays out the
    // children that the options created.
    dialog.setSize (300, 300);

    auto* title = dialog.getMultilineTitleLabel();
    ASSERT_NE (title, nullptr);
    // The two kinds of title exclude each other: code that reads the plain title label has to
    // expect null here.
    EXPECT_EQ (dialog.getTitleLabel(), nullptr);
    EXPECT_EQ ((int) title->getProperties()["overrideColour"], 0x2000058);
    EXPECT_FLOAT_EQ (title->getFont().getHeight(), 20.0f);
    EXPECT_GE (title->getMaxLines(), 2);
    // As tall as its text at its width, inset equally from the top, left
    // and right, with the message below it.
    EXPECT_EQ (title->getHeight(), title->getTextHeight (title->getWidth()));
    // Two lines at font height 20 need at least 40 pixels, which proves that the title really
    // wrapped.
    EXPECT_GE (title->getHeight(), 2 * (int) title->getFont().getHeight());
    EXPECT_GT (title->getX(), 0);
    EXPECT_EQ (title->getY(), title->getX());
    // The same inset on the left, at the top and on the right, whatever its size.
    EXPECT_EQ (dialog.getWidth() - title->getRight(), title->getX());
    const auto message = dialog.getMessageComponent()->getBounds();
    EXPECT_GT (message.getY(), title->getBottom());
    EXPECT_EQ (message.getX(), title->getX());
    EXPECT_EQ (message.getRight(), title->getRight());
}

TEST (MessageDialog, BuildsButtonsAndTheirLooks)
{
    looktest::DefaultLookAndFeel scoped;
    MessageDialog dialog;
    dialog.setOptions (MessageDialog::Options().withTitle ("Delete?").withPrimaryButton ("Cancel", {}).withSecondaryButton ("Delete", {}));

    auto* primary = dialog.getPrimaryButton();
    auto* secondary = dialog.getSecondaryButton();
    ASSERT_NE (primary, nullptr);
    ASSERT_NE (secondary, nullptr);
    EXPECT_EQ (primary->getButtonText(), "Cancel");
    EXPECT_EQ (secondary->getButtonText(), "Delete");
    for (auto* b : { primary, secondary })
    {
        EXPECT_EQ (b->getProperties()["buttonType"].toString(), "MessageDialog");
        // Clicks don't toggle the buttons, so the toggle state compared below stays as the dialog
        // set it: off for the primary and on for the secondary button.
        EXPECT_FALSE (b->getClickingTogglesState());
        EXPECT_TRUE (b->isVisible());
        EXPECT_EQ (b->getParentComponent(), &dialog);
    }
    EXPECT_FALSE (primary->getToggleState());
    EXPECT_TRUE (secondary->getToggleState());
    // A colour for the on state is stored although the button is off. Both ids are properties on
    // the button and aren't painted in this test.
    EXPECT_EQ ((int) primary->getProperties()["backgroundOnColourId"], 0x2000151);
    EXPECT_EQ ((int) primary->getProperties()["contentOffColourId"], 0x2000005);
    // JUCE visits lower focus orders first, so Tab reaches the secondary button before the primary
    // one, the reverse of their order on screen.
    EXPECT_EQ (primary->getExplicitFocusOrder(), 2);
    EXPECT_EQ (secondary->getExplicitFocusOrder(), 1);

    auto& close = dialog.getCloseButton();
    EXPECT_EQ (close.getParentComponent(), &dialog);
    // The close button can't take the keyboard focus, yet Escape works as its shortcut.
    EXPECT_FALSE (close.getWantsKeyboardFocus());
    EXPECT_TRUE (close.isRegisteredForShortcut (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ ((int) close.getProperties()["iconHeight"], 13);
}

TEST (MessageDialog, AttributedMessageWinsOverThePlainOne)
{
    looktest::DefaultLookAndFeel scoped;
    MessageDialog dialog;
    MessageDialog::Options o;
    o.message = "plain";
    dialog.setOptions (o);
    ASSERT_NE (dialog.getMessageComponent(), nullptr);
    EXPECT_EQ (dialog.getMessageComponent()->getText().getText(), "plain");
    // A plain message gets a line spacing of 3.
    EXPECT_FLOAT_EQ (dialog.getMessageComponent()->getText().getLineSpacing(), 3.0f);

    // The plain message is still set in the same options, so this is a real conflict between the
    // two.
    o.attributedMessage.append ("styled", juce::Font (16.0f), juce::Colours::red);
    dialog.setOptions (o);
    EXPECT_EQ (dialog.getMessageComponent()->getText().getText(), "styled");
    // The attributed text came with the default spacing of 0, so the dialog applies its own 3 to
    // it as well.
    EXPECT_FLOAT_EQ (dialog.getMessageComponent()->getText().getLineSpacing(), 3.0f);
}

TEST (MessageDialog, LayoutWithCheckboxAndTwoButtons)
{
    looktest::DefaultLookAndFeel scoped;
    MessageDialog dialog;
    MessageDialog::Options o;
    o.title = "Export finished";
    o.message = "12 files written.";
    o.checkboxText = "Don't show again";
    o.primaryButtonText = "Show";
    o.secondaryButtonText = "OK";
    dialog.setOptions (o);
    // A layout with each optional part of the button row present: checkbox, primary and secondary
    // button.
    dialog.setSize (400, 183);

    // One inset all round: the title spans the content area's top.
    const auto title = dialog.getTitleLabel()->getBounds();
    // The title's left edge serves as the measure for the other margins, so the test holds for any
    // inset above zero.
    const int inset = title.getX();
    EXPECT_GT (inset, 0);
    EXPECT_EQ (title.getY(), inset);
    EXPECT_EQ (dialog.getWidth() - title.getRight(), inset);
    const auto content = contentArea (dialog);

    // The close button sits in the top-right corner, as far from the top as
    // from the right, in the margin's corner above the title's end.
    const auto close = dialog.getCloseButton().getBounds();
    EXPECT_EQ (dialog.getWidth() - close.getRight(), close.getY());
    // Closer to the dialog's edge than the content: the button lies above the title's top and
    // reaches past its right end.
    EXPECT_LT (close.getY(), inset);
    EXPECT_GT (close.getRight(), title.getRight());

    // The button row: on the content area's bottom edge, ending at its right
    // edge, checkbox then primary then secondary, one gap between each.
    const auto secondary = dialog.getSecondaryButton()->getBounds();
    const auto primary = dialog.getPrimaryButton()->getBounds();
    const auto box = dialog.getCheckbox()->getBounds();
    // The row is anchored at the bottom right, and the positions further left follow from the
    // secondary button.
    EXPECT_EQ (secondary.getBottom(), content.getBottom());
    EXPECT_EQ (secondary.getRight(), content.getRight());
    EXPECT_EQ (primary.getY(), secondary.getY());
    EXPECT_EQ (primary.getHeight(), secondary.getHeight());
    const int gap = secondary.getX() - primary.getRight();
    EXPECT_GT (gap, 0);
    // The checkbox ends one gap before the primary button, the same gap as between the two
    // buttons, and takes what is left of the row's width.
    EXPECT_EQ (primary.getX() - box.getRight(), gap);
    EXPECT_EQ (box.getX(), content.getX());
    EXPECT_GT (box.getWidth(), 0);
    // A difference of one pixel is allowed, since centring an odd height beside an even one can't
    // be exact in whole pixels.
    EXPECT_NEAR (box.getCentreY(), secondary.getCentreY(), 1);

    // The message fills the width between title and button row.
    const auto message = dialog.getMessageComponent()->getBounds();
    EXPECT_EQ (message.getX(), content.getX());
    EXPECT_EQ (message.getRight(), content.getRight());
    EXPECT_GT (message.getY(), title.getBottom());
    // With the check on the title above, this keeps the message clear of both neighbours.
    EXPECT_LT (message.getBottom(), secondary.getY());
    EXPECT_GT (message.getHeight(), 0);
}

TEST (MessageDialog, ButtonsFitTheirText)
{
    looktest::DefaultLookAndFeel scoped;
    // Builds a dialog with two buttons and then gives it a width. The order matters: the buttons
    // have to exist when the size is laid out.
    const auto layOut = [] (MessageDialog& dialog, const juce::String& primary, const juce::String& secondary, int width)
    {
        dialog.setOptions (MessageDialog::Options().withTitle ("Question").withPrimaryButton (primary, {}).withSecondaryButton (secondary, {}));
        dialog.setSize (width, 183);
    };

    // Each text fits with a quarter of the height to spare on both sides;
    // short texts share one minimum width, a longer text makes its button
    // wider.
    MessageDialog dialog;
    layOut (dialog, "Cancel Shutdown", "OK", 500);
    // The references stay valid below because the later layouts use dialogs of their own. Another
    // setOptions on this one could replace its buttons.
    auto& longButton = *dialog.getPrimaryButton();
    auto& shortButton = *dialog.getSecondaryButton();
    for (auto* b : { &longButton, &shortButton })
        EXPECT_GE ((float) b->getWidth(), textWidthOf (*b) + (float) b->getHeight() / 2.0f) << b->getButtonText();
    // "Cancel Shutdown" needs more than the minimum width, while "OK" doesn't.
    EXPECT_GT (longButton.getWidth(), shortButton.getWidth());

    MessageDialog other;
    layOut (other, "No", "Go", 500);
    // Both texts are short, so both buttons must have the same minimum width as "OK" in the first
    // dialog.
    EXPECT_EQ (other.getPrimaryButton()->getWidth(), shortButton.getWidth());
    EXPECT_EQ (other.getSecondaryButton()->getWidth(), shortButton.getWidth());

    // Too narrow a dialog: the buttons stay inside the content area, in order.
    MessageDialog narrow;
    // 160 pixels can't hold both buttons at the width their texts need. The checks cover their
    // place and order, not whether the texts still fit.
    layOut (narrow, "Cancel Shutdown", "Quit the application", 160);
    const auto content = contentArea (narrow);
    const auto primary = narrow.getPrimaryButton()->getBounds();
    const auto secondary = narrow.getSecondaryButton()->getBounds();
    EXPECT_GE (primary.getX(), content.getX());
    EXPECT_LE (primary.getRight(), secondary.getX());
    EXPECT_LE (secondary.getRight(), content.getRight());
}

TEST (MessageDialog, LoadingRowsAndImageHalf)
{
    looktest::DefaultLookAndFeel scoped;
    MessageDialog dialog;
    MessageDialog::Options o;
    o.loadingText = "Repairing...";
    o.image.image = juce::Image (juce::Image::ARGB, 40, 40, true);
    o.showCloseButton = false;
    dialog.setOptions (o);
    dialog.setSize (400, 200);

    // The image fills the left half of the content area (inset equally on
    // every side of the dialog) up to a gap as wide as the inset; the rows
    // take the right half.
    ASSERT_NE (dialog.getImageComponent(), nullptr);
    const auto image = dialog.getImageComponent()->getBounds();
    const int inset = image.getX();
    EXPECT_GT (inset, 0);
    EXPECT_EQ (image.getY(), inset);
    EXPECT_EQ (dialog.getHeight() - image.getBottom(), inset);
    const int contentRight = dialog.getWidth() - inset;
    // The inset cancels out: (inset + 400 - inset) / 2 is 200 for any inset.
    const int middle = (image.getX() + contentRight) / 2;

    ASSERT_NE (dialog.getLoadingBar(), nullptr);
    const auto bar = dialog.getLoadingBar()->getBounds();
    const auto label = dialog.getLoadingLabel()->getBounds();
    const auto detail = dialog.getDetailLabel()->getBounds();
    EXPECT_EQ (label.getX(), middle);
    // The image stops one inset short of the middle, so the gap is as wide as the outer margin.
    EXPECT_EQ (label.getX() - image.getRight(), inset);
    EXPECT_EQ (label.getY(), image.getY());
    EXPECT_EQ (bar.getX(), middle);
    EXPECT_EQ (bar.getRight(), contentRight);
    EXPECT_GT (bar.getY(), label.getBottom());
    EXPECT_GT (bar.getHeight(), 0);

    // The label is as wide as its text; the detail takes the rest of the row.
    EXPECT_GT (label.getHeight(), 0);
    // The label may be wider than its text, since its width is a whole number, but never narrower,
    // or the text would be cut.
    EXPECT_GE ((float) label.getWidth(), dialog.getLoadingLabel()->getFont().getStringWidthFloat ("Repairing..."));
    // The detail starts right where the label ends and runs to the content's right edge, so a
    // longer loading text leaves less room for it.
    EXPECT_EQ (detail.getX(), label.getRight());
    EXPECT_EQ (detail.getRight(), contentRight);
    EXPECT_EQ (detail.getY(), label.getY());
    EXPECT_EQ (detail.getHeight(), label.getHeight());

    EXPECT_EQ (dialog.getLoadingLabel()->getText(), "Repairing...");
    EXPECT_EQ (dialog.getLoadingLabel()->getColourId(), 0x2000006);
    // Aligned to the right, so the detail text stays at the end of the row whatever its length.
    EXPECT_EQ (dialog.getDetailLabel()->getJustificationType(), juce::Justification::centredRight);
}

TEST (MessageDialog, ProgressValueStartsAndStopsTheLoadingBar)
{
    looktest::DefaultLookAndFeel scoped;
    MessageDialog dialog;
    // No options were set before: setProgress creates the loading bar and its label by itself when
    // they are needed.
    dialog.setProgress ("Copying", 0.0f);
    ASSERT_NE (dialog.getLoadingBar(), nullptr);
    // A progress of 0 leaves the bar standing still; a value above 0, as in the next step, sets it
    // running.
    EXPECT_FALSE (dialog.getLoadingBar()->isRunning());
    EXPECT_EQ (dialog.getLoadingLabel()->getText(), "Copying");

    dialog.setProgress ("Copying", 0.4f);
    EXPECT_TRUE (dialog.getLoadingBar()->isRunning());
    // The value is passed as a float, and 0.4f isn't exactly 0.4 as a double, hence the small
    // tolerance.
    EXPECT_NEAR (dialog.getProgress(), 0.4, 1e-6);

    // Changes the detail text and the progress together and leaves the label's text alone.
    dialog.setProgressDetail ("3 of 7", 0.5f);
    EXPECT_EQ (dialog.getDetailLabel()->getText(), "3 of 7");
    EXPECT_NEAR (dialog.getProgress(), 0.5, 1e-6);

    dialog.setProgress ("Copying", 0.0f);
    // Going back to 0 stops the bar but doesn't have to remove it.
    EXPECT_FALSE (dialog.getLoadingBar()->isRunning());
}

TEST (MessageDialog, ResetClearsEverything)
{
    looktest::DefaultLookAndFeel scoped;
    MessageDialog dialog;
    // The test owns this component and the dialog just gets a pointer to it, so a reset may detach
    // it but must not delete it.
    juce::Component content;
    MessageDialog::Options o = MessageDialog::Options().withTitle ("t").withMessage ("m").withPrimaryButton ("p", {});
    o.content = &content;
    o.checkboxText = "c";
    o.progressText = "p";
    o.backgroundColour = juce::Colours::red;
    dialog.setOptions (o);
    EXPECT_EQ (content.getParentComponent(), &dialog);
    EXPECT_NE (dialog.getProgressBar(), nullptr);
    // Set by hand, so that the reset has something to clear here too.
    dialog.cancelled = true;

    dialog.reset();
    // Counts the children as well, which catches a part that has no getter in the list below.
    EXPECT_EQ (dialog.getNumChildComponents(), 0);
    EXPECT_EQ (dialog.getTitleLabel(), nullptr);
    EXPECT_EQ (dialog.getMessageComponent(), nullptr);
    EXPECT_EQ (dialog.getPrimaryButton(), nullptr);
    EXPECT_EQ (dialog.getCheckbox(), nullptr);
    EXPECT_EQ (dialog.getProgressBar(), nullptr);
    EXPECT_EQ (dialog.getContent(), nullptr);
    // The presenter goes as well, so after a reset the dialog needs new options before it can be
    // shown again.
    EXPECT_EQ (dialog.getModalPresenter(), nullptr);
    EXPECT_EQ (content.getParentComponent(), nullptr);
    EXPECT_FALSE (dialog.cancelled);
    EXPECT_FALSE (dialog.isCheckboxTicked());
}

TEST (MessageDialog, PaintsItsBackgroundWithTheOverrides)
{
    looktest::DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::popupBackground, juce::Colour (0xFF101820u));
    MessageDialog dialog;
    // Empty options carry no background colour, so the look and feel's popup background has to
    // show.
    dialog.setOptions ({});
    dialog.setSize (100, 60);
    // Calls paint directly, which draws the dialog itself without its children, so no title or
    // button can cover the pixel.
    const auto plain = looktest::paintWith (100, 60, [&] (juce::Graphics& g) { dialog.paint (g); });
    EXPECT_TRUE (looktest::near (plain.getPixelAt (50, 30), juce::Colour (0xFF101820u)));

    MessageDialog::Options o;
    o.backgroundColour = juce::Colour (0xFF804020u);
    // The second call must replace the colour in use; the middle pixel then shows the one from the
    // options.
    dialog.setOptions (o);
    const auto tinted = looktest::paintWith (100, 60, [&] (juce::Graphics& g) { dialog.paint (g); });
    EXPECT_TRUE (looktest::near (tinted.getPixelAt (50, 30), juce::Colour (0xFF804020u)));
}

TEST_F (DialogOnWindow, ShowsAndDismissesInEachPresentation)
{
    for (auto presentation :
         { MessageDialog::Presentation::modalWindow, MessageDialog::Presentation::pseudoModal, MessageDialog::Presentation::pseudoModalFixed })
    {
        SCOPED_TRACE (static_cast<int> (presentation));
        // Declared inside the loop, so it counts the calls of one round. The callback refers to
        // it, and the round waits until the dialog is gone before the counter goes out of scope.
        int dismissCalls = 0;
        MessageDialog::Options o = MessageDialog::Options().withTitle ("Notice").withMessage ("Text");
        o.presentation = presentation;
        o.loadingText = "Loading";
        o.onDismiss = [&] { ++dismissCalls; };
        dialog.setOptions (o);
        // Exactly one of the two presenters exists, chosen by the presentation when the options
        // are set.
        EXPECT_EQ (dialog.getModalPresenter() != nullptr, presentation == MessageDialog::Presentation::modalWindow);
        EXPECT_EQ (dialog.getPseudoModalPresenter() != nullptr, presentation != MessageDialog::Presentation::modalWindow);
        if (presentation == MessageDialog::Presentation::pseudoModalFixed)
        {
            EXPECT_FALSE (dialog.getPseudoModalPresenter()->getDismissOnOutsideClick());
        }

        dialog.show (400, 183);
        // No waiting here: the dialog is in place when show returns, even if it is still fading
        // in.
        EXPECT_TRUE (isShown (presentation));
        // In a modal window the dialog fills its parent, so its width is compared with the
        // parent's. The overlay leaves it at the 400 asked for.
        EXPECT_EQ (dialog.getWidth(), presentation == MessageDialog::Presentation::modalWindow ? dialog.getParentComponent()->getWidth() : 400);
        EXPECT_TRUE (dialog.getLoadingBar()->isRunning());

        dialog.dismiss();
        // The bar stops and the callback has run by the time dismiss returns, while the dialog
        // itself may take longer to disappear.
        EXPECT_FALSE (dialog.getLoadingBar()->isRunning());
        EXPECT_EQ (dismissCalls, 1);
        // The next round uses the same dialog, so this one has to be off the screen first.
        EXPECT_TRUE (waitUntilGone (presentation));
    }
}

TEST_F (DialogOnWindow, ButtonCallbackRunsBeforeTheFadeAndOnDismissAfter)
{
    for (auto presentation : { MessageDialog::Presentation::modalWindow, MessageDialog::Presentation::pseudoModal })
    {
        SCOPED_TRACE (static_cast<int> (presentation));
        juce::StringArray calls;
        // Reads the presenter's state at the moment a callback runs. It needs the presenter
        // created by setOptions; without one the second branch would go through a null pointer.
        const auto presenterHiding = [&]
        {
            if (auto* m = dialog.getModalPresenter())
                return m->isHiding();
            return dialog.getPseudoModalPresenter()->isDismissed();
        };

        MessageDialog::Options o = MessageDialog::Options()
                                       .withTitle ("Question")
                                       .withPrimaryButton ("Yes",
                                                           [&] {
            calls.add ("primary bar " + juce::String ((int) dialog.getLoadingBar()->isRunning()) + " hiding " + juce::String ((int) presenterHiding()));
                                       })
            .withOnDismiss (
                [&] {
            calls.add ("dismiss bar " + juce::String ((int) dialog.getLoadingBar()->isRunning()) + " hiding " + juce::String ((int) presenterHiding()));
            });
        // Without a loading text there would be no loading bar, and both callbacks ask it whether
        // it is running.
        o.loadingText = "Working";
        o.presentation = presentation;
        dialog.setOptions (o);
        dialog.show (400, 183);
        ASSERT_TRUE (waitUntilShown (presentation));

        looktest::clickOn (*dialog.getPrimaryButton());
        // The on-dismiss callback may come later than the click, so the loop runs until both have
        // reported. The result isn't checked here, because a missing call makes the comparison
        // below fail.
        orvanta::test::pumpUntil ([&] { return calls.size() >= 2; }, 2000);
        // The primary callback runs while the bar still moves and nothing is hiding. On-dismiss
        // runs once the bar has stopped and the presenter has begun to hide.
        EXPECT_EQ (calls, (juce::StringArray { "primary bar 1 hiding 0", "dismiss bar 0 hiding 1" }));
        EXPECT_TRUE (dialog.wasPrimaryChosen());
        EXPECT_TRUE (waitUntilGone (presentation));
    }
}

TEST_F (DialogOnWindow, CloseButtonActsLikeThePrimaryButton)
{
    int primaryCalls = 0, secondaryCalls = 0;
    // Separate counters for the two buttons tell which callback a click has reached.
    MessageDialog::Options o = MessageDialog::Options()
                                   .withTitle ("Question")
                                   .withPrimaryButton ("Cancel", [&] { ++primaryCalls; })
                                   .withSecondaryButton ("Go", [&] { ++secondaryCalls; });
    o.presentation = MessageDialog::Presentation::pseudoModal;
    dialog.setOptions (o);
    dialog.show (400, 183);
    ASSERT_TRUE (waitUntilShown (MessageDialog::Presentation::pseudoModal));
    looktest::clickOn (dialog.getCloseButton());
    // The close button runs the primary callback and counts as the primary choice, so closing the
    // dialog gives the same answer as "Cancel" here.
    EXPECT_EQ (primaryCalls, 1);
    EXPECT_EQ (secondaryCalls, 0);
    EXPECT_TRUE (dialog.wasPrimaryChosen());
    EXPECT_TRUE (waitUntilGone (MessageDialog::Presentation::pseudoModal));

    // Shown again without new options: the buttons and callbacks are kept, but the choice from the
    // first round must be cleared.
    dialog.show (400, 183);
    EXPECT_FALSE (dialog.wasPrimaryChosen());
    ASSERT_TRUE (waitUntilShown (MessageDialog::Presentation::pseudoModal));
    looktest::clickOn (*dialog.getSecondaryButton());
    EXPECT_EQ (secondaryCalls, 1);
    EXPECT_FALSE (dialog.wasPrimaryChosen());
}

TEST_F (DialogOnWindow, ClickOutsideHidesOnlyTheDismissibleOverlayAndRunsNoCallback)
{
    for (auto presentation : { MessageDialog::Presentation::pseudoModal, MessageDialog::Presentation::pseudoModalFixed })
    {
        SCOPED_TRACE (static_cast<int> (presentation));
        // One counter for all three callbacks, because none of them may run here.
        int calls = 0;
        MessageDialog::Options o = MessageDialog::Options()
                                       .withTitle ("Notice")
                                       .withPrimaryButton ("OK", [&] { ++calls; })
                                       .withSecondaryButton ("No", [&] { ++calls; })
                                       .withOnDismiss ([&] { ++calls; });
        o.presentation = presentation;
        dialog.setOptions (o);
        dialog.show (400, 183);
        ASSERT_TRUE (waitUntilShown (presentation));

        // A point near the window's corner, away from the dialog, so the click lands on the
        // overlay around it.
        window.click ({ 10, 10 });
        // Handles what the click has posted, so that a late callback would still be counted by the
        // next check.
        ASSERT_TRUE (orvanta::test::pumpPostedMessages());
        EXPECT_EQ (calls, 0);
        // The click hides the ordinary overlay, while the fixed one has to stay.
        EXPECT_EQ (dialog.getPseudoModalPresenter()->isVisible(), presentation == MessageDialog::Presentation::pseudoModalFixed);
        // Ends the round whether or not the click has hidden the overlay. It comes after the count
        // is checked, because closing runs the on-dismiss callback.
        dialog.close();
    }
}

TEST_F (DialogOnWindow, CallbackThatResetsTheDialogDoesNotCrash)
{
    // The quit confirmation: the secondary action resets the dialog that is
    // running it, then goes on with what it captured.
    for (auto presentation : { MessageDialog::Presentation::modalWindow, MessageDialog::Presentation::pseudoModal })
    {
        SCOPED_TRACE (static_cast<int> (presentation));
        // Held by a shared pointer so that the test can see when the callback, which captures a
        // copy of it, has been destroyed.
        auto state = std::make_shared<juce::StringArray>();
        int dismissCalls = 0;
        bool finished = false;
        MessageDialog::Options o = MessageDialog::Options()
                                       .withTitle ("Sync In Progress!")
                                       .withPrimaryButton ("Cancel Shutdown", {})
                                       .withSecondaryButton ("Quit",
                                                             [this, state, &finished]
                                                             {
            // The reset drops the dialog's copy of the very callback that is running. The two
            // lines after it use what was captured, so they work only if the dialog keeps the
            // callback alive until it returns.
            dialog.reset();
            state->add ("quit after reset");
            finished = state->size() == 1;
                                       })
            .withOnDismiss ([&] { ++dismissCalls; });
        o.presentation = presentation;
        dialog.setOptions (o);
        // The options hold copies of the callbacks too. Clearing them is needed for the check
        // further down that the dialog held the last reference.
        o = {};
        dialog.show (400, 183);
        ASSERT_TRUE (waitUntilShown (presentation));

        // Observes the list without keeping it alive, and has to be made before the test gives up
        // its own reference.
        std::weak_ptr<juce::StringArray> watch (state);
        state.reset(); // the dialog's copy of the callback holds the last reference
        looktest::clickOn (*dialog.getSecondaryButton());
        ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return finished; }, 3000));
        // Lets work that is still posted finish before the test looks for remains of the callback
        // and the dialog.
        ASSERT_TRUE (orvanta::test::pumpPostedMessages());

        EXPECT_TRUE (finished);
        EXPECT_TRUE (watch.expired()); // the callback is gone with the reset
        EXPECT_EQ (dialog.getSecondaryButton(), nullptr);
        EXPECT_EQ (dialog.getNumChildComponents(), 0);
        EXPECT_EQ (dismissCalls, 0); // reset replaced the on-dismiss callback
        EXPECT_FALSE (modalWindowOpen());

        // Both calls must be harmless on a dialog that has neither a presenter nor options of its
        // own any more.
        dialog.dismiss(); // nothing left to hide
        dialog.close();
    }
}

TEST_F (DialogOnWindow, CallbackMayRebuildAndShowTheNextMessage)
{
    // The callback replaces the options, and with them the button that was clicked and the
    // callback itself, and shows the dialog again before it returns. The hiding that follows a
    // click must not take the second message away.
    MessageDialog::Options first = MessageDialog::Options().withTitle ("First").withPrimaryButton ("Next",
                                                                                                   [this]
                                                                                                   {
        MessageDialog::Options second = MessageDialog::Options().withTitle ("Second");
        second.presentation = MessageDialog::Presentation::pseudoModal;
        dialog.setOptions (second);
        dialog.show (300, 150);
    });
    first.presentation = MessageDialog::Presentation::pseudoModal;
    dialog.setOptions (first);
    dialog.show (400, 183);
    ASSERT_TRUE (waitUntilShown (MessageDialog::Presentation::pseudoModal));

    looktest::clickOn (*dialog.getPrimaryButton());
    // Waits for the new title and for the dialog to be in place. The null check is needed, since a
    // label may be missing while the dialog is rebuilt.
    ASSERT_TRUE (orvanta::test::pumpUntil (
        [&]
        { return dialog.getTitleLabel() != nullptr && dialog.getTitleLabel()->getText() == "Second" && isShown (MessageDialog::Presentation::pseudoModal); },
        3000));
    ASSERT_NE (dialog.getTitleLabel(), nullptr);
    EXPECT_EQ (dialog.getTitleLabel()->getText(), "Second");
    EXPECT_TRUE (isShown (MessageDialog::Presentation::pseudoModal));
}

TEST_F (DialogOnWindow, SetOptionsWhileShowingRemovesTheOldPresenterAtOnce)
{
    for (auto presentation : { MessageDialog::Presentation::modalWindow, MessageDialog::Presentation::pseudoModal })
    {
        SCOPED_TRACE (static_cast<int> (presentation));
        MessageDialog::Options o = MessageDialog::Options().withTitle ("Old");
        o.presentation = presentation;
        dialog.setOptions (o);
        dialog.show (400, 183);
        // Checks that the dialog is shown but doesn't wait for the fade-in, so the options are
        // replaced while an animation may still be running.
        ASSERT_TRUE (isShown (presentation));

        // These options use the default modal presentation, but a new presenter doesn't show
        // anything by itself. So no window may be open and the dialog has no parent, whatever the
        // old presentation was.
        dialog.setOptions (MessageDialog::Options().withTitle ("New"));
        EXPECT_FALSE (modalWindowOpen());
        EXPECT_EQ (dialog.getParentComponent(), nullptr);
        EXPECT_EQ (window.getNumChildComponents(), 1); // only the component behind
        dialog.close();
    }
}

TEST_F (DialogOnWindow, CloseRemovesAtOnceAndReports)
{
    for (auto presentation : { MessageDialog::Presentation::modalWindow, MessageDialog::Presentation::pseudoModal })
    {
        SCOPED_TRACE (static_cast<int> (presentation));
        int dismissCalls = 0;
        MessageDialog::Options o = MessageDialog::Options().withTitle ("Busy").withOnDismiss ([&] { ++dismissCalls; });
        o.presentation = presentation;
        dialog.setOptions (o);
        dialog.show (400, 183);
        // Nothing runs the message loop between this call and the checks: close has to remove the
        // dialog and call on-dismiss before it returns, unlike dismiss, which fades out first.
        dialog.close();
        EXPECT_EQ (dismissCalls, 1);
        EXPECT_FALSE (modalWindowOpen());
        EXPECT_EQ (dialog.getParentComponent(), nullptr);
    }
}

TEST_F (DialogOnWindow, SizeWithinParentIsCapped)
{
    MessageDialog::Options o = MessageDialog::Options().withTitle ("Big");
    o.presentation = MessageDialog::Presentation::pseudoModal;
    dialog.setOptions (o);
    dialog.show (400, 183);
    dialog.setSizeWithinParent (2000, 100);
    // The width of 2000 is cut to the window's width, while the height of 100 fits and is kept.
    EXPECT_EQ (dialog.getWidth(), window.getWidth());
    // Guards the test itself: in a window 2000 wide or wider nothing would be capped and the check
    // above would prove nothing.
    EXPECT_LT (window.getWidth(), 2000);
    EXPECT_EQ (dialog.getHeight(), 100);
}

TEST_F (DialogOnWindow, DeletingAShownDialogClosesIt)
{
    for (auto presentation : { MessageDialog::Presentation::modalWindow, MessageDialog::Presentation::pseudoModal })
    {
        // A dialog of its own on the heap, because the test has to delete it while it is shown and
        // the fixture's dialog lives until the test ends.
        auto owned = std::make_unique<MessageDialog>();
        MessageDialog::Options o = MessageDialog::Options().withTitle ("Bye");
        o.presentation = presentation;
        owned->setOptions (o);
        owned->show (400, 183);
        // Deletes the dialog straight after showing it, without waiting for the fade. The
        // destructor has to take down the modal window or the overlay by the time it returns.
        owned.reset();
        EXPECT_FALSE (modalWindowOpen()) << static_cast<int> (presentation);
        EXPECT_EQ (window.getNumChildComponents(), 1) << static_cast<int> (presentation);
        // Runs what is still in the message queue, so that a leftover message that reaches for the
        // deleted dialog would show up in this round.
        ASSERT_TRUE (orvanta::test::pumpPostedMessages());
    }
}
