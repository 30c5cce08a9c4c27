#pragma once

#include <juce_core/juce_core.h>

// A restriction added to a search by the collection tree, the import view
// or the filter tags. `sourceId` names the one search source that applies
// it, or "allSources".
struct SearchFilter
{
    // What a filter restricts. The numbers are those the search log shows.
    enum class Kind : int
    {
        searchFields = 0, // `values` name the fields searched instead of "searchable"
        transaction = 1, // only sounds whose "maintenanceTransaction" is the first value
        collections = 2 // only sounds whose "userLib" holds one of `values`
    };

    // The values as code outside the search area still names them.
    static constexpr Kind searchFields = Kind::searchFields;
    static constexpr Kind transaction = Kind::transaction;
    static constexpr Kind collections = Kind::collections;

    SearchFilter();
    SearchFilter (Kind kind, const juce::String& field, const juce::StringArray& values, const juce::String& sourceId, const juce::String& label);

    Kind kind = Kind::searchFields;
    juce::String field;
    juce::StringArray values;
    juce::String sourceId;
    juce::String label;
    juce::String id;
};
