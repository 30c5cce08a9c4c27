/*
 * Takes a notification card through entry, display time and exit. showAt() starts the entry with
 * the entering flag set; once the animator reports its end, changeListenerCallback() starts the
 * timer, and timerCallback() stops it and runs the exit. The same card can be shown again, because
 * showAt() stops a pending timer and sets alpha and position afresh.
 */
#include "ui/look/NotificationPopup.h"

#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"

NotificationPopup::NotificationPopup (const juce::String& caption, const juce::String& message)
    : captionLabel (caption, ::ColourIds::backgroundC)
    , messageLabel (message, ::ColourIds::backgroundC)
    , icon ("icons/Checkmark_Inverted_Icon.svg", ::ColourIds::backgroundC)
{
    animator.addChangeListener (this);

    captionLabel.setFont (juce::Font (14.0f));
    captionLabel.setAlpha (0.5f);
    captionLabel.setBorderSize (juce::BorderSize<int> (0));
    captionLabel.setMinimumHorizontalScale (1.0f);

    // Without a Fonts instance the default font stays; the height is set to 18 below in both
    // cases.
    juce::Font messageFont (14.0f);
    if (auto* fonts = Fonts::getInstance())
        messageFont = fonts->getRegularTypeface();
    messageLabel.setFont (messageFont.withHeight (18.0f));
    messageLabel.setBorderSize (juce::BorderSize<int> (0));
    messageLabel.setMinimumHorizontalScale (1.0f);

    icon.setInterceptsMouseClicks (false, false);

    addAndMakeVisible (captionLabel);
    addAndMakeVisible (messageLabel);
    addAndMakeVisible (icon);
}

NotificationPopup::~NotificationPopup()
{
    // Timer and listener go first, so that cancelling the animations cannot call back into a card
    // being destroyed.
    stopTimer();
    animator.removeChangeListener (this);
    animator.cancelAllAnimations (false);
}

void NotificationPopup::setCaption (const juce::String& text) { captionLabel.setText (text, juce::dontSendNotification); }

void NotificationPopup::setMessage (const juce::String& text) { messageLabel.setText (text, juce::dontSendNotification); }

void NotificationPopup::showAt (juce::Point<int> topLeft)
{
    // A display time left from the previous notification would otherwise start the exit during
    // this entry.
    stopTimer();
    setAlpha (0.0f);
    entering = true;

    const auto target = getBounds().withPosition (topLeft);

    // A slide starts one card width or height away from the target: a 300 x 64 card shown at (10,
    // 500) from below starts at (10, 564). Values outside right to above, such as none, fade in on
    // the spot.
    if (showFrom >= right && showFrom <= above)
    {
        auto start = target;
        switch (showFrom)
        {
            case right:
                start.translate (getWidth(), 0);
                break;
            case left:
                start.translate (-getWidth(), 0);
                break;
            case below:
                start.translate (0, getHeight());
                break;
            default:
                start.translate (0, -getHeight());
                break;
        }
        setBounds (start);
        animator.animateComponent (this, target, 1.0f, entryMs, false, 1.0, 1.0);
    }
    else
    {
        setBounds (target);
        setVisible (true);
        animator.animateComponent (this, target, 1.0f, entryMs, false, 1.0, 1.0);
    }
}

void NotificationPopup::showIn (juce::Rectangle<int> area)
{
    setSize (area.getWidth(), area.getHeight());
    showAt (area.getPosition());
}

void NotificationPopup::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The animator also reports the start of an animation and the end of the exit; neither may
    // start the display time.
    if (source != &animator || animator.isAnimating (this) || ! entering)
        return;

    entering = false;
    // A time of 0 becomes a 1 ms timer; a negative one starts no timer, so the card stays up.
    if (displayTimeMs >= 0)
        startTimer (juce::jmax (1, displayTimeMs));
}

void NotificationPopup::timerCallback()
{
    // JUCE timers repeat until stopped, and the exit must run once per showing.
    stopTimer();
    entering = false;

    if (hideTo >= right && hideTo <= above)
    {
        auto end = getBounds();
        switch (hideTo)
        {
            case right:
                end.translate (-getWidth(), 0);
                break;
            case left:
                end.translate (getWidth(), 0);
                break;
            case below:
                end.translate (0, -getHeight());
                break;
            default:
                end.translate (0, getHeight());
                break;
        }
        // The slide leaves the card transparent at its shifted bounds; the next showAt() takes
        // only the size from them.
        animator.animateComponent (this, end, 0.0f, exitMs, false, 1.0, 1.0);
        return;
    }

    // The fade runs on a snapshot, which lets the card itself be hidden at once below.
    if (isVisible())
        animator.animateComponent (this, getBounds(), 0.0f, exitMs, true, 1.0, 1.0);
    setVisible (false);
}

void NotificationPopup::paint (juce::Graphics& g)
{
    g.setColour (findColour (::ColourIds::selectedText));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void NotificationPopup::resized()
{
    const auto area = getLocalBounds();
    // Negative sizes become 0 and the rest is cut to the card, so a very small card gets empty
    // child bounds.
    const auto within = [&area] (int x, int y, int w, int h)
    { return juce::Rectangle<int> (x, y, juce::jmax (0, w), juce::jmax (0, h)).getIntersection (area); };

    icon.setBounds (within (17, 17, 24, 24));
    // The text starts 17 px after the icon's right edge at 41 and ends 17 px before the card's: at
    // width 300 it is 225 wide, from 58 to 283.
    captionLabel.setBounds (within (58, 15, getWidth() - 75, 12));
    messageLabel.setBounds (within (58, 27, getWidth() - 75, 22));
}
