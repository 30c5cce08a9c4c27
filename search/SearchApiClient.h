#pragma once

#include "core/VeskSound.h"
#include "search/SearchQuery.h"

#include <juce_core/juce_core.h>

#include <functional>

// What the search sources need of the cloud service's API client: the
// catalogue search of one library, the refresh of cloud-backed sounds and
// taking a job off the client's pool. The API client implements it; tests
// use a fake.
//
// Jobs are owned by the client's pool. A returned job stays valid until its
// reply has been delivered or it has been removed with removeJob. Replies
// arrive on the message thread.
class SearchApiClient
{
public:
    // status: the client's response status (0 success); the token is the
    // service's continuation token, empty on the last page and on failure.
    using SearchReply = std::function<void (int status, juce::Array<VeskSound> sounds, juce::String continuationToken)>;
    using UpdateReply = std::function<void (juce::Array<VeskSound> sounds)>;

    virtual ~SearchApiClient() = default;

    // Posts a search of the library at `url`. Without a request body it
    // replies at once with status 7 and returns nullptr.
    virtual juce::ThreadPoolJob* search (const juce::String& sourceId, const juce::String& url, const SearchQuery& query, int count, SearchReply reply,
                                         const juce::String& continuationToken) = 0;

    // Asks the service for the current records of the given cloud sounds.
    virtual juce::ThreadPoolJob* updateSounds (const juce::Array<VeskSound>& sounds, UpdateReply reply) = 0;

    // Takes a queued or running job off the pool without interrupting it
    // and without waiting; its reply is not delivered.
    virtual void removeJob (juce::ThreadPoolJob* job) = 0;
};
