/*
 * Lays an overlay with content over the first top-level window and removes it in two stages.
 * dismiss() hides the overlay and sets the dismissed flag; cleanUp() later detaches overlay and
 * content and destroys the popup, prompted by the animator's change message or by the next show.
 * dismissNow() does both stages in one call and then runs onDismissed, which dismiss() does not.
 * showCentred() and showPopup() work out the bounds and pass them to show().
 */
#include "ui/look/PseudoModalPresenter.h"

#include "ui/look/ColourIds.h"

#include <cmath>

PseudoModalPresenter::PseudoModalPresenter()
{
    setWantsKeyboardFocus (true);
    animator.addChangeListener (this);
}

PseudoModalPresenter::~PseudoModalPresenter()
{
    // The listener goes first, so that cancelling cannot lead to cleanUp(). The content is a raw
    // pointer used below, so it must still be alive if it has not been taken off.
    animator.removeChangeListener (this);
    animator.cancelAllAnimations (false);

    if (content != nullptr && content->getParentComponent() == this)
        removeChildComponent (content);
    content = nullptr;

    if (popup != nullptr && popup->isOnDesktop())
        popup->removeFromDesktop();
}

juce::Component* PseudoModalPresenter::getFirstTopLevelWindow() { return juce::TopLevelWindow::getTopLevelWindow (0); }

void PseudoModalPresenter::setDimBackground (bool shouldDim)
{
    dimBackground = shouldDim;
    repaint();
}

// Needed before anything new is shown: with the flag still set, the next animator message would
// strip the new content off again.
void PseudoModalPresenter::completePendingDismissal()
{
    if (dismissed)
        cleanUp();
}

void PseudoModalPresenter::show (juce::Component* contentToShow, juce::Rectangle<int> bounds, bool fade)
{
    completePendingDismissal();

    auto* window = getFirstTopLevelWindow();
    if (window == nullptr)
        return;

    // The overlay shares the window's origin, so content bounds given in window coordinates fit it
    // unchanged.
    setBounds (window->getLocalBounds());
    // Added without being made visible, which leaves fadeIn() something to fade.
    window->addChildComponent (this);
    toFront (false);

    if (contentToShow != nullptr)
    {
        content = contentToShow;
        content->setVisible (true);
        addChildComponent (content);
        content->setBounds (bounds);
    }

    if (fade)
    {
        animator.fadeIn (this, fadeInMs);
    }
    else
    {
        if (content != nullptr)
            content->setVisible (true);
        setVisible (true);
        setAlpha (1.0f);
    }

    // Comes after the overlay is made visible, since JUCE gives focus only to a component that is
    // showing.
    grabKeyboardFocus();
}

void PseudoModalPresenter::showCentred (juce::Component* contentToShow, int width, int height)
{
    completePendingDismissal();

    auto* window = getFirstTopLevelWindow();
    if (window == nullptr)
        return;

    // Floor rounds down for oversized content too: a 300 px window with 401 px content gives
    // -50.5, hence -51, where integer division would give -50.
    const auto x = (int) std::floor ((window->getWidth() - width) / 2.0);
    const auto y = (int) std::floor ((window->getHeight() - height) / 2.0);
    show (contentToShow, { x, y, width, height }, true);
}

void PseudoModalPresenter::showPopup (juce::Component* contentToShow, juce::Component* anchor, const AccessoryPopup::Options& options)
{
    // Must happen before the new popup is made: left to show(), the clean-up would destroy the
    // popup just stored and show() would go on with a dangling pointer.
    completePendingDismissal();

    if (popup != nullptr)
    {
        // The old popup may still be on show: never keep a pointer to it.
        if (content == popup.get())
            content = nullptr;
        if (popup->isOnDesktop())
            popup->removeFromDesktop();
        popup.reset();
    }

    popup = std::make_unique<AccessoryPopup> (contentToShow, anchor, options);

    auto* window = getFirstTopLevelWindow();
    if (window == nullptr)
        return;

    const auto placement = popup->layoutAround (*window);
    if (placement.bounds.getWidth() <= 0 || placement.bounds.getHeight() <= 0)
        return;

    show (popup.get(), placement.bounds, true);

    // Adding the popup to the desktop takes it off the overlay. Focus then moves to the content,
    // because show() gave it to the overlay.
    if (placement.onDesktop && ! popup->isOnDesktop())
    {
        popup->addToDesktop (juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowHasDropShadow);
        popup->setAlwaysOnTop (true);
        if (contentToShow != nullptr)
            contentToShow->grabKeyboardFocus();
    }
}

void PseudoModalPresenter::dismiss()
{
    dismissed = true;

    // The fade runs on a snapshot, so hiding the overlay below does not cut it short.
    if (isVisible() && fadeOutMs > 0)
        animator.animateComponent (this, getBounds(), 0.0f, fadeOutMs, true, 1.0, 1.0);

    setVisible (false);

    // A popup that became a window of its own is no child of the overlay, so
    // hiding the overlay does not hide it; without this it would stay on the
    // screen until the clean-up (with no fade-out: until the next show).
    if (popup != nullptr && popup->isOnDesktop())
        popup->setVisible (false);
}

void PseudoModalPresenter::dismissNow()
{
    // cleanUp() returns early unless this is set.
    dismissed = true;
    setVisible (false);
    cleanUp();

    // The callback may reset or delete the owner of this presenter.
    auto callback = onDismissed;
    if (callback)
        callback();
}

void PseudoModalPresenter::cleanUp()
{
    if (! dismissed)
        return;

    dismissed = false;

    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);

    if (content != nullptr)
    {
        content->setVisible (false);
        // A popup on the desktop is no longer a child of the overlay, so the parent is checked
        // first.
        if (content->getParentComponent() == this)
            removeChildComponent (content);
        content = nullptr;
    }

    if (popup != nullptr)
    {
        if (popup->isOnDesktop())
            popup->removeFromDesktop();
        popup.reset();
    }
}

// Fade-in messages arrive here too; cleanUp() ignores them while no dismissal is pending.
void PseudoModalPresenter::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &animator)
        cleanUp();
}

void PseudoModalPresenter::paint (juce::Graphics& g)
{
    if (dimBackground)
        g.fillAll (findColour (ColourIds::modalDim));
}

// Clicks on the content normally go to the content as the topmost component, so those arriving
// here fell outside it.
void PseudoModalPresenter::mouseDown (const juce::MouseEvent&)
{
    if (dismissOnOutsideClick)
        dismiss();
}

bool PseudoModalPresenter::keyPressed (const juce::KeyPress& key)
{
    // With outside clicks turned off, Escape is swallowed without closing.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && dismissOnOutsideClick)
        dismiss();

    // Nothing typed while the overlay is up reaches the window behind it.
    return true;
}
