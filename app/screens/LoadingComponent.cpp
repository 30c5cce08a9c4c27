/*
 * Lays out and animates two panels that share two places, one directly below the other;
 * secondPanelShown tells which panel belongs in the upper one. The cross-fades hand both panels to
 * the desktop's animator, and resized recomputes the places but leaves the panels alone while an
 * animation runs. show, showBusyMessage and showShuttingDown bring the screen up through the
 * presenter, and dismiss takes it down. Sign-in and preferences requests leave through the two
 * callbacks.
 */
#include "app/screens/LoadingComponent.h"

#include "core/ResourceUtilities.h"
#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"

#include <cmath>

namespace
{
juce::Font styledFont (const char* style)
{
    if (auto* fonts = Fonts::getInstance())
        return fonts->getBaseFontWithStyle (style, 0);
    return juce::Font (14.0f);
}

juce::String applicationVersion()
{
    auto* app = juce::JUCEApplicationBase::getInstance();
    return app != nullptr ? app->getApplicationVersion() : juce::String();
}

// Puts the 36 high gap between title and panels across the middle of the screen. For a height of
// 600 the panels start at 318, the title spans 182 to 282, and the gap from 282 to 318 is centred
// on 300; the lower place starts at 518.
int panelTop (int height) { return (int) ((height + 36) * 0.5); }
} // namespace

juce::Rectangle<int> LoadingComponent::upperRectFor (int height) { return { 80, panelTop (height), panelWidth, panelHeight }; }
juce::Rectangle<int> LoadingComponent::lowerRectFor (int height) { return { 80, panelTop (height) + panelHeight, panelWidth, panelHeight }; }
juce::Rectangle<int> LoadingComponent::titleBoundsFor (int height) { return { 80, panelTop (height) - 136, 496, 100 }; }

LoadingComponent::LoadingComponent()
    : backgroundArt (std::make_unique<IconImage> ("bg-q.svg"))
{
    logo = juce::ImageFileFormat::loadFrom (ResourceUtilities::getResourcesFolder().getChildFile ("Images").getChildFile ("bg-logo.png"));

    auto& look = juce::LookAndFeel::getDefaultLookAndFeel();
    backgroundColour = look.findColour (::ColourIds::loadingScreenA);
    artColour = look.findColour (::ColourIds::loadingScreenB);
    textColour = look.findColour (::ColourIds::loadingScreenC);

    auto titleFont = styledFont ("Medium").withHeight (44.0f);
    titleFont.setHorizontalScale (1.1f);
    titleLabel.setFont (titleFont);
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setText ("Level Up Your Sound Workflow", juce::dontSendNotification);
    addAndMakeVisible (titleLabel);

    for (auto* label : { &descriptionLabel, &messageLabel })
    {
        label->setFont (styledFont ("Regular"));
        label->setColour (juce::Label::textColourId, textColour.withAlpha ((juce::uint8) 230));
        label->setJustificationType (juce::Justification::centredLeft);
    }
    descriptionLabel.setText ("We will take you to your browser to sign into Quillfen, then bring you back here.", juce::dontSendNotification);
    messageLabel.setText ("Just a sec... We're preparing Orvanta\nto ensure you a great experience.", juce::dontSendNotification);

    signInButton.setButtonType ("LoginButton");
    signInButton.setTitle ("Sign in to Orvanta");
    signInButton.setDescription ("Launch default browser to sign into Orvanta via Quillfen...");
    signInButton.setButtonText ("Sign In / Create Account");
    signInButton.setBackgroundColourId (::ColourIds::dialogPrimaryButton, ColouredButton::All);
    signInButton.setContentColourId (::ColourIds::backgroundB, ColouredButton::All);
    signInButton.addListener (this);

    firstPanel.addAndMakeVisible (signInButton);
    firstPanel.addAndMakeVisible (descriptionLabel);
    secondPanel.addAndMakeVisible (loadingBar);
    secondPanel.addAndMakeVisible (messageLabel);

    for (auto* panel : { &firstPanel, &secondPanel })
    {
        panel->setSize (panelWidth, panelHeight);
        addAndMakeVisible (*panel);
    }

    // The screen appears at once and fades only when it goes. A click outside must not close it,
    // since the application decides when it ends.
    presenter.setFadeInMs (0);
    presenter.setFadeOutMs (300);
    presenter.setDismissOnOutsideClick (false);

    // Needed for keyPressed to receive the preferences shortcut.
    setWantsKeyboardFocus (true);
    loadingBar.start();
    resetPanels();
}

LoadingComponent::~LoadingComponent()
{
    signInButton.removeListener (this);
    auto& animator = juce::Desktop::getInstance().getAnimator();
    // The animator belongs to the desktop and not to this screen. Passing false stops the panels
    // where they are instead of moving them to their targets.
    animator.cancelAnimation (&firstPanel, false);
    animator.cancelAnimation (&secondPanel, false);
    loadingBar.stop();
}

void LoadingComponent::show (int width, int height)
{
    presenter.showCentred (this, width, height);
    // Comes after showCentred because the panels' places are computed from the screen's current
    // height.
    resetPanels();
}

void LoadingComponent::dismiss() { presenter.dismiss(); }

void LoadingComponent::resetPanels()
{
    // Sets the opacities for the state with the loading panel up. The flag is not touched, and
    // resized places the panels by it.
    secondPanel.setAlpha (1.0f);
    firstPanel.setAlpha (0.0f);
    upperRect = upperRectFor (getHeight());
    lowerRect = lowerRectFor (getHeight());
    resized();
}

