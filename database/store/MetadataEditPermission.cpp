/*
 * Goes through the sounds one by one and compares the collection ids in each one's userLib with
 * the given collections. The first match below the editing level logs a warning and ends the walk,
 * so a single refused sound refuses the whole selection.
 */
#include "database/store/MetadataEditPermission.h"

#include "core/SoundFields.h"
#include "core/VeskLogger.h"

bool MetadataEditPermission::hasPermission (std::vector<VeskSound*> sounds, juce::Array<CollectionInfo> collections)
{
    for (auto* sound : sounds)
    {
        // A null entry is passed over; an empty selection is therefore allowed.
        if (sound == nullptr)
            continue;

        const auto userLib = sound->getProperty (SoundFields::userLib);
        const auto* entries = userLib.getArray();
        // A userLib that is not an array names no collection and cannot cause a refusal.
        if (entries == nullptr)
            continue;

        for (auto& entry : *entries)
            for (auto& collection : collections)
            {
                if (entry.toString() != collection.getId())
                    continue;

                const auto access = collection.getAccess();
                if (access < lowestEditingAccess)
                {
                    VeskLogger::getInstance().logWarning ("MetaDataComponent::hasPermission:",
                                                          "Warning! Access Denied! Attempting to edit Metadata for soundId: " + sound->getId()
                                                              + " collectionId: " + collection.getId() + " collectionAccess: " + juce::String (access));
                    return false;
                }
            }
    }
    return true;
}
