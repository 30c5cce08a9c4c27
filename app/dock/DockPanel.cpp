/*
 * Shows one borrowed panel beneath a title bar and records whether the dock area is expanded.
 * Changing that flag moves nothing here: the owner does the layout, prompted by the callback when
 * notify is set.
 */
#include "app/dock/DockPanel.h"

#include "ui/look/ColourIds.h"

DockPanel::DockPanel (int sideToUse, std::function<void()> visibilityCallback)
    : onVisibilityChanged (std::move (visibilityCallback))
    , side (sideToUse)
{
    addAndMakeVisible (titleBar);
}

DockPanel::~DockPanel()
{
    if (content != nullptr)
        removeChildComponent (content);
}

void DockPanel::clearContent()
{
    panelName = {};
    titleBar.setTitle ({});
    titleBar.setIcon ({});
    if (content != nullptr)
        removeChildComponent (content);
    content = nullptr;
    resized();
}

void DockPanel::setPanel (const juce::String& name, const juce::String& iconPath, juce::Component* newContent)
{
    panelName = name;
    titleBar.setTitle (name);
    titleBar.setIcon (iconPath);
    // Setting the same panel again only refreshes the name and icon, and leaves the panel in place
    // as a child.
    if (content != newContent)
    {
        if (content != nullptr)
            removeChildComponent (content);
        content = newContent;
        if (content != nullptr)
        {
            // The panel may have been hidden where it was shown before.
            content->setVisible (true);
            addAndMakeVisible (*content);
        }
    }
    resized();
}

void DockPanel::setExpanded (bool shouldBeExpanded, bool notify)
{
    expanded = shouldBeExpanded;
    if (notify && onVisibilityChanged != nullptr)
        onVisibilityChanged();
}

void DockPanel::paint (juce::Graphics& g)
{
    g.setColour (findColour (::ColourIds::paneBackground));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 8.0f);
}

void DockPanel::resized()
{
    auto area = getLocalBounds();
    // Limiting by the remaining height avoids negative sizes: at a height of 30 the bar takes all
    // 30 and the panel gets none.
    titleBar.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 48)));
    area.removeFromTop (juce::jmin (area.getHeight(), 2));
    if (content != nullptr)
        content->setBounds (area);
}
