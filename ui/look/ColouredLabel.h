#pragma once

#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A label drawn in one of the program's colour ids; it re-reads the id on
// every look-and-feel change, so it follows skin changes. Its in-place
// editor is a TextEditorWithShortcuts.
class ColouredLabel : public juce::Label, public SettableHelpInfoClient
{
public:
    ColouredLabel (const juce::String& text, int colourId);
    ~ColouredLabel() override;

    void setColourId (int newColourId);
    int getColourId() const { return colourId; }

    void lookAndFeelChanged() override;

protected:
    juce::TextEditor* createEditorComponent() override;

private:
    int colourId;

    JUCE_DECLARE_NON_COPYABLE (ColouredLabel)
};
