/*
 * Serialises lookups with flags instead of locks. A request either starts the thread or, while one
 * is running, is parked; the thread's change message ends the busy state, and the next
 * runPendingAutocomplete call starts the parked prefix.
 */
#include "database/store/AutocompleteRequests.h"

#include "database/store/VeskDatabase.h"

AutocompleteRequests::AutocompleteRequests (VeskDatabase& owner)
    : database (owner)
    , thread ([&owner] { return owner.getClientPool(); })
{
    thread.addChangeListener (this);
}

AutocompleteRequests::~AutocompleteRequests()
{
    // Unregistered before the stop, so the message of a last run finds no listener here.
    thread.removeChangeListener (this);
    thread.stopThread (4000);
}

void AutocompleteRequests::requestAutocomplete (const juce::String& prefix)
{
    if (! database.isAutocompleteEnabled())
        return;

    if (prefix.isEmpty())
    {
        autocompleteResults.clear();
        autocompleteStale = true;
        database.getAutocompleteResultsChanged().sendChangeMessage();
        return;
    }

    autocompleteStale = false;
    if (autocompleteBusy)
    {
        // Only one prefix is parked: "ki" and then "kic" during a run leave just "kic".
        hasPendingAutocomplete = true;
        pendingAutocompletePrefix = prefix;
        return;
    }

    autocompleteBusy = true;
    // The previous run has ended (its change message was handled), so the thread is free.
    thread.waitForThreadToExit (1000);
    thread.setRequest (database.getDatabaseName(), prefix);
    thread.startThread();
}

void AutocompleteRequests::runPendingAutocomplete()
{
    if (hasPendingAutocomplete && ! autocompleteBusy)
    {
        hasPendingAutocomplete = false;
        requestAutocomplete (pendingAutocompletePrefix);
    }
}

void AutocompleteRequests::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &thread)
        return;

    // Cleared before the stale check; otherwise a dropped result would leave the object busy and
    // block later lookups.
    autocompleteBusy = false;
    if (autocompleteStale)
        return;

    autocompleteResults = thread.getSuggestions();
    database.getAutocompleteResultsChanged().sendChangeMessage();
}
