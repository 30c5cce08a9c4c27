#pragma once

#include "search/SearchFilter.h"
#include "search/SearchSort.h"
#include "search/SearchTerm.h"

#include <array>
#include <vector>

// The parsed form of one search: the term groups typed into the search box
// (combined with AND), the filters and the sort. A plain value, copied at
// every hand-over; each search source narrows its own copy.
class SearchQuery
{
public:
    // The three sub-queries of splitForDatabase.
    enum SubQuery : int
    {
        textSearch = 0, // exact words, answered by the text index
        regexSearch = 1, // everything else, answered by regular expressions
        exclusion = 2 // exact words that must not occur, answered by "$nin"
    };

    SearchQuery() = default;

    // Drops every filter whose source is neither sourceId nor
    // "allSources" and returns a copy of the result.
    SearchQuery forSource (const juce::String& sourceId);

    void removeFiltersOfKind (SearchFilter::Kind kind);

    // Removes the first alternative whose text is `text` from the first
    // group with the id `groupId` that holds one. When it was the group's
    // first alternative and others remain, the group takes the text and
    // match type of its new first alternative.
    void removeAlternative (const juce::String& groupId, const juce::String& text);

    std::vector<SearchFilter> getCollectionFilters() const;

    // The filters as one line each, for the search log.
    juce::String filtersToString() const;

    // Splits the groups by how the database answers them (see SubQuery),
    // after widening them in place with the thesaurus when
    // "ThesaurusEnabled" is on. The sub-queries hold groups only.
    std::array<SearchQuery, 3> splitForDatabase (const juce::StringArray& fields);

    std::vector<SearchTerm> groups;
    std::vector<SearchFilter> filters;
    SearchSort sort;
};

// The search-box form of the query's groups (filters and sort are not
// written). parseSearchText gives the same groups back.
juce::String searchQueryToText (const SearchQuery& query);
