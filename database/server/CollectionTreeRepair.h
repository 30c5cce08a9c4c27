#pragma once

#include "database/driver/Database.h"

#include <juce_core/juce_core.h>

// Repairs the stored collection tree of one collections collection in place:
// removes duplicate documents, hangs collections that cannot be reached from
// the root (those no collection lists, and detached rings of collections that
// list only one another) under the given root, and drops listed children that
// have no document, together with the sounds of soundOwner that this loses
// their last collection.
//
// A document counts as the collection of its "userLibId" text, or of its "id"
// text when "userLibId" is not text: a damaged field never makes a collection
// missing. soundOwner is the user whose sounds may be deleted (the signed-in
// user); when it is empty no sound is deleted.
class CollectionTreeRepair
{
public:
    // True when every phase completed; the first failing phase is logged and
    // ends the repair (earlier phases stay done).
    static bool adoptOrphanedCollections (driver::Database& database, const juce::String& collectionName, const juce::String& rootId,
                                          const juce::String& soundOwner);
};
