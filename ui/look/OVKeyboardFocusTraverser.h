#pragma once

#include "ui/look/KeyboardFocusStops.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Makes Tab cycle the main window's keyboard stops: search field → results
// table → collection tree → search field (Shift+Tab the other way). Any
// other component keeps JUCE's own order.
class OVKeyboardFocusTraverser : public juce::KeyboardFocusTraverser
{
public:
    // The stops are not owned; they are read anew on every request.
    explicit OVKeyboardFocusTraverser (KeyboardFocusStops* stops);
    ~OVKeyboardFocusTraverser() override;

    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parentComponent) override;

private:
    KeyboardFocusStops* stops;
};
