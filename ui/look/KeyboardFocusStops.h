#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The three places of the main window where the user works with the
// keyboard, in the order Tab visits them. The main component implements
// this; the focus traverser asks it each time, so the stops may change.
class KeyboardFocusStops
{
public:
    virtual ~KeyboardFocusStops() = default;

    // The search field's text editor.
    virtual juce::Component* getSearchFieldEditor() = 0;
    // The search-results table.
    virtual juce::Component* getResultsTable() = 0;
    // The collection tree of the collections panel.
    virtual juce::Component* getCollectionTree() = 0;
};
