/*
 * Translates collections and sounds from the store into the records sent to the service. A share
 * record is copied from a collection node list by list. A member record first settles whether the
 * sound is being added or removed, then identifies it: by ids alone for a cloud sound, by an
 * embedded metadata object for any other. The functions keep no state and leave their sources
 * unchanged.
 */
#include "collections/sync/SyncRecords.h"

#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"

namespace F = CollectionInfoFields;
namespace S = SoundFields;

namespace SyncRecords
{
ShareInfo makeShareInfo (const CollectionInfo& collection)
{
    ShareInfo share;
    share.setCollectionId (collection.getId());
    share.setOverwrite (false);
    // Type 1 selects the individual lists, type 2 the team lists; each is read and written under
    // the same type.
    share.setReaders (collection.getReaders (1), 1);
    share.setWriters (collection.getWriters (1), 1);
    share.setAdmins (collection.getAdmins (1), 1);
    share.setReaders (collection.getReaders (2), 2);
    share.setWriters (collection.getWriters (2), 2);
    share.setAdmins (collection.getAdmins (2), 2);
    share.setTeamAccess (collection.getTeamAccess());
    return share;
}

namespace
{
// With "userLib" missing or not an array the answer is false, so the sound is recorded as removed.
// For example, "userLib" holding a and b gives "edit" for collection b; once b is taken out, the
// same sound gives "rem".
bool belongsTo (const VeskSound& sound, const juce::String& collectionId)
{
    if (const auto* userLib = sound.getProperty (S::userLib).getArray())
        for (const auto& value : *userLib)
            if (value.toString() == collectionId)
                return true;
    return false;
}

// A sound property as the record holds it; null when absent.
juce::var valueOrNull (const VeskSound& sound, const juce::Identifier& field)
{
    // A void var is written as null in JSON, so an absent field keeps its key in the object.
    const auto value = sound.getProperty (field);
    return value.isVoid() || value.isUndefined() ? juce::var() : value;
}
} // namespace

juce::ValueTree makeMemberRecord (const CollectionInfo& collection, VeskSound sound)
{
    juce::ValueTree member (F::history);
    member.setProperty (F::action, belongsTo (sound, collection.getId()) ? F::edit : F::rem, nullptr);
    member.setProperty (F::soundId, sound.getId(), nullptr);

    if (sound.isCloud())
    {
        member.setProperty (F::libraryId, sound.getProperty (S::libraryId).toString(), nullptr);
        member.setProperty (F::collectionId, sound.getProperty (S::collectionId).toString(), nullptr);
    }
    else
    {
        makeLocalSoundObject (member, sound);
    }
    return member;
}

void makeLocalSoundObject (juce::ValueTree& memberRecord, const VeskSound& sound)
{
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the new object, which is therefore never deleted by hand;
    // the raw pointer serves only to fill it.
    juce::var local (object);

    object->setProperty ("id", sound.getId());

    // Pairs each service key with the sound property that feeds it. The two names can differ, as
    // "localPath" is read from filePath, so a key must not be renamed to match its property.
    static const std::pair<const char*, const juce::Identifier*> fields[] = {
        { "collectionId", &S::collectionId },
        { "localPath", &S::filePath },
        { "libraryId", &S::libraryId },
        { "Library", &S::library },
        { "Filename", &S::filename },
        { "Description", &S::description },
        { "Category", &S::category },
        { "SubCategory", &S::subcategory },
        { "Microphone", &S::microphone },
        { "Publisher", &S::publisher },
        { "Artist", &S::artist },
        { "Notes", &S::notes },
        { "Key", &S::key },
        { "ReleaseYear", &S::releaseDate },
        { "DurationSeconds", &S::durationSeconds },
        { "ChannelNumber", &S::channelNumber },
        { "SampleRate", &S::sampleRate },
        { "BitDepth", &S::bitDepth },
    };
    // Every key in the table is set, so the object has the same 19 entries for any sound: the id
    // and these 18.
    for (const auto& [key, field] : fields)
        object->setProperty (key, valueOrNull (sound, *field));

    memberRecord.setProperty (F::LocalSound, local, nullptr);
}
} // namespace SyncRecords
