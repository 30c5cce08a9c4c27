#pragma once

#include "core/CollectionInfo.h"
#include "core/VeskSound.h"

#include <vector>

// Whether the signed-in user may change the metadata of sounds, given the
// access levels of the collections that hold them: a sound in any listed
// collection below editor access (0 none, 1 viewer) is refused; a sound in
// no listed collection, or in collections without an access level (owner),
// is allowed. The metadata panel and the results table ask before an edit.
//
// Threads: any; it touches no database.
class MetadataEditPermission
{
public:
    // The sounds selected; collections: every collection of the tree, descendants included.
    static bool hasPermission (std::vector<VeskSound*> sounds, juce::Array<CollectionInfo> collections);

    static constexpr int lowestEditingAccess = 2; // editor
};
