#pragma once

#include "search/SearchQuery.h"

// The query language of the search box: words separated by blanks must all
// match; a leading "-" excludes a word; "(a, b)" matches any of its
// alternatives and "-(a, b)" excludes them all; a word in double or single
// quotes must match exactly; "dog*" matches at the start of a word and
// "*dog" at its end.

// Replaces the groups of a copy of the base query by those parsed from the
// text; the base query's filters and sort are kept.
SearchQuery parseSearchText (SearchQuery baseQuery, const juce::String& text);

// The match type of a word, with its operator characters stripped from it.
SearchTerm::MatchType getTermMatchType (juce::String& word);

// The search text made safe to parse: invalid UTF-8 dropped, control
// characters turned into blanks, cut at maxSearchTextLength characters.
juce::String sanitiseSearchText (const juce::String& text);

// Longer texts are cut: every group becomes a part of a regular expression
// and the server refuses expressions beyond 32 KB.
constexpr int maxSearchTextLength = 1000;
