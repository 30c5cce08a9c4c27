/*
 * Keeps the sharing state as properties of one value tree and converts it from and to JSON. The
 * access lists exist in two families, individual and team, and the member type passed by the
 * caller picks the family in getList and setList. Level changes go through setPermission, which
 * clears an id from the family's three lists before applyLevel enters it at the new level. Each
 * write passes undoManager along; while that is null, changes apply directly and cannot be undone.
 */
#include "core/ShareInfo.h"

#include "core/CollectionInfoFields.h"
#include "core/ValueTreeJson.h"

namespace F = CollectionInfoFields;

namespace
{
const juce::Identifier shareType { "share" };
const juce::Identifier ownerIdKey { "ownerId" };
const juce::Identifier overwriteKey { "overwrite" };

juce::var toVarArray (const juce::StringArray& texts)
{
    juce::Array<juce::var> values;
    for (const auto& text : texts)
        values.add (text);
    return values;
}

// The two tests overlap only at 4. A type above 4 counts as team only, a negative one as
// individual only.
bool usesIndividualLists (int memberType) { return memberType < 2 || memberType == 4; }
bool usesTeamLists (int memberType) { return memberType >= 2; }
} // namespace

ShareInfo::ShareInfo()
    : tree (shareType)
{
}

ShareInfo::ShareInfo (const juce::var& json)
    : tree (valueTreeFromJson (json, shareType))
{
    // Records that carry their id only under F::id get it copied to collectionId, since
    // getCollectionId and toJson read nothing else. With neither present the property becomes an
    // empty text.
    if (getCollectionId().isEmpty())
        tree.setProperty (F::collectionId, tree.getProperty (F::id).toString(), undoManager);

    // Members arrive as an object of id to name pairs. Any other shape, or none, leaves the tree's
    // member arrays as they are.
    const auto members = json.getProperty (F::members, {});
    if (auto* object = members.getDynamicObject())
        setMembers (object->getProperties());
}

juce::String ShareInfo::getCollectionId() const { return tree.getProperty (F::collectionId).toString(); }
void ShareInfo::setCollectionId (const juce::String& id) { tree.setProperty (F::collectionId, id, undoManager); }
juce::String ShareInfo::getOwnerId() const { return tree.getProperty (ownerIdKey).toString(); }
int ShareInfo::getTeamAccess() const { return (int) tree.getProperty (F::teamAccess, 0); }
void ShareInfo::setTeamAccess (int level) { tree.setProperty (F::teamAccess, level, undoManager); }
bool ShareInfo::isShared() const { return (bool) tree.getProperty (F::isShared, false); }
void ShareInfo::setOverwrite (bool overwrite) { tree.setProperty (overwriteKey, overwrite, undoManager); }

// For type 4 the lists are joined without removing duplicates: individual {a, b} and team {b} give
// {a, b, b}.
juce::StringArray ShareInfo::getList (const juce::Identifier& individual, const juce::Identifier& team, int memberType) const
{
    juce::StringArray ids;
    if (usesIndividualLists (memberType))
        ids.addArray (getStringArrayProperty (tree, individual));
    if (usesTeamLists (memberType))
        ids.addArray (getStringArrayProperty (tree, team));
    return ids;
}

// Type 4 writes the same ids to both families, so writing back a list read with type 4 would mix
// user and team ids.
void ShareInfo::setList (const juce::Identifier& individual, const juce::Identifier& team, const juce::StringArray& ids, int memberType)
{
    if (usesIndividualLists (memberType))
        tree.setProperty (individual, toVarArray (ids), undoManager);
    if (usesTeamLists (memberType))
        tree.setProperty (team, toVarArray (ids), undoManager);
}

juce::StringArray ShareInfo::getReaders (int memberType) const { return getList (F::readers, F::teamReaders, memberType); }
juce::StringArray ShareInfo::getWriters (int memberType) const { return getList (F::writers, F::teamWriters, memberType); }
juce::StringArray ShareInfo::getAdmins (int memberType) const { return getList (F::admins, F::teamAdmins, memberType); }
void ShareInfo::setReaders (const juce::StringArray& ids, int memberType) { setList (F::readers, F::teamReaders, ids, memberType); }
void ShareInfo::setWriters (const juce::StringArray& ids, int memberType) { setList (F::writers, F::teamWriters, ids, memberType); }
void ShareInfo::setAdmins (const juce::StringArray& ids, int memberType) { setList (F::admins, F::teamAdmins, ids, memberType); }

