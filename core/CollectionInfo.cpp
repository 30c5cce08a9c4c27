/*
 * Reads and writes a collection's properties on a shared value tree node and derives the node's
 * unique id from its place in the hierarchy. That id hashes the ids from the node up to the root,
 * so it needs a parent; addChild therefore attaches before it hashes. The child ids are also kept
 * as property lists, which updateChildIds rewrites from the actual nodes. Wrapping a node can
 * write to it, so a walk through the tree may fill in missing ids.
 */
#include "core/CollectionInfo.h"

#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"
#include "core/ValueTreeJson.h"

namespace F = CollectionInfoFields;

namespace
{
juce::var toVarArray (const juce::StringArray& texts)
{
    juce::Array<juce::var> values;
    for (const auto& text : texts)
        values.add (text);
    return values;
}

const juce::Identifier& readersKey (int memberType) { return memberType <= 1 ? F::readers : F::teamReaders; }
const juce::Identifier& writersKey (int memberType) { return memberType <= 1 ? F::writers : F::teamWriters; }
const juce::Identifier& adminsKey (int memberType) { return memberType <= 1 ? F::admins : F::teamAdmins; }
} // namespace

CollectionInfo::CollectionInfo()
    : tree (F::collections)
{
    // undoManager is still null in a constructor, so these writes make no undo step.
    setDefaults();
}

CollectionInfo::CollectionInfo (const juce::ValueTree& node)
    : tree (node)
{
    // getParent on a topmost node passes an invalid tree, which cannot take properties.
    if (tree.isValid())
        setUserLibId (tree.getProperty (F::id).toString());
}

CollectionInfo::CollectionInfo (const juce::var& json)
    : tree (valueTreeFromJson (json, F::collections))
{
    // Anything but an object of id to name is ignored.
    const auto members = json.getProperty (F::members, {});
    if (auto* object = members.getDynamicObject())
        setMembers (object->getProperties());
}

void CollectionInfo::set (const juce::Identifier& property, const juce::var& value) { tree.setProperty (property, value, undoManager); }

// Properties not listed here, such as the version, keep their value.
void CollectionInfo::setDefaults()
{
    for (const auto* property : { &F::id, &F::name, &F::description, &F::url, &F::imageUrl, &F::iconUrl, &F::source })
        set (*property, juce::String());

    set (F::access, (int) F::Owner);
    setUserLibId ({});
    set (F::clientId, juce::String());
    set (F::children, juce::Array<juce::var>());
    set (F::icon, CollectionIcons::collectionStack);
    set (F::iconColor, F::defaultIconColor);
    set (F::isHeading, false);
    set (F::readers, juce::Array<juce::var>());
    set (F::writers, juce::Array<juce::var>());
    set (F::admins, juce::Array<juce::var>());
    set (F::expanded, false);
    set (F::targeted, false);
    set (F::searched, true);
}

juce::String CollectionInfo::getId() const { return tree.getProperty (F::id).toString(); }
void CollectionInfo::setId (const juce::String& newId) { set (F::id, newId); }
juce::String CollectionInfo::getName() const { return tree.getProperty (F::name).toString(); }
void CollectionInfo::setName (const juce::String& newName) { set (F::name, newName); }
juce::String CollectionInfo::getDescription() const { return tree.getProperty (F::description).toString(); }
void CollectionInfo::setDescription (const juce::String& text) { set (F::description, text); }
juce::String CollectionInfo::getUrl() const { return tree.getProperty (F::url).toString(); }
void CollectionInfo::setUrl (const juce::String& newUrl) { set (F::url, newUrl); }
juce::String CollectionInfo::getImageUrl() const { return tree.getProperty (F::imageUrl).toString(); }
void CollectionInfo::setImageUrl (const juce::String& newUrl) { set (F::imageUrl, newUrl); }
juce::String CollectionInfo::getIconUrl() const { return tree.getProperty (F::iconUrl).toString(); }
void CollectionInfo::setIconUrl (const juce::String& newUrl) { set (F::iconUrl, newUrl); }
juce::String CollectionInfo::getSource() const { return tree.getProperty (F::source).toString(); }
void CollectionInfo::setSource (const juce::String& newSource) { set (F::source, newSource); }
// A node without the property reads as Owner.
int CollectionInfo::getAccess() const { return (int) tree.getProperty (F::access, (int) F::Owner); }
void CollectionInfo::setAccess (int level) { set (F::access, level); }
void CollectionInfo::setClientId (const juce::String& newClientId) { set (F::clientId, newClientId); }

void CollectionInfo::setUserLibId (const juce::String& newId)
{
    // Wrapping a node without an id must not blank what it holds.
    if (newId.isEmpty())
        return;

    set (F::userLibId, newId);
    set (F::id, newId);
    // The hashed path starts with the id, so that is stored first. Unforced, an existing unique id
    // stays even when the id has changed.
    updateUniqueId (false);
}

juce::int64 CollectionInfo::getUniqueId() const { return (juce::int64) tree.getProperty (F::uniqueId, (juce::int64) 0); }
void CollectionInfo::setUniqueId (juce::int64 newUniqueId) { set (F::uniqueId, newUniqueId); }

