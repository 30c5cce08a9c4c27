#pragma once

#include "ui/look/Checkbox.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// One check box of the column view popup: ticking or unticking it calls
// onToggle with the new state.
class ColumnViewItem : public juce::Component, public juce::Button::Listener, public SettableHelpInfoClient
{
public:
    ColumnViewItem (const juce::String& name, int columnId, bool ticked);
    ~ColumnViewItem() override;

    void buttonClicked (juce::Button* clicked) override;
    void resized() override;

    std::function<void (bool)> onToggle = [] (bool) {};
    Checkbox checkBox;
    const int columnId;

private:
    JUCE_DECLARE_NON_COPYABLE (ColumnViewItem)
};