// Stores ids and names as two parallel arrays, replacing the earlier ones. Entry n of one belongs
// to entry n of the other, so both must be written together.
void ShareInfo::setMembers (const juce::NamedValueSet& namesById)
{
    juce::StringArray ids, names;
    for (const auto& member : namesById)
    {
        ids.add (member.name.toString());
        names.add (member.value.toString());
    }
    tree.setProperty (F::memberIds, toVarArray (ids), undoManager);
    tree.setProperty (F::memberNames, toVarArray (names), undoManager);
}

juce::NamedValueSet ShareInfo::getMemberNames() const
{
    const auto ids = getStringArrayProperty (tree, F::memberIds);
    const auto names = getStringArrayProperty (tree, F::memberNames);

    juce::NamedValueSet result;
    for (const auto& id : ids)
    {
        if (id.isEmpty())
            continue; // not representable as a name of the set

        // The first position is looked up, so a repeated id gets the name stored with its first
        // occurrence. An id beyond the end of the names gets an empty name.
        const auto position = ids.indexOf (id);
        result.set (id, names[position]);
    }
    return result;
}

void ShareInfo::setPermission (const juce::String& id, int level, int memberType)
{
    if (memberType == 4)
    {
        // Both families at once: each is edited on its own, so that a change
        // never copies user ids into the team lists or team ids into the
        // user lists.
        setPermission (id, level, 1);
        setPermission (id, level, 2);
        return;
    }

    // Clearing first makes the level exact: raising a reader from 1 to 2 takes the id out of the
    // readers before adding it to the writers. An unknown level therefore just removes the id.
    applyLevel (id, 0, memberType);
    applyLevel (id, level, memberType);
}

void ShareInfo::applyLevel (const juce::String& id, int level, int memberType)
{
    auto readers = getReaders (memberType);
    auto writers = getWriters (memberType);
    auto admins = getAdmins (memberType);

    switch (level)
    {
        // Only the lists are cleared here; ownerId keeps its value.
        case 0:
            readers.removeString (id);
            writers.removeString (id);
            admins.removeString (id);
            setReaders (readers, memberType);
            setWriters (writers, memberType);
            setAdmins (admins, memberType);
            break;
        case 1:
            if (! readers.contains (id))
                readers.add (id);
            setReaders (readers, memberType);
            break;
        case 2:
            if (! writers.contains (id))
                writers.add (id);
            setWriters (writers, memberType);
            break;
        case 3:
            if (! admins.contains (id))
                admins.add (id);
            setAdmins (admins, memberType);
            break;
        case 4:
            tree.setProperty (ownerIdKey, id, undoManager);
            break;
        default:
            break;
    }
}

// Reads with types 1 and 2, never 4, so that each family is written under its own keys. The
// members object has the id to name form that the JSON constructor takes.
juce::var ShareInfo::toJson (bool withMembers) const
{
    // The var takes a counted reference at once and keeps the object alive until it is returned.
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty (F::collectionId, getCollectionId());
    object->setProperty (overwriteKey, (bool) tree.getProperty (overwriteKey, false));
    object->setProperty (F::readers, toVarArray (getReaders (1)));
    object->setProperty (F::writers, toVarArray (getWriters (1)));
    object->setProperty (F::admins, toVarArray (getAdmins (1)));
    object->setProperty (ownerIdKey, getOwnerId());
    object->setProperty (F::teamReaders, toVarArray (getReaders (2)));
    object->setProperty (F::teamWriters, toVarArray (getWriters (2)));
    object->setProperty (F::teamAdmins, toVarArray (getAdmins (2)));
    object->setProperty (F::teamAccess, getTeamAccess());

    if (withMembers)
    {
        auto* members = new juce::DynamicObject();
        for (const auto& member : getMemberNames())
            members->setProperty (member.name, member.value.toString());
        object->setProperty (F::members, juce::var (members));
    }

    return result;
}