// Returns the id the node holds afterwards, rewritten or not. Zero means not computed yet: a
// parentless node has an empty path, which hashes to 0, and 0 never replaces an existing id.
juce::int64 CollectionInfo::updateUniqueId (bool force)
{
    const auto hash = (juce::int64) hashPath (getCollectionPath());
    const auto current = getUniqueId();

    if ((current == 0 || force) && hash != 0 && hash != current && tree.getParent().isValid())
    {
        set (F::uniqueId, hash);
        return hash;
    }

    return current;
}

bool CollectionInfo::isSearched() const { return (bool) tree.getProperty (F::searched, true); }
void CollectionInfo::setSearched (bool shouldBeSearched) { set (F::searched, shouldBeSearched); }
void CollectionInfo::setExpanded() { set (F::expanded, false); }

juce::int64 CollectionInfo::getVersion() const { return (juce::int64) tree.getProperty (F::version, (juce::int64) 0); }
void CollectionInfo::setVersion (juce::int64 newVersion) { set (F::version, newVersion); }
juce::String CollectionInfo::getIcon() const { return tree.getProperty (F::icon).toString(); }
void CollectionInfo::setIcon (const juce::String& newIcon) { set (F::icon, newIcon); }
juce::String CollectionInfo::getIconColor() const { return tree.getProperty (F::iconColor, F::defaultIconColor).toString(); }
void CollectionInfo::setIconColor (const juce::String& newColour) { set (F::iconColor, newColour); }
bool CollectionInfo::isHeading() const { return (bool) tree.getProperty (F::isHeading, false); }
void CollectionInfo::setIsHeading (bool heading) { set (F::isHeading, heading); }
int CollectionInfo::getSyncState() const { return (int) tree.getProperty (F::syncState, 0); }
void CollectionInfo::setSyncState (int state) { set (F::syncState, state); }
bool CollectionInfo::isShared() const { return (bool) tree.getProperty (F::isShared, false); }
void CollectionInfo::setShared (bool shared) { set (F::isShared, shared); }
int CollectionInfo::getTeamAccess() const { return (int) tree.getProperty (F::teamAccess, 0); }
void CollectionInfo::setTeamAccess (int level) { set (F::teamAccess, level); }
juce::String CollectionInfo::getUserId() const { return tree.getProperty (F::userId).toString(); }

void CollectionInfo::setUserId (const juce::String& newUserId)
{
    // The owner is bookkeeping of the sync, never a user's edit to undo.
    tree.setProperty (F::userId, newUserId, nullptr);
}

juce::String CollectionInfo::getWatchedPath() const { return tree.getProperty (F::watchedPath).toString(); }
bool CollectionInfo::hasWatchedPath() const { return tree.hasProperty (F::watchedPath); }

void CollectionInfo::setWatchedPath (const juce::String& path)
{
    // An empty path is stored, not removed, so hasWatchedPath stays true while the icon goes back
    // to the collection stack.
    set (F::watchedPath, path);
    set (F::icon, path.isNotEmpty() ? CollectionIcons::folderIcon : CollectionIcons::collectionStack);
}

// Reads the stored list, not the child nodes; setChildren changes that list alone.
juce::StringArray CollectionInfo::getChildIds() const { return getStringArrayProperty (tree, F::children); }
void CollectionInfo::setChildren (const juce::StringArray& childIds) { set (F::children, toVarArray (childIds)); }

juce::StringArray CollectionInfo::getReaders (int memberType) const { return getStringArrayProperty (tree, readersKey (memberType)); }
juce::StringArray CollectionInfo::getWriters (int memberType) const { return getStringArrayProperty (tree, writersKey (memberType)); }
juce::StringArray CollectionInfo::getAdmins (int memberType) const { return getStringArrayProperty (tree, adminsKey (memberType)); }
void CollectionInfo::setReaders (const juce::StringArray& ids, int memberType) { set (readersKey (memberType), toVarArray (ids)); }
void CollectionInfo::setWriters (const juce::StringArray& ids, int memberType) { set (writersKey (memberType), toVarArray (ids)); }
void CollectionInfo::setAdmins (const juce::StringArray& ids, int memberType) { set (adminsKey (memberType), toVarArray (ids)); }

void CollectionInfo::setMembers (const juce::NamedValueSet& membersById)
{
    // Parallel lists: { "u1": "n1", "u2": "n2" } becomes "u1", "u2" and "n1", "n2", so position i
    // in both belongs to one member.
    juce::StringArray ids, names;
    for (const auto& member : membersById)
    {
        ids.add (member.name.toString());
        names.add (member.value.toString());
    }
    set (F::memberIds, toVarArray (ids));
    set (F::memberNames, toVarArray (names));
}

// Tells a miss of findDescendantById, which returns a blank collection with an empty id.
bool CollectionInfo::isValid() const { return getId().isNotEmpty(); }
bool CollectionInfo::isSystemCollection() const { return getUserId() == F::system; }

CollectionInfo CollectionInfo::getParent() const { return CollectionInfo (tree.getParent()); }