void LoadingComponent::animateTo (juce::Component& panel, juce::Rectangle<int> target, float alpha)
{
    // Moves the real component and not a snapshot of it (false); the speeds 1.0 and 0.0 make it
    // slow down towards the end.
    juce::Desktop::getInstance().getAnimator().animateComponent (&panel, target, alpha, crossFadeMs, false, 1.0, 0.0);
}

void LoadingComponent::crossFadeToFirstPanel()
{
    animateTo (secondPanel, lowerRect, 0.0f);
    animateTo (firstPanel, upperRect, 1.0f);
    // The flag changes as the animation starts, so a resized call after the animation puts the
    // panels where it took them.
    secondPanelShown = false;
}

void LoadingComponent::crossFadeToSecondPanel()
{
    // Repeated calls do not start the two-second animation again.
    if (secondPanelShown)
        return;
    animateTo (firstPanel, lowerRect, 0.0f);
    animateTo (secondPanel, upperRect, 1.0f);
    secondPanelShown = true;
}

void LoadingComponent::showBusyMessage (const juce::String& title, const juce::String& message, int width, int height)
{
    // Clearing the flag gets past the early return in crossFadeToSecondPanel, so the animation
    // starts even when that panel is already up.
    secondPanelShown = false;
    crossFadeToSecondPanel();
    messageLabel.setText (message, juce::dontSendNotification);
    titleLabel.setText (title, juce::dontSendNotification);
    presenter.showCentred (this, width, height);
    resized();
}

void LoadingComponent::showShuttingDown (int width, int height)
{
    if (! secondPanelShown)
    {
        // The flag comes first because resetPanels ends in resized, which reads it to place the
        // panels.
        secondPanelShown = true;
        resetPanels();
    }
    showBusyMessage ("Shutting Down...", "Stopping all database jobs and processes...", width, height);
}

void LoadingComponent::resized()
{
    // While presented, the screen follows the window's size. setBounds can call resized again from
    // in here; that ends by itself, because setting the same size does not trigger another call.
    if (auto* window = PseudoModalPresenter::getFirstTopLevelWindow(); window != nullptr && presenter.isShowing())
    {
        presenter.setBounds (0, 0, window->getWidth(), window->getHeight());
        setBounds (0, 0, presenter.getWidth(), presenter.getHeight());
    }

    upperRect = upperRectFor (getHeight());
    lowerRect = lowerRectFor (getHeight());
    titleLabel.setBounds (titleBoundsFor (getHeight()));

    // Bounds set during an animation would be overwritten by its next step. Without an argument,
    // isAnimating is true for any component this animator is moving, not just the two panels.
    if (juce::Desktop::getInstance().getAnimator().isAnimating() || ! isShowing())
        return;

    signInButton.setBounds (0, 0, 212, 45);
    // Placed from the button's new bottom edge: 45 + 18 = 63, so the text ends at 99 of the
    // panel's 200.
    descriptionLabel.setBounds (0, signInButton.getBottom() + 18, panelWidth, 36);
    loadingBar.setBounds (0, 0, panelWidth, 10);
    messageLabel.setBounds (0, loadingBar.getBottom() + 18, panelWidth, 36);

    secondPanel.setBounds (secondPanelShown ? upperRect : lowerRect);
    firstPanel.setBounds (secondPanelShown ? lowerRect : upperRect);
}

void LoadingComponent::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();
    g.fillAll (backgroundColour);

    if (backgroundArt != nullptr && ! backgroundArt->isEmpty())
    {
        backgroundArt->setColour (artColour);
        // The square starts one screen height from the right edge and is larger than the screen is
        // high. At 1000 x 600 it starts at (400, 30) with sides of 720, so it runs past the right
        // and bottom edges and is cut off there.
        if (auto art = backgroundArt->createCopy())
            art->drawWithin (g, { (float) getWidth() - h, 0.05f * h, 1.2f * h, 1.2f * h },
                             juce::RectanglePlacement::fillDestination | juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yTop, 1.0f);
    }

    // The logo ends 36 above the title. When it could not be loaded its width and height count as
    // 0, and the version text is still drawn, at x = 86.
    const auto y0 = titleLabel.getY() - logo.getHeight() - 36;
    if (logo.isValid())
        g.drawImageAt (logo, 80, y0);

    g.setFont (styledFont ("Regular"));
    g.setColour (textColour.withAlpha ((juce::uint8) 191));
    g.drawText ("v" + applicationVersion(), juce::Rectangle<int> (80 + logo.getWidth() + 6, y0 + 20, 100, 14), juce::Justification::topLeft, true);
}

void LoadingComponent::mouseDown (const juce::MouseEvent&)
{
    if (auto* top = getTopLevelComponent())
    {
        // The window's bounds at the press are kept because the drag offset is measured from the
        // press; adding it to the current bounds would count earlier movement twice.
        dragStartBounds = top->getBounds();
        dragging = true;
    }
}

void LoadingComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;
    if (auto* top = getTopLevelComponent())
    {
        // In screen terms: the screen moves with the window it drags.
        const auto offset = e.getScreenPosition() - e.getMouseDownScreenPosition();
        top->setBounds (dragStartBounds + offset);
    }
}

void LoadingComponent::mouseUp (const juce::MouseEvent&) { dragging = false; }

bool LoadingComponent::keyPressed (const juce::KeyPress& key)
{
    if (key.getKeyCode() == ',' && key.getModifiers().isCtrlDown())
        onPreferencesRequested();
    // False even for the shortcut, so the key press goes on to other handlers.
    return false;
}

void LoadingComponent::buttonClicked (juce::Button* button)
{
    // The button test comes first, so the callback runs for this button only. The default callback
    // returns false, which leads to this message as well.
    if (button == &signInButton && ! openSignInPage())
        descriptionLabel.setText ("Offline/Login expired.  Please connect and log in again to acquire a new key.", juce::dontSendNotification);
}
