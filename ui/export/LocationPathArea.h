#pragma once

#include "export/ExportController.h"
#include "ui/look/Checkbox.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/MultilineLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The transfer folder of the current destination: automatic or a custom
// folder chosen with "SELECT". Follows the controller's change messages.
class LocationPathArea : public juce::Component, public juce::Button::Listener, public juce::ChangeListener
{
public:
    explicit LocationPathArea (ExportController& controller);
    ~LocationPathArea() override;

    void refresh();
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void resized() override;

    // A path as the area shows it: "/" as " > ", blanks and ">" trimmed from both ends.
    static juce::String displayTextFor (const juce::String& path);

    Checkbox& getAutomaticBox() { return automaticBox; }
    Checkbox& getCustomBox() { return customBox; }
    ColouredButton& getSelectButton() { return selectButton; }
    MultilineLabel& getPathText() { return pathText; }

private:
    ExportController& controller;
    ColouredLabel title;
    Checkbox automaticBox, customBox;
    ColouredButton selectButton;
    ColouredLabel currentPathLabel;
    MultilineLabel pathText;
    std::unique_ptr<juce::FileChooser> chooser;
};
