#pragma once

#include "search/VeskSearchListener.h"

#include <juce_core/juce_core.h>

// Turns searches into the usage event "Searched Sounds". Consecutive
// searches for the same phrase form one search session with its own id;
// once the results of a search have settled (25 results, or every enabled
// source exhausted) one event per search is logged through the framework's
// analytics singleton, which hands it to the service's analytics
// destination. A search with neither text nor a collection filter ends the
// session and sends nothing.
//
// The main component owns the tracker and adds it to the search manager's
// listeners; it and the export controller read the session id and phrase
// for their own events. Message thread only.
class SearchSessionTracker : public VeskSearchListener
{
public:
    SearchSessionTracker();
    ~SearchSessionTracker() override;

    void searchStarted (const SearchQuery& query) override;
    void resultsReceived (juce::Array<VeskSound> results, VeskSearchManager& manager) override;

    // Opens a session for the query: its text form, a fresh id, one search.
    void startNewSession (const SearchQuery& query);
    // Ends the session: no id, no phrase, no filter values.
    void clearSession();

    // 32 lowercase hexadecimal digits; empty while no session is open.
    const juce::String& getSearchId() const noexcept { return searchId; }
    const juce::String& getSearchPhrase() const noexcept { return searchPhrase; }
    int getNumSearchQueries() const noexcept { return numSearchQueries; }
    // Seconds since 1970 of the last event sent; 0 when cleared.
    juce::int64 getTimestamp() const noexcept { return timestamp; }

    static constexpr const char* eventName = "Searched Sounds";
    // The results over which the top values are counted, and the count at
    // which results have settled while sources still answer.
    static constexpr int topValueWindow = 25;

    // The most frequent text of a property over the first topValueWindow
    // sounds (a missing property counts as the empty text); of equally
    // frequent values the one met first; empty with no sounds.
    static juce::String topValueOf (const juce::Array<VeskSound>& sounds, const juce::Identifier& property);

private:
    void sendEvent (const juce::Array<VeskSound>& results);

    juce::String searchId;
    juce::String searchPhrase;
    int numSearchQueries = 1;
    juce::StringArray collectionFilterValues;
    juce::int64 timestamp = 0;
    bool eventPending = true; // nothing can be sent until a session exists

    JUCE_DECLARE_NON_COPYABLE (SearchSessionTracker)
};
