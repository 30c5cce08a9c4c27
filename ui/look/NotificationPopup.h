#pragma once

#include "ui/look/ColouredLabel.h"
#include "ui/look/Icon.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A small transient card with a checkmark and two lines of text: it slides
// (or fades) in, stays for a moment and then goes away. The panel that owns
// it reuses it for every notification.
class NotificationPopup : public juce::Component, public juce::Timer, public juce::ChangeListener
{
public:
    enum Direction
    {
        none = 0,
        right = 1,
        left = 2,
        below = 3,
        above = 4
    };

    static constexpr int entryMs = 150;
    static constexpr int exitMs = 100;

    NotificationPopup (const juce::String& caption = {}, const juce::String& message = {});
    ~NotificationPopup() override;

    void setCaption (const juce::String& text);
    void setMessage (const juce::String& text);

    // Enters at this top-left point (in the parent's coordinates) with the
    // current size.
    void showAt (juce::Point<int> topLeft);
    // Takes the rectangle's size, then enters at its top-left.
    void showIn (juce::Rectangle<int> area);

    juce::ComponentAnimator& getAnimator() { return animator; }
    ColouredLabel& getCaptionLabel() { return captionLabel; }
    ColouredLabel& getMessageLabel() { return messageLabel; }
    Icon& getIcon() { return icon; }

    int showFrom = below;
    int hideTo = none;
    int displayTimeMs = 1500;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::ComponentAnimator animator;
    ColouredLabel captionLabel;
    ColouredLabel messageLabel;
    Icon icon;
    // Set while the entry runs, so that only its end starts the display time
    // (the exit's end must not start another round).
    bool entering = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotificationPopup)
};
