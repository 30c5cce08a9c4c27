/*
 * Builds search terms, each constructor drawing a random id.
 */
#include "search/SearchTerm.h"

SearchTerm::SearchTerm()
    : id (makeId())
{
}

SearchTerm::SearchTerm (const juce::String& t, Flag f, MatchType m)
    : text (t)
    , flag (f)
    , matchType (m)
    , id (makeId())
{
}

SearchTerm SearchTerm::withoutAlternatives() const
{
    // The fresh id drawn here is overwritten below, so the copy shares its group's id.
    SearchTerm copy;
    copy.text = text;
    copy.flag = flag;
    copy.matchType = matchType;
    copy.id = id;
    return copy;
}

juce::String SearchTerm::makeId() { return juce::Uuid().toString(); }
