#pragma once

#include "core/CollectionInfo.h"

#include <juce_core/juce_core.h>

// What the results table asks of the main component that embeds it. All
// calls arrive on the message thread.
class ResultsHost
{
public:
    virtual ~ResultsHost() = default;

    // Parses the search box over the search manager's current query (which
    // may carry a new sort), searches and asks for the first block; does
    // nothing while the database is not ready.
    virtual void startSearch() = 0;

    // The application's "Delete from Orvanta" command on the selected sounds.
    virtual void deleteSelectedSounds() = 0;

    // Adds the selected sounds to the target collection (with its notice).
    virtual void addSelectionToTargetCollection() = 0;

    // Adds the selected sounds that are not in the target collection to
    // it and removes those that are.
    virtual void toggleSelectionInTargetCollection() = 0;

    // The collections selected in the collection tree, with their access levels.
    virtual juce::Array<CollectionInfo> getSelectedCollections() = 0;

    // Creates a collection under "myc" or "syc" (selected for renaming,
    // parent expanded, search filters updated) and returns its record.
    virtual CollectionInfo createCollection (const juce::String& name, const juce::String& parentId) = 0;

    // The table changed what the main component shows (a new sort).
    virtual void resultsLayoutChanged() {}
};
