#pragma once

#include "core/VeskSound.h"
#include "search/SearchQuery.h"

#include <juce_core/juce_core.h>

class VeskSearchManager;

// Follows the searches of a VeskSearchManager: told when a search starts,
// and handed the whole merged result list each time a block arrives.
// Called on the message thread.
class VeskSearchListener
{
public:
    virtual ~VeskSearchListener() = default;

    virtual void searchStarted (const SearchQuery& query) { juce::ignoreUnused (query); }

    virtual void resultsReceived (juce::Array<VeskSound> results, VeskSearchManager& manager) { juce::ignoreUnused (results, manager); }
};
