#pragma once

#include <juce_core/juce_core.h>

// Mixin through which a widget carries the help entry (id, title, text)
// that the help panel shows while the mouse is over it. The help handler
// finds it with a dynamic cast from the hovered component.
class SettableHelpInfoClient
{
public:
    virtual ~SettableHelpInfoClient();

    void setHelpText (const juce::String& newText) { helpText = newText; }
    void setHelpTitle (const juce::String& newTitle) { helpTitle = newTitle; }
    void setHelpId (const juce::String& newId) { helpId = newId; }

    // Copies the entry of the help table with this id (id only when the
    // table has no such entry).
    void setHelpEntry (const juce::String& id);

    juce::String helpText, helpTitle, helpId;
};
