/*
 * Row component that reads its selected state from a shared ExportController and writes the target
 * back on a click. It registers as a change listener on construction and unregisters on
 * destruction, so target changes announced by the controller update the row too.
 */
#pragma once

#include "export/ExportController.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/Icon.h"

#include <juce_gui_basics/juce_gui_basics.h>

// One destination row of the destination popup; a click makes it the
// current destination. The component's name is the destination name.
class LocationPopupItem : public juce::Component, public juce::ChangeListener
{
public:
    LocationPopupItem (ExportController& controller, const juce::String& destinationName, const juce::String& iconPath, int colourId,
                       const juce::String& subtitle);
    ~LocationPopupItem() override;

    void setIconSize (int size);
    int getIconSize() const { return iconSize; }
    int getColourId() const { return colourId; }
    bool isSelected() const;
    void refresh();

    ColouredLabel& getTitle() { return title; }
    Icon& getIcon() { return icon; }

    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    // Held by reference and used again in the destructor, so the controller must outlive the row.
    ExportController& controller;
    Icon icon;
    ColouredLabel title;
    ColouredLabel subtitle;
    // Side in pixels of the box that resized() centres on the coloured square.
    int iconSize = 26;
    int colourId;
};
