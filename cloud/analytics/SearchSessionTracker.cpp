/*
 * Searches are grouped into sessions and each settled search is reported as one analytics event.
 * searchStarted decides whether the query opens, continues or ends a session and arms
 * eventPending; resultsReceived waits for enough results, disarms the flag and calls sendEvent. A
 * non-empty searchId is what marks a session as open.
 */
#include "cloud/analytics/SearchSessionTracker.h"

#include "core/SoundFields.h"
#include "search/VeskSearchManager.h"

#include <juce_analytics/juce_analytics.h>

#include <map>

namespace
{
// Event parameters hold only text, so lists travel as JSON text, which the analytics destination
// parses back into arrays. An empty list gives "[]".
juce::String jsonArrayOf (const juce::StringArray& values)
{
    juce::Array<juce::var> items;
    for (const auto& v : values)
        items.add (v);
    return juce::JSON::toString (juce::var (items), false);
}
} // namespace

SearchSessionTracker::SearchSessionTracker() = default;
SearchSessionTracker::~SearchSessionTracker() = default;

void SearchSessionTracker::startNewSession (const SearchQuery& query)
{
    searchPhrase = searchQueryToText (query);
    searchId = juce::Uuid().toString();
    numSearchQueries = 1;
}

void SearchSessionTracker::clearSession()
{
    searchPhrase.clear();
    searchId.clear();
    numSearchQueries = 1;
    collectionFilterValues.clear();
    timestamp = 0;
}

// Searching "rain" twice gives one id with counts 1 and 2; a search with only a collection filter
// then makes it 3 and keeps the phrase "rain". Searching "wind" opens a new session with count 1.
void SearchSessionTracker::searchStarted (const SearchQuery& query)
{
    const auto collectionFilters = query.getCollectionFilters();
    const auto text = searchQueryToText (query);

    if (searchId.isNotEmpty())
    {
        if (text.isNotEmpty())
        {
            if (text != searchPhrase)
                startNewSession (query);
            else
                ++numSearchQueries;
        }
        else if (collectionFilters.empty())
        {
            clearSession();
            eventPending = false;
            return;
        }
        else
        {
            ++numSearchQueries;
        }
    }
    else if (text.isNotEmpty() || ! collectionFilters.empty())
    {
        startNewSession (query);
    }
    else
    {
        eventPending = false;
        return;
    }

    // Replaced on every search, also within a session, because startNewSession leaves the old
    // values in place.
    collectionFilterValues.clear();
    for (const auto& filter : collectionFilters)
        collectionFilterValues.addArray (filter.values);
    eventPending = true;
}

void SearchSessionTracker::resultsReceived (juce::Array<VeskSound> results, VeskSearchManager& manager)
{
    // Ten results with sources still answering wait for a later call, and eventPending stays set
    // for it; ten with all sources exhausted are reported, as are 25 or more at once.
    if (results.size() < topValueWindow && ! manager.areAllEnabledSourcesExhausted())
        return; // more results may come

    if (eventPending && searchId.isNotEmpty())
    {
        // Cleared before sending, so further results of the same search send no second event. The
        // reported count is therefore the size at this moment.
        eventPending = false;
        sendEvent (results);
    }
}

juce::String SearchSessionTracker::topValueOf (const juce::Array<VeskSound>& sounds, const juce::Identifier& property)
{
    std::map<juce::String, int> counts;
    // The map sorts by text, so first appearance is kept separately to settle ties: for A, B, B, A
    // both count 2 and the strict comparison below keeps A.
    juce::StringArray order; // first appearance
    const int n = juce::jmin (sounds.size(), topValueWindow);
    for (int i = 0; i < n; ++i)
    {
        const auto value = sounds.getReference (i).getProperty (property).toString();
        if (counts[value]++ == 0)
            order.add (value);
    }

    juce::String top;
    int best = 0;
    for (const auto& value : order)
        if (counts[value] > best)
        {
            best = counts[value];
            top = value;
        }
    return top;
}

void SearchSessionTracker::sendEvent (const juce::Array<VeskSound>& results)
{
    timestamp = juce::Time::currentTimeMillis() / 1000;
    const auto count = juce::String (results.size());

    juce::StringPairArray parameters;
    parameters.set ("topLibraryId", topValueOf (results, SoundFields::libraryId));
    parameters.set ("topLibrary", topValueOf (results, SoundFields::library));
    parameters.set ("topCategory", topValueOf (results, SoundFields::category));
    parameters.set ("topSubCategory", topValueOf (results, SoundFields::subcategory));
    parameters.set ("topSource", topValueOf (results, SoundFields::sourceId));
    parameters.set ("searchPhrase", searchPhrase);
    // The destination puts Value at the top level of the event and numSearchResults among its
    // Properties.
    parameters.set ("Value", count);
    parameters.set ("numSearchResults", count);
    parameters.set ("numSearchQueries", juce::String (numSearchQueries));
    parameters.set ("searchId", searchId);
    parameters.set ("searchTimestampEpochS", juce::String (timestamp));
    parameters.set ("SearchCollectionFilters", jsonArrayOf (collectionFilterValues));
    parameters.set ("SearchLibraryFilters", jsonArrayOf ({}));
    parameters.set ("SearchCategoryFilters", jsonArrayOf ({}));

    if (auto* analytics = juce::Analytics::getInstance())
        analytics->logEvent (eventName, parameters, 0);
}
