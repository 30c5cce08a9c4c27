/*
 * Loads the splash picture once, on construction, and paints it behind a version label that keeps
 * to the bottom 28 pixels. A picture that cannot be loaded is logged, and the panel then shows the
 * version alone.
 */
#include "app/screens/AboutComponent.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"

namespace
{
juce::String applicationVersion()
{
    auto* app = juce::JUCEApplicationBase::getInstance();
    // Empty when no JUCE application object exists.
    return app != nullptr ? app->getApplicationVersion() : juce::String();
}
} // namespace

AboutComponent::AboutComponent()
{
    background = juce::ImageFileFormat::loadFrom (ResourceUtilities::getResourcesFolder().getChildFile ("Images").getChildFile ("SplashBackground.png"));
    if (! background.isValid())
        VeskLogger::getInstance().logError ("AboutComponent::AboutComponent:", "Couldn't load background image.");

    versionLabel.setFont (juce::Font (14.0f));
    versionLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 204));
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setText ("Orvanta v" + applicationVersion(), juce::dontSendNotification);
    addAndMakeVisible (versionLabel);

    // Neither the panel nor its label takes clicks; they go to whatever lies behind.
    setInterceptsMouseClicks (false, false);
}

AboutComponent::~AboutComponent() = default;

void AboutComponent::show (int width, int height) { presenter.showCentred (this, width, height); }

void AboutComponent::resized() { versionLabel.setBounds (0, getHeight() - 28, getWidth(), 28); }

void AboutComponent::paint (juce::Graphics& g)
{
    // Scales the picture in proportion until it covers the panel; what sticks out is cut off.
    if (background.isValid())
        g.drawImageWithin (background, 0, 0, getWidth(), getHeight(), juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
}
