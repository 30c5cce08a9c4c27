#pragma once

#include "core/CollectionInfo.h"
#include "core/ShareInfo.h"
#include "core/VeskSound.h"

#include <juce_data_structures/juce_data_structures.h>

// The records the collection sync builds for the service from the store's
// records: a collection's share record, and one member record per sound of
// an upload batch (the "Members" of the members request).
namespace SyncRecords
{
// The share record of a collection node: its id, "overwrite" false, the
// six member lists and "teamAccess"; never an owner or member names.
ShareInfo makeShareInfo (const CollectionInfo& collection);

// The member record ("history" tree) of one sound of an upload to the
// collection: "action" "edit" while the sound still belongs to the
// collection ("userLib" holds its id), otherwise "rem"; "soundId"; for a
// cloud sound its "libraryId" and "collectionId", for any other sound its
// "LocalSound" object.
juce::ValueTree makeMemberRecord (const CollectionInfo& collection, VeskSound sound);

// Sets the member record's "LocalSound": the sound's id and file metadata
// under the service's keys; a field the sound lacks is null.
void makeLocalSoundObject (juce::ValueTree& memberRecord, const VeskSound& sound);
} // namespace SyncRecords