void CollectionInfo::addChild (CollectionInfo child)
{
    tree.appendChild (child.tree, undoManager);
    // Forced, because the child may carry the unique id of an earlier place; before the append its
    // path would be empty.
    child.updateUniqueId (true);
    updateChildIds();
}

void CollectionInfo::updateChildIds()
{
    juce::StringArray ids;
    for (const auto& child : tree)
        ids.add (child.getProperty (F::id).toString());
    set (F::children, toVarArray (ids));
    updateChildUniqueIds();
}

void CollectionInfo::updateChildUniqueIds()
{
    // Hashed afresh from each child's path, not read from its uniqueId, and kept as decimal text
    // in node order.
    juce::StringArray hashes;
    for (const auto& child : tree)
        hashes.add (juce::String (hashPath (getCollectionPathOf (child))));
    set (F::childUniqueIds, toVarArray (hashes));
}

// Depth first, this node before its children. A match below comes back as a new handle without an
// undo manager, while a match on this node is a copy that keeps its own.
CollectionInfo CollectionInfo::findDescendantById (const juce::String& idToFind) const
{
    if (getId() == idToFind)
        return *this;

    for (const auto& childNode : tree)
    {
        CollectionInfo child (childNode);
        if (child.getId() == idToFind)
            return child;

        auto found = child.findDescendantById (idToFind);
        if (found.getId() == idToFind)
            return found;
    }

    return CollectionInfo();
}

juce::Array<CollectionInfo> CollectionInfo::getSelfAndDescendants() const
{
    juce::Array<CollectionInfo> result;
    // A collection that is not searched is left out, but the walk still goes below it, so a
    // searched child of it is in the result.
    if (isSearched())
        result.add (*this);

    for (const auto& childNode : tree)
        result.addArray (CollectionInfo (childNode).getSelfAndDescendants());

    return result;
}

// Listeners hear only of changed values, hence a new random one each time; the null undo manager
// keeps it out of the undo history.
void CollectionInfo::triggerListeners() { tree.setProperty (F::triggerListeners, juce::Uuid().toString(), nullptr); }

juce::String CollectionInfo::getCollectionPathOf (const juce::ValueTree& node)
{
    // Without a parent there is no path, not even the node's own id.
    if (! node.getParent().isValid())
        return {};

    juce::String path, lastId;
    for (auto current = node; current.isValid(); current = current.getParent())
    {
        lastId = current.getProperty (F::id).toString();
        if (lastId.isEmpty())
            break;
        path << lastId << "|";
    }

    // A path ends in the root id even if the walk did not reach it: "c" in "b" under a container
    // without an id gives "c|b|" plus the root id and "|". A node without an id of its own keeps
    // an empty path.
    if (path.isNotEmpty() && lastId != CollectionIds::mongoRootCollection)
        path << CollectionIds::mongoRootCollection << "|";

    return path;
}

// For "a|", h is 97, then 97 * 31 + 124 = 3131; an empty path gives 0. Stored unique ids rest on
// this formula, and unsigned arithmetic makes the wrap-around well defined.
int CollectionInfo::hashPath (const juce::String& path)
{
    // h = h * 31 + c over the code points, modulo 2^32, read as signed.
    juce::uint32 h = 0;
    for (auto p = path.getCharPointer(); ! p.isEmpty();)
        h = h * 31u + (juce::uint32) p.getAndAdvance();
    return (int) h;
}

juce::String CollectionInfo::getCollectionPath() const { return getCollectionPathOf (tree); }

// Needs no child node. On a parentless root collection the own path is empty, so "x" gives "x|"
// plus the root suffix, the text getCollectionPathOf builds for an attached child.
juce::int64 CollectionInfo::getUniqueIdForChild (const juce::String& childId) const
{
    auto path = childId + "|" + getCollectionPath();
    const auto rootSuffix = CollectionIds::mongoRootCollection + "|";
    if (childId.isNotEmpty() && ! path.endsWith (rootSuffix))
        path << rootSuffix;

    return (juce::int64) hashPath (path);
}

// LocalSound is sent only when the entry names neither a library nor a collection; an entry with
// libraryId "L1" gives action, soundId and libraryId. The first two are written even when empty.
juce::var createCollectionOperationJson (const juce::ValueTree& entry)
{
    auto* object = new juce::DynamicObject();
    // The var holds a reference from here on, so the object is freed with it.
    juce::var result (object);

    const auto libraryId = entry.getProperty (F::libraryId).toString();
    const auto collectionId = entry.getProperty (F::collectionId).toString();

    object->setProperty (F::action, entry.getProperty (F::action).toString());
    object->setProperty (F::soundId, entry.getProperty (F::soundId).toString());
    if (libraryId.isNotEmpty())
        object->setProperty (F::libraryId, libraryId);
    if (collectionId.isNotEmpty())
        object->setProperty (F::collectionId, collectionId);
    if (libraryId.isEmpty() && collectionId.isEmpty())
        object->setProperty (F::LocalSound, entry.getProperty (F::LocalSound));

    return result;
}
