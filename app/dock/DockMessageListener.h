#pragma once

#include <juce_core/juce_core.h>

// Told when a title bar's button asks for a panel to be docked or floated:
// the panel's name and the button's name ("dockLeft", "dockRight" or "float").
class DockMessageListener
{
public:
    virtual ~DockMessageListener() = default;
    virtual void handleDockMessage (const juce::String& panelName, const juce::String& action) = 0;
};
