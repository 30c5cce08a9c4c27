/*
 * Stores the sort exactly as given; the field name is not checked.
 */
#include "search/SearchSort.h"

SearchSort::SearchSort (const juce::String& f, bool a, const juce::String& i)
    : field (f)
    , ascending (a)
    , id (i)
{
}
