#pragma once

#include "search/SearchApiClient.h"
#include "search/VeskSearchSource.h"

// The search source of one cloud library: each block is one search request
// to the service; the service's continuation token leads to the next page.
class CloudSource : public VeskSearchSource
{
public:
    // The client is not owned and may be null; url is the library's search URL.
    CloudSource (SearchApiClient* apiClient, const juce::String& url);
    ~CloudSource() override;

    void getNextBlock (int count, BlockCallback callback) override;
    void cancelSearch() override;

    const juce::String& getUrl() const noexcept { return url; }
    const juce::String& getContinuationToken() const noexcept { return continuationToken; }

private:
    juce::ThreadPoolJob* requestJob = nullptr;
    SearchApiClient* apiClient = nullptr;
    juce::String url;
    juce::String continuationToken;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CloudSource)
};
