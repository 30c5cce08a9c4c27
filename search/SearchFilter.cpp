/*
 * Gives each filter built here a fresh random id, so two filters with equal contents still differ
 * by id.
 */
#include "search/SearchFilter.h"

#include "search/SearchTerm.h"

SearchFilter::SearchFilter()
    : id (SearchTerm::makeId())
{
}

SearchFilter::SearchFilter (Kind k, const juce::String& f, const juce::StringArray& v, const juce::String& s, const juce::String& l)
    : kind (k)
    , field (f)
    , values (v)
    , sourceId (s)
    , label (l)
    , id (SearchTerm::makeId())
{
}
