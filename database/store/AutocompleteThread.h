#pragma once

#include "database/driver/Pool.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Looks up the word suggestions of one typed prefix: the tokens of the
// sound documents ("searchableTokens") that begin with the prefix, sorted
// and distinct. The prefix is matched as literal text, and one run reads a
// bounded number of documents and keeps a bounded number of suggestions, so
// a short or odd prefix never turns into a scan of the whole store.
//
// The owner sets the request before each start and reads the suggestions
// after the change message that every run ends with (also after a database
// error, when the previous suggestions stay).
class AutocompleteThread : public juce::Thread, public juce::ChangeBroadcaster
{
public:
    using PoolSource = std::function<std::shared_ptr<driver::Pool>()>;

    explicit AutocompleteThread (PoolSource poolSource);
    ~AutocompleteThread() override;

    void setRequest (const juce::String& databaseName, const juce::String& prefix);
    const juce::StringArray& getSuggestions() const noexcept { return suggestions; }

    void run() override;

    // The prefix as a pattern that matches its literal text at the start of a token.
    static juce::String anchoredLiteralPattern (const juce::String& prefix);

    static constexpr int maxDocumentsRead = 2000;
    static constexpr int maxSuggestions = 100;

private:
    PoolSource getPool;
    juce::String databaseName, prefix;
    juce::StringArray suggestions;

    JUCE_DECLARE_NON_COPYABLE (AutocompleteThread)
};
