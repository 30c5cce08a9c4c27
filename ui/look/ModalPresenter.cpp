/*
 * Hosts content in a self-deleting dialog window and takes it through fade-in, fade-out and
 * removal. present() clears whatever is up, launches the window around this component and fades it
 * in. hide() sets the hiding flag and starts the fade-out; the animator's change message then
 * leads through changeListenerCallback() to dismiss(), which detaches the content and hides the
 * window.
 */
#include "ui/look/ModalPresenter.h"

ModalPresenter::ModalPresenter() { animator.addChangeListener (this); }

ModalPresenter::~ModalPresenter()
{
    // Must run while this component still sits in the window, since getDialogWindow() finds the
    // window through the parent chain.
    dismiss();
    animator.removeChangeListener (this);
}

juce::DialogWindow* ModalPresenter::getDialogWindow() const { return findParentComponentOfClass<juce::DialogWindow>(); }

void ModalPresenter::present (juce::Component* contentToShow, int width, int height)
{
    dismiss();

    // Only one modal presenter on screen at a time.
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (auto* other = dynamic_cast<ModalPresenter*> (dialog->getContentComponent()))
                other->dismiss();

    content = contentToShow;
    if (content != nullptr)
    {
        content->setVisible (true);
        addAndMakeVisible (content);
    }

    // The window takes its size from this component at launch, so the size is set first.
    setSize (width, height);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = {};
    options.dialogBackgroundColour = juce::Colours::transparentBlack;
    options.content.setNonOwned (this);
    options.componentToCentreAround = juce::TopLevelWindow::getTopLevelWindow (0);
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    if (auto* window = options.launchAsync())
    {
        window->setResizeLimits (width, height, width, height);
        window->setTitleBarHeight (0);
        // The call goes through Component, where resized() is public; virtual dispatch still
        // reaches the window's own layout.
        static_cast<juce::Component*> (window)->resized();
        window->setSize (width, height);
        // Centred at its final size (it was centred at the size it had
        // with a title bar).
        window->centreAroundComponent (options.componentToCentreAround, width, height);
    }

    // Launching made this component visible, and fadeIn() does nothing for one that is already
    // visible and opaque.
    setVisible (false);
    animator.fadeIn (this, fadeInMs);
}

// A second call during the fade finds the component no longer showing and so closes at once.
void ModalPresenter::hide()
{
    hiding = true;

    if (! isShowing())
    {
        // No fade would report back, so the window would stay open: close now.
        dismiss();
        return;
    }

    // The animator fades a snapshot, so the component itself can be hidden straight away.
    animator.animateComponent (this, getBounds(), 0.0f, fadeOutMs, true, 1.0, 1.0);
    setVisible (false);
}

void ModalPresenter::dismiss()
{
    // Cleared first, so that the change message from a cancelled fade is ignored by
    // changeListenerCallback().
    hiding = false;

    if (animator.isAnimating (this))
        animator.cancelAnimation (this, false);

    setVisible (false);
    // Only detaches the content; its owner still has to delete it.
    removeAllChildren();
    content = nullptr;

    // Hiding the window ends its modal state; it then deletes itself.
    if (auto* window = getDialogWindow())
        window->setVisible (false);
}

void ModalPresenter::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}

void ModalPresenter::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The animator also reports when an animation starts and when the fade-in ends, hence all
    // three conditions.
    if (source == &animator && hiding && ! animator.isAnimating (this))
        dismiss();
}
