/*
 * Lays out a two-line label with a button in front of it and forwards text and callback to these
 * children. The callout does not hide itself on a click; that is up to the callback.
 */
#include "ui/look/SimpleCallout.h"

#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"

SimpleCallout::SimpleCallout()
    : closeButton ("Close")
{
    label.setOverrideColour (ColourIds::brightText);
    // Without a Fonts instance the label keeps its own default font.
    if (auto* fonts = Fonts::getInstance())
        label.setFont (fonts->getRegularFont16());
    label.setMaxLines (2);
    label.repaint();

    closeButton.setButtonText ("Close");
    closeButton.setButtonType ("MessageDialog");
    // The button acts as a plain push button, so a click must not leave it switched on.
    closeButton.setClickingTogglesState (false);
    closeButton.setToggleState (false, juce::dontSendNotification);
    closeButton.setBackgroundColourId (ColourIds::accentGreenLight, ColouredButton::All);
    closeButton.setContentColourId (ColourIds::paneBackground, ColouredButton::All);

    addAndMakeVisible (label);
    addAndMakeVisible (closeButton);
}

SimpleCallout::~SimpleCallout() = default;

void SimpleCallout::setText (const juce::String& text) { label.setText (text); }

void SimpleCallout::setButtonText (const juce::String& text) { closeButton.setButtonText (text); }

// Replaces any earlier callback; an empty function leaves the click without effect.
void SimpleCallout::setOnButtonClicked (std::function<void()> callback) { closeButton.onClick = std::move (callback); }

void SimpleCallout::resized()
{
    const int a = juce::jmax (0, getWidth() - 32);
    const int b = juce::jmax (0, getHeight() - 24);
    // At 300 by 80, a is 268 and b is 56, so the button covers x 224 to 284 and y 44 to 68,
    // leaving margins of 16 and 12. The label ends at y 56 and overlaps it there; the button was
    // added last and so stays in front.
    closeButton.setBounds (a - 44, b - 12, 60, 24);
    label.setBounds (16, 12, a, juce::jmax (0, b - 12));
}
