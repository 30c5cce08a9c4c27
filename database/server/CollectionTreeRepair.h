#pragma once

#include "database/driver/Database.h"

#include <juce_core/juce_core.h>

// Repairs the stored collection tree of one collections collection in place:
// removes duplicate documents, hangs collections that no collection lists
// under the given root, and drops listed children that have no document,
// together with the sounds that are then in no collection.
class CollectionTreeRepair
{
public:
    // True when every phase completed; the first failing phase is logged and
    // ends the repair (earlier phases stay done).
    static bool adoptOrphanedCollections (driver::Database& database, const juce::String& collectionName, const juce::String& rootId);
};
