#pragma once

#include "core/OptionListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Checkbox;
class RectangleContainer;

// Base of the pages of the preferences window. A page mirrors a handful of
// options of the options store in its controls: it writes an option the
// moment its control changes, and re-reads its controls when the store
// reports a change to one of its keys or when its tab is shown.
class PreferencePageComponent : public juce::Component, public OptionListener
{
public:
    ~PreferencePageComponent() override = default;

    void paint (juce::Graphics&) override {}
    void resized() override {}

    // Re-reads every option the page shows into its controls, without
    // sending change notifications.
    virtual void updateFromOptions() = 0;

protected:
    // A check box of a page: the listener, its text as its accessibility
    // description, added and made visible.
    void addCheckbox (Checkbox& box, juce::Button::Listener& listener);
    // A 1-px separator line in white at alpha 13, added and made visible.
    void addSeparator (RectangleContainer& separator);

    // Registration with the options store (nothing once the store has gone).
    void startListeningToOptions();
    void stopListeningToOptions();

    // Part of the page's bounds taken off the top of what remains: a gap,
    // then a strip of the given height (each shrinking to what is left).
    static juce::Rectangle<int> takeStrip (juce::Rectangle<int>& remaining, int gap, int height);
    // A box of the given size centred in a cell (offsets halved, rounded down).
    static juce::Rectangle<int> centredIn (juce::Rectangle<int> cell, int width, int height);
};
