#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The places of the main window whose panels come from areas of their own
// (the search field and its placemat, the results table, the file-info and
// collections panels, the import and send panels). Until a panel is plugged
// in, its place holds an empty component of the panel's name, laid out and
// docked like the panel itself.
namespace VeskPanelSlots
{
std::unique_ptr<juce::Component> createSlot (const juce::String& panelName);
} // namespace VeskPanelSlots
