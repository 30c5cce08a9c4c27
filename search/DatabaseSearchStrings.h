#pragma once

#include "search/RegexSearchClause.h"
#include "search/SearchQuery.h"

#include <vector>

// The strings that the sound store places into its database filter for the
// sub-queries of SearchQuery::splitForDatabase.

// The "$search" text of the text-search sub-query. With several groups the
// required and excluded words are quoted phrases (excluded ones with a
// leading "-"); a single group writes its alternatives bare, so that any of
// them may match.
juce::String buildTextSearchString (const SearchQuery& subQuery);

// Case-insensitive patterns for the regular-expression sub-query. With
// look-ahead: exactly one pattern for the whole sub-query. Without: one
// pattern per group, in which an excluded group is a negative look-ahead;
// those match (nearly) every value, so the store should use
// buildRegexSearchClauses when it searches without look-ahead.
juce::StringArray buildRegexSearchPatterns (const SearchQuery& subQuery, bool wordBoundaries, bool lookAhead);

// The conditions that must all hold on one searched field. With look-ahead:
// the single pattern of buildRegexSearchPatterns. Without: one clause per
// group; an excluded group gives the pattern of its words and is negated.
std::vector<RegexSearchClause> buildRegexSearchClauses (const SearchQuery& subQuery, bool wordBoundaries, bool lookAhead);

// The patterns of the exclusion sub-query, one per word or phrase, each
// matching it as a whole word (at word boundaries or the ends of the value);
// the store leaves out the sounds whose field matches any of them ("$nin").
juce::StringArray buildExclusionPatterns (const SearchQuery& subQuery);

// A text with every regular-expression metacharacter preceded by "\".
juce::String escapeRegexText (const juce::String& text);
