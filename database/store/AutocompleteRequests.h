#pragma once

#include "database/store/AutocompleteThread.h"

#include <juce_events/juce_events.h>

class VeskDatabase;

// When the autocomplete lookup may run: one lookup at a time; the newest
// prefix that arrives during a run waits and is started by the pump (the
// main component's 60 ms timer); an empty prefix clears the suggestions at
// once and drops the result of the lookup that is running. Accepted
// suggestions are kept here and announced through the database object's
// autocompleteResultsChanged broadcaster.
//
// Threads: the message thread; only the lookup runs on its thread.
class AutocompleteRequests : private juce::ChangeListener
{
public:
    explicit AutocompleteRequests (VeskDatabase& owner);
    ~AutocompleteRequests() override;

    void requestAutocomplete (const juce::String& prefix);
    void runPendingAutocomplete();
    juce::StringArray getAutocompleteResults() const { return autocompleteResults; }
    void clearAutocompleteResults() { autocompleteResults.clear(); }

    bool isBusy() const noexcept { return autocompleteBusy; }
    bool hasPending() const noexcept { return hasPendingAutocomplete; }
    // Asks a running lookup to end (shutdown); the destructor stops the thread.
    void signalStop() { thread.signalThreadShouldExit(); }
    AutocompleteThread& getThread() noexcept { return thread; }

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    VeskDatabase& database;
    AutocompleteThread thread;
    bool autocompleteBusy = false, autocompleteStale = false, hasPendingAutocomplete = false;
    juce::String pendingAutocompletePrefix;
    juce::StringArray autocompleteResults;

    JUCE_DECLARE_NON_COPYABLE (AutocompleteRequests)
};
