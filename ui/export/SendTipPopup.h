#pragma once

#include "ui/look/ColouredButton.h"
#include "ui/look/MultilineLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The one-time tip beside the send panel: how to send a sound. Closing it
// stores "SendTipSeen" = "1", after which the main component no longer
// shows it.
class SendTipPopup : public juce::Component, public juce::Button::Listener
{
public:
    SendTipPopup();
    ~SendTipPopup() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    ColouredButton& getCloseButton() { return closeButton; }
    MultilineLabel& getFirstText() { return firstText; }
    MultilineLabel& getSecondText() { return secondText; }
    ColouredButton& getSendPicture() { return sendPicture; }
    // The shadow as last rendered (for the current size; invalid while the
    // popup has none).
    const juce::Image& getShadowImage() const { return shadowImage; }
    static juce::Path outlineFor (juce::Rectangle<int> bounds);

private:
    ColouredButton closeButton;
    MultilineLabel firstText, secondText;
    ColouredButton sendPicture;
    juce::DropShadow shadow { juce::Colours::black.withAlpha ((juce::uint8) 0x80), 5, {} };
    // The blurred shadow, rendered once for each size: the popup lies over
    // the results, so every repaint of the rows beneath paints it again.
    juce::Image shadowImage;

    JUCE_DECLARE_NON_COPYABLE (SendTipPopup)
};
