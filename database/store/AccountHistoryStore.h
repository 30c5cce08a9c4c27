#pragma once

#include <juce_core/juce_core.h>

#include <string>

class VeskDatabase;

// The per-database memory of the account: who last signed in with the
// database ("lastLogin") and the last texts searched in it
// ("searchHistory"), both {key, value} documents in "misc". The search
// history is also kept in memory, newest first, at most five entries after
// an add; the stored value joins the entries with "|".
//
// Threads: the message thread, with the object's own client.
class AccountHistoryStore
{
public:
    explicit AccountHistoryStore (VeskDatabase& owner);

    void setLastLogin (const juce::String& email);

    void addToSearchHistory (const juce::String& text);
    void saveSearchHistory();
    void loadSearchHistory();
    void clearSearchHistory();
    juce::StringArray getSearchHistory() const { return searchHistory; }

    static constexpr int searchHistoryLength = 5;

private:
    // Replaces the {key, value} document of key in "misc" (upsert); driver errors as generic failures.
    void replaceMiscValue (const juce::String& prefix, const std::string& key, const juce::String& value);

    VeskDatabase& database;
    juce::StringArray searchHistory;

    JUCE_DECLARE_NON_COPYABLE (AccountHistoryStore)
};
