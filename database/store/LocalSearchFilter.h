#pragma once

#include "database/driver/Document.h"
#include "search/SearchQuery.h"

#include <juce_core/juce_core.h>

// The database filter with which the local library answers a search:
//
//   {"$and": [ ownership, the collection and transaction filters,
//              the text search, the exclusions, the pattern clauses ]}
//
// Exact words are answered by the text index over "searchable" ("$text"),
// everything else by case-insensitive regular expressions over each searched
// field. The user's text only ever reaches the document as string values
// and escaped patterns, never as keys or operators.
class LocalSearchFilter
{
public:
    struct Settings
    {
        juce::String userId; // the signed-in user; "system" sounds are always included
        bool wordBoundaries = false; // "useRegexWordBoundaries"
        bool lookAhead = true; // "useRegexLookAhead"
    };

    // The settings from the options store, for the given user.
    static Settings settingsFromOptions (const juce::String& userId);

    // Builds the filter. The query is a copy: splitting widens its groups
    // with the thesaurus when "ThesaurusEnabled" is on.
    static driver::Document build (SearchQuery query, const Settings& settings);

    // The fields searched: "searchable", or those named by the query's
    // filters of kind searchFields.
    static juce::StringArray getSearchFields (const SearchQuery& query);
};
