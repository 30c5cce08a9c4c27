#pragma once

#include "core/VeskSound.h"
#include "search/SearchQuery.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

// One place that answers a search a block at a time: the local library or
// one cloud library. The search manager owns its sources, gives each its own
// narrowed copy of the query and asks them for blocks on the message thread.
class VeskSearchSource
{
public:
    // status 0 is success; other values are the API client's response
    // statuses (2: no API client).
    using BlockCallback = std::function<void (int status, juce::Array<VeskSound> block)>;

    VeskSearchSource() = default;
    virtual ~VeskSearchSource();

    // Asks for up to `count` more results. The base class drops the
    // callback without calling it.
    virtual void getNextBlock (int count, BlockCallback callback);

    // Stops whatever the source is doing for the current search.
    virtual void cancelSearch();

    // Starts a new generation: replies to requests made before this call
    // are ignored when they arrive later. The manager calls it for every
    // new search, before cancelSearch.
    void beginNewGeneration() noexcept { ++generation; }
    uint64_t getGeneration() const noexcept { return generation; }

    SearchQuery query;
    bool enabled = false;
    juce::String sourceId;
    bool exhausted = false;

private:
    uint64_t generation = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VeskSearchSource)
    JUCE_DECLARE_NON_COPYABLE (VeskSearchSource)
};
