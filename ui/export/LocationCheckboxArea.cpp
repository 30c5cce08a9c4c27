/*
 * Implements the shared behaviour of the one-checkbox areas: a click goes to write(), and a key
 * accepted by follows() makes refresh() show read() again. Derived constructors must call
 * refresh() themselves, because the hooks are pure virtual here.
 */
#include "ui/export/LocationCheckboxArea.h"

LocationCheckboxArea::LocationCheckboxArea (ExportController& c, const juce::String& text)
    : LocationOptionArea (c)
    , checkbox (text)
{
    checkbox.setClickingTogglesState (true);
    checkbox.getProperties().set ("drawBorder", true);
    checkbox.addListener (this);
    addAndMakeVisible (checkbox);
}

LocationCheckboxArea::~LocationCheckboxArea() { checkbox.removeListener (this); }

void LocationCheckboxArea::refresh() { checkbox.setToggleState (read(), juce::dontSendNotification); }

void LocationCheckboxArea::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (follows (key))
        refresh();
}

void LocationCheckboxArea::buttonClicked (juce::Button* button)
{
    if (button == &checkbox)
        write (checkbox.getToggleState());
}

// At height 30 the box sits at y 18; below 12 it shrinks with the area.
void LocationCheckboxArea::resized() { checkbox.setBounds (0, juce::jmax (0, getHeight() - 12), getWidth(), juce::jmin (12, getHeight())); }
