/*
 * Builds the parameter set of a usage event from the sound, the search session and the
 * destination, and passes events on to JUCE's analytics. The caller supplies the current time, so
 * the result depends only on the arguments.
 */
#include "app/loading/UsageEvents.h"

#include "cloud/analytics/SearchSessionTracker.h"

#include <juce_analytics/juce_analytics.h>

namespace UsageEvents
{
juce::StringPairArray soundParameters (VeskSound sound, const SearchSessionTracker& tracker, const juce::String& destination, juce::int64 nowSeconds)
{
    juce::StringPairArray p;
    // A cloud sound is identified by its id, any other by its file name; an event carries one of
    // the two keys, not both.
    if (sound.isCloud())
        p.set ("soundId", sound.getId());
    else
        p.set ("filename", sound.getPropertyAsString ("filename"));
    p.set ("library", sound.getPropertyAsString ("library"));
    p.set ("libraryId", sound.getPropertyAsString ("libraryId"));
    p.set ("category", sound.getPropertyAsString ("category"));
    p.set ("subCategory", sound.getPropertyAsString ("subcategory"));
    p.set ("soundSource", sound.getPropertyAsString ("sourceId"));
    if (tracker.getSearchId().isNotEmpty())
    {
        p.set ("searchId", tracker.getSearchId());
        p.set ("searchPhrase", tracker.getSearchPhrase());
        p.set ("numSearchQueries", juce::String (tracker.getNumSearchQueries()));
        // Both times must be in seconds. A last search at 940 and an action at 1000 give "60",
        // stored under both keys below.
        const auto seconds = juce::String (nowSeconds - tracker.getTimestamp());
        p.set ("timeBetweenSearchAndActionS", seconds);
        p.set ("Value", seconds);
    }
    if (destination.isNotEmpty())
        p.set ("destination", destination);
    return p;
}

void log (const juce::String& eventName, const juce::StringPairArray& parameters)
{
    if (auto* analytics = juce::Analytics::getInstance())
        analytics->logEvent (eventName, parameters, 0);
}
} // namespace UsageEvents
