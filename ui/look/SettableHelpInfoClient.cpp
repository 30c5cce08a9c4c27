/*
 * Copies table entries into the widget's help fields; an unknown id leaves the earlier title and
 * text standing.
 */
#include "ui/look/SettableHelpInfoClient.h"

#include "ui/look/HelpEntries.h"

SettableHelpInfoClient::~SettableHelpInfoClient() = default;

void SettableHelpInfoClient::setHelpEntry (const juce::String& id)
{
    helpId = id;
    if (const auto* entry = HelpEntries::find (id))
    {
        helpTitle = entry->title;
        helpText = entry->text;
    }
}
