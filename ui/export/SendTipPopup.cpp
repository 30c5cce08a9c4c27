/*
 * Lays out a small tip with a close button, two texts and a picture between them, on a rounded
 * panel with a shadow. resized() renders the shadow into an image and paint() draws that image
 * below the panel; both use outlineFor(), so the shapes match. Closing stores the option, hides
 * the tip and makes the parent lay itself out again.
 */
#include "ui/export/SendTipPopup.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "ui/look/ColourIds.h"

SendTipPopup::SendTipPopup()
{
    closeButton.setIcon ("icons/Window_Close_Icon.svg", true);
    closeButton.getProperties().set ("iconHeight", 13);
    closeButton.setBackgroundColourId (ColourIds::hoverTint, ColouredButton::Hover);
    closeButton.setCornerRadius (0, 4);
    closeButton.setCornerRadius (1, 4);
    closeButton.setContentColourId (ColourIds::iconButtonHover, ColouredButton::Off);
    closeButton.addListener (this);

    for (auto* text : { &firstText, &secondText })
    {
        text->setFont (juce::Font (18.0f));
        text->setJustification (juce::Justification::centred);
        text->setMaxLines (2);
        text->setOverrideColour (ColourIds::textB);
    }
    firstText.setText ("When you're ready to transfer a sound, choose a destination from the list, then hit");
    secondText.setText ("(or use keyboard shortcut \"S\")\n to initiate the transfer.");

    sendPicture.setIcon ("icons/Send_Icon_Small.svg", true);
    sendPicture.getProperties().set ("iconHeight", 16);
    // The picture is a button used as an image: it is toggled on for its look, without a
    // notification, and disabled so that it does not react to clicks.
    sendPicture.setClickingTogglesState (false);
    sendPicture.setToggleState (true, juce::dontSendNotification);
    sendPicture.setEnabled (false);

    for (auto* c : std::initializer_list<juce::Component*> { &closeButton, &firstText, &sendPicture, &secondText })
        addAndMakeVisible (c);
}

SendTipPopup::~SendTipPopup() { closeButton.removeListener (this); }

juce::Path SendTipPopup::outlineFor (juce::Rectangle<int> bounds)
{
    juce::Path outline;
    // The margin of 10 pixels leaves room inside the component for the shadow, whose radius is 5.
    outline.addRoundedRectangle (bounds.reduced (10).toFloat(), 4.0f);
    return outline;
}

void SendTipPopup::paint (juce::Graphics& g)
{
    const auto outline = outlineFor (getLocalBounds());
    if (shadowImage.isValid())
        g.drawImageAt (shadowImage, 0, 0);
    g.setColour (findColour (ColourIds::backgroundA));
    g.fillPath (outline);
}

void SendTipPopup::resized()
{
    if (getWidth() > 0 && getHeight() > 0)
    {
        shadowImage = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g (shadowImage);
        shadow.drawForPath (g, outlineFor (getLocalBounds()));
    }
    else
    {
        // Drops the old image, so paint() does not draw a shadow made for another size.
        shadowImage = {};
    }

    // The strips add up to 36 + 48 + 40 + 48 = 172 pixels, so with both margins the full layout
    // needs a height of 192. In a lower popup the last strips shrink, down to nothing.
    auto body = getLocalBounds().reduced (10);
    const juce::Rectangle<int> closeBox (body.getRight() - 36, body.getY(), 36, 36);
    closeButton.setBounds (closeBox.withSizeKeepingCentre (24, 24));
    body.removeFromTop (36);
    firstText.setBounds (body.removeFromTop (48));
    sendPicture.setBounds (body.removeFromTop (40).withSizeKeepingCentre (64, 24));
    secondText.setBounds (body.removeFromTop (48));
}

void SendTipPopup::buttonClicked (juce::Button* button)
{
    if (button != &closeButton)
        return;
    Options::setValue (OptionKeys::SendTipSeen, "1");
    setVisible (false);
    // Hiding a child does not lay out its parent, so this is done by hand, after the option and
    // the visibility have their new values.
    if (auto* parent = getParentComponent())
        parent->resized();
}
