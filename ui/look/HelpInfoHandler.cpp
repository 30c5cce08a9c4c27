/*
 * Turns the application's mouse enter and exit events into one current help entry. Entering a
 * component looks up the nearest SettableHelpInfoClient, itself or an ancestor, and makes its
 * entry current. Leaving the current one records its id in lastExitedId and starts a timer;
 * entering another client stops it, otherwise timerCallback restores the default entry.
 */
#include "ui/look/HelpInfoHandler.h"

#include "ui/look/HelpEntries.h"
#include "ui/look/SettableHelpInfoClient.h"

namespace
{
SettableHelpInfoClient* findHelpClient (juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* client = dynamic_cast<SettableHelpInfoClient*> (c))
            return client;
    return nullptr;
}
} // namespace

HelpInfoHandler::HelpInfoHandler()
{
    if (const auto* entry = HelpEntries::find (HelpEntries::defaultEntryId))
    {
        currentTitle = entry->title;
        currentText = entry->text;
        currentId = entry->id;
    }
    else
    {
        currentId = HelpEntries::defaultEntryId;
    }

    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

HelpInfoHandler::~HelpInfoHandler()
{
    // The desktop keeps a plain pointer to its global listeners: a handler
    // that stayed registered would be called after its deletion.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    stopTimer();
}

void HelpInfoHandler::setCurrent (const juce::String& id, const juce::String& title, const juce::String& text)
{
    currentId = id;
    currentTitle = title;
    currentText = text;
    // Sent last and delivered asynchronously by JUCE: listeners read the getters later, so several
    // quick changes can arrive as one message with the newest entry.
    sendChangeMessage();
}

void HelpInfoHandler::mouseEnter (const juce::MouseEvent& e)
{
    auto* start = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    if (start == nullptr)
        start = e.eventComponent;

    auto* client = findHelpClient (start);
    if (client == nullptr)
        return;

    // Also stopped when the entered client's id is already current, so returning to a widget in
    // time keeps its entry without a new broadcast.
    stopTimer();

    if (client->helpId.isNotEmpty() && client->helpId != currentId)
        setCurrent (client->helpId, client->helpTitle, client->helpText);
}

void HelpInfoHandler::mouseExit (const juce::MouseEvent& e)
{
    auto* client = findHelpClient (e.eventComponent);
    if (client == nullptr)
        return;

    if (client->helpId == currentId || client->helpId.isEmpty())
    {
        lastExitedId = client->helpId;
        startTimer (returnToDefaultMs);
    }
}

void HelpInfoHandler::timerCallback()
{
    // JUCE timers repeat; stopping here makes this a one-shot.
    stopTimer();

    if (currentId != lastExitedId)
        return;

    if (const auto* entry = HelpEntries::find (HelpEntries::defaultEntryId))
        setCurrent (entry->id, entry->title, entry->text);
    else
        setCurrent (HelpEntries::defaultEntryId, {}, {});
}
