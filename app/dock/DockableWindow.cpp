/*
 * Hosts a borrowed panel in a see-through, always-on-top window, paints the rounded background
 * itself and reports its geometry as text that can be stored.
 */
#include "app/dock/DockableWindow.h"

#include "ui/look/ColourIds.h"

DockableWindow::DockableWindow (const juce::String& panelName, const juce::String& iconPath, juce::Component* content)
    : juce::ResizableWindow (panelName, juce::Colours::transparentBlack, true)
{
    setName (panelName);
    titleBar.setTitle (panelName);
    titleBar.setIcon (iconPath);
    setAlwaysOnTop (true);
    setOpaque (false);
    setResizeLimits (270, 128, 32768, 32768);
    setContentNonOwned (content, false);
    // The call names Component because ResizableWindow has its own version, which warns against
    // adding children other than the content.
    Component::addAndMakeVisible (titleBar);
}

DockableWindow::~DockableWindow()
{
    // The panel lives on in the main component.
    clearContentComponent();
}

juce::String DockableWindow::getGeometry() { return withoutFrameTail (getWindowStateAsString()); }

juce::String DockableWindow::withoutFrameTail (const juce::String& windowState)
{
    // For example, "10 20 300 400 frame 5 5 5 5" becomes "10 20 300 400".
    const auto at = windowState.indexOf (" frame ");
    return (at >= 0 ? windowState.substring (0, at) : windowState).trim();
}

void DockableWindow::paint (juce::Graphics& g)
{
    g.setColour (findColour (::ColourIds::raisedBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 12.0f);
}

void DockableWindow::resized()
{
    juce::ResizableWindow::resized();
    // At least 4 pixels stay free below the bar.
    titleBar.setBounds (0, 0, getWidth(), juce::jmin (getHeight() - 4, titleBarHeight));
}
