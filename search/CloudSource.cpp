#include "search/CloudSource.h"

#include <memory>

CloudSource::CloudSource (SearchApiClient* client, const juce::String& libraryUrl)
    : apiClient (client)
    , url (libraryUrl)
{
}

CloudSource::~CloudSource()
{
    if (apiClient != nullptr && requestJob != nullptr)
    {
        requestJob->signalJobShouldExit();
        apiClient->removeJob (requestJob);
    }
}

void CloudSource::getNextBlock (int count, BlockCallback callback)
{
    if (requestJob != nullptr && ! requestJob->shouldExit())
        return; // the previous page is still on its way

    if (apiClient == nullptr)
    {
        callback (2, {});
        return;
    }

    const auto gen = getGeneration();
    juce::WeakReference<CloudSource> self (this);
    auto repliedAtOnce = std::make_shared<bool> (false);

    auto* job = apiClient->search (
        sourceId, url, query, count,
        [self, gen, callback, repliedAtOnce] (int status, juce::Array<VeskSound> sounds, juce::String token)
        {
        if (self == nullptr || self->getGeneration() != gen)
            return; // a reply of a search that was cancelled or replaced

        // A reply given before search() returned must not be taken for
        // the job that is then stored.
        *repliedAtOnce = true;

        self->continuationToken = token;
        self->requestJob = nullptr;
        if (token.isEmpty())
            self->exhausted = true;
        callback (status, std::move (sounds));
        },
        continuationToken);

    requestJob = *repliedAtOnce ? nullptr : job;
}

void CloudSource::cancelSearch()
{
    if (apiClient != nullptr)
    {
        if (requestJob != nullptr)
        {
            requestJob->signalJobShouldExit();
            apiClient->removeJob (requestJob);
        }
    }
    requestJob = nullptr;
    continuationToken.clear();
}
