/*
 * Keeps the tree of collections in two MongoDB stores, one for system and one for user
 * collections, and translates between their documents and CollectionInfo records. The tree is
 * stored flat: each document lists its children in two parallel arrays, by id and by decimal
 * unique id, and methods that move, copy or delete must change both together. Work on the main
 * client goes through withCurrentDatabase, usually inside a failure attempt that turns an
 * exception into a logged false; methods ending in WithClient take a client from their caller.
 * Successful changes are announced to listeners by some of the methods, unless the updater is
 * running.
 */
#include "database/store/CollectionStore.h"

#include "core/CollectionInfoFields.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/driver/BulkWrite.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverErrorCategory.h"
#include "database/driver/DriverException.h"
#include "database/driver/PoolEntry.h"
#include "database/store/DatabaseThreadJob.h"
#include "database/store/VeskDatabase.h"

#include <deque>

namespace F = CollectionInfoFields;

namespace
{
std::string toStd (const juce::String& s) { return s.toStdString(); }
juce::String fromStd (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }
// Unique ids are stored as decimal text, not as numbers: 42 becomes "42". Filters and array
// updates have to use the same form, because MongoDB does not match a number with a string.
std::string decimal (juce::int64 value) { return std::to_string ((long long) value); }

// These two values choose which member lists the reader, writer and admin accessors work on. The
// first goes with the keys readers, writers and admins, the second with teamReaders, teamWriters
// and teamAdmins.
constexpr int individualMembers = 1;
constexpr int teamMembers = 2;

FailureSite logOnly (const juce::String& prefix, const juce::String& message)
{
    return { prefix, DriverErrorReaction::logOnly, DriverErrorLine::messageCodeAndText, message };
}

void appendStrings (driver::DocumentBuilder& b, std::string_view key, const juce::StringArray& values)
{
    b.openArray (key);
    for (auto& v : values)
        b.push (toStd (v));
    b.close();
}

// Builds { "$in": [values] }. As a field's value in a filter it matches documents holding one of
// the values; under $pull it removes each array element that equals one of them.
driver::Document stringsIn (const juce::StringArray& values)
{
    driver::DocumentBuilder b;
    appendStrings (b, "$in", values);
    return b.build();
}

// The child node's stored uniqueId, read without touching the node.
juce::int64 uniqueIdOfNode (const juce::ValueTree& node) { return (juce::int64) node.getProperty (F::uniqueId, (juce::int64) 0); }

// A missing key and a value of another type both give nullopt, so a document with an unexpected
// field can be read without an exception.
std::optional<std::string> stringOf (const driver::Document& d, std::string_view key)
{
    const auto e = d[key];
    if (e.isValid() && e.isString())
        return e.getString();
    return std::nullopt;
}
} // namespace

CollectionStore::CollectionStore (VeskDatabase& owner)
    : database (owner)
{
}

CollectionStore::~CollectionStore() = default;

// Callers pass whether the collection, or the parent it goes under, is a system collection. The
// answer decides which store is searched, so a wrong flag makes an update match nothing instead of
// failing.
std::string CollectionStore::storeNameFor (bool systemCollection) const
{
    return systemCollection ? toStd (DatabaseCatalogue::systemCollectionName) : database.userCollectionsMongoName ({});
}

bool CollectionStore::hasMainClient() const { return database.getConnection().getMainClient() != nullptr; }

// Compares init states by their numeric order, so the enumerators have to stay in the order in
// which startup passes through them. A state that is far enough is not sufficient without a
// database name.
bool CollectionStore::startupReached (int state) const { return (int) database.getInitState() >= state && database.getDatabaseName().isNotEmpty(); }

// Returns false without calling f when there is no main client; true says that f ran, not that it
// changed anything. Exceptions from f pass through to the caller's failure attempt. The name is
// looked up on each call, so f works on the database that is current at that moment.
bool CollectionStore::withCurrentDatabase (const std::function<void (driver::Database&)>& f)
{
    auto* client = database.getConnection().getMainClient();
    if (client == nullptr)
        return false;
    auto db = client->database (toStd (database.getDatabaseName()));
    f (db);
    return true;
}

void CollectionStore::postCollectionsChanged()
{
    // While the updater runs, single changes are not announced. The message is asynchronous, so
    // listeners hear of it after the calling method has gone on.
    if (! database.isUpdaterRunning())
        database.getCollectionsChanged().sendChangeMessage();
}

//==============================================================================
driver::Document CollectionStore::writeCollectionDocument (const CollectionInfo& c)
{
    const auto& tree = c.tree;
    // Both lists are built from the child nodes in one pass, so entry i of one belongs to entry i
    // of the other. They reflect the nodes and not any stored list, which is why
    // saveUserCollection has to treat a record without nodes separately.
    juce::StringArray childIds, childUniqueIds;
    for (const auto& child : tree)
    {
        childIds.add (child.getProperty (F::id).toString());
        childUniqueIds.add (juce::String (decimal (uniqueIdOfNode (child))));
    }

    // A record without an owner is written as a system one. saveUserCollection puts in the
    // signed-in user beforehand, so that a user collection does not end up with this fallback.
    const auto owner = c.getUserId().isEmpty() ? F::system : c.getUserId();

    driver::DocumentBuilder b;
    // The id is written under both id and userLibId. Most lookups go by userLibId, while
    // moveUserCollection finds the moved document by id together with uniqueId.
    b.append ("id", toStd (c.getId()))
        .append ("uniqueId", decimal (c.getUniqueId()))
        .append ("name", toStd (c.getName()))
        .append ("userLibId", toStd (c.getId()))
        .append ("source", toStd (c.getSource()))
        .append ("url", toStd (c.getUrl()))
        .append ("imageUrl", toStd (c.getImageUrl()))
        .append ("iconUrl", toStd (c.getIconUrl()))
        .appendInt32 ("access", tree.hasProperty (F::access) ? c.getAccess() : (int) F::Owner)
        .append ("clientId", toStd (tree.getProperty (F::clientId).toString()));
    appendStrings (b, "children", childIds);
    appendStrings (b, "childUniqueIds", childUniqueIds);
    b.append ("icon", toStd (tree.getProperty (F::icon).toString()))
        .append ("iconColor", toStd (c.getIconColor()))
        .appendBool ("isHeading", c.isHeading())
        .appendBool ("isShared", c.isShared())
        .append ("description", toStd (c.getDescription()))
        .appendInt32 ("syncState", c.getSyncState())
        .appendInt64 ("version", c.getVersion())
        .append ("userId", toStd (owner));
    appendStrings (b, "readers", c.getReaders (individualMembers));
    appendStrings (b, "writers", c.getWriters (individualMembers));
    appendStrings (b, "admins", c.getAdmins (individualMembers));
    appendStrings (b, "teamReaders", c.getReaders (teamMembers));
    appendStrings (b, "teamWriters", c.getWriters (teamMembers));
    appendStrings (b, "teamAdmins", c.getAdmins (teamMembers));
    b.appendInt32 ("teamAccess", c.getTeamAccess());
    // The key is left out entirely unless a system collection has a path, and the reader sets a
    // path only when it finds the key.
    if (c.isSystemCollection() && c.hasWatchedPath())
        b.append ("watchedPath", toStd (c.getWatchedPath()));
    return b.build();
}

// One element that is not a string discards the whole list: ["a", 5, "b"] gives an empty array,
// not "a" and "b". The error is reported without being thrown, so the caller goes on reading the
// other fields of the document.
juce::StringArray CollectionStore::getStringArrayForElement (const driver::DocumentElement& element)
{
    juce::StringArray result;
    for (auto& e : element.getArrayElements())
    {
        if (! e.isString())
        {
            const driver::DriverException error (std::error_code (BSON_ERROR_INVALID, driver::DriverErrorCategory::document()),
                                                 "element \"" + e.getKey() + "\" of \"" + element.getKey() + "\" is not a string");
            database.getFailures().handle (error, { "VeskDatabase::getStringArrayForElement:", DriverErrorReaction::report, DriverErrorLine::messageCodeAndText,
                                                    "Mongo error: " });
            return {};
        }
        result.add (fromStd (e.getString()));
    }
    return result;
}

// The counterpart of writeCollectionDocument, tolerant of gaps: text that is missing reads as
// empty, and most optional fields are set only if they have the expected type, so the record
// otherwise keeps its own default. Child nodes are not created; the record knows its children by
// the two id lists.
CollectionInfo CollectionStore::readCollectionDocument (const driver::Document& d)
{
    const auto text = [&d] (std::string_view key) { return fromStd (stringOf (d, key).value_or (std::string())); };
    // The type has to match exactly. A version stored as int32 counts as absent, because the
    // writer stores it as int64.
    const auto present = [&d] (std::string_view key, driver::DocumentElement::Type type)
    {
        const auto e = d[key];
        return e.isValid() && e.getType() == type;
    };
    using T = driver::DocumentElement::Type;

    const auto id = text ("id");
    const auto uniqueIdText = text ("uniqueId");
    auto source = text ("source");
    // The second key is tried only when the first gives no text; the image URL below is handled in
    // the same way.
    if (source.isEmpty())
        source = text ("sourceId");

    CollectionInfo record;
    record.setName (text ("name"));
    record.setUserLibId (id);
    record.setUserLibId (text ("userLibId"));
    record.setSource (source);

    // The stored number replaces the record's own only if the text is present and differs. Without
    // the test for empty text a missing field would be read as 0 and set as the unique id. The
    // root collection keeps the id its record already has.
    const auto storedUniqueId = uniqueIdText.getLargeIntValue();
    if (uniqueIdText.isNotEmpty() && storedUniqueId != record.getUniqueId() && id != CollectionIds::mongoRootCollection)
        record.setUniqueId (storedUniqueId);

    auto imageUrl = text ("imageUrl");
    if (imageUrl.isEmpty())
        imageUrl = text ("artworkUrl");
    record.setUrl (text ("url"));
    record.setImageUrl (imageUrl);
    record.setIconUrl (text ("iconUrl"));
    // A missing access level reads as Owner, the same default the writer uses for a record without
    // the property.
    record.setAccess (present ("access", T::int32) ? d["access"].getInt32() : (int) F::Owner);
    record.setClientId (text ("clientId"));

    if (present ("watchedPath", T::string))
        record.setWatchedPath (text ("watchedPath"));
    if (present ("icon", T::string))
        record.setIcon (text ("icon"));
    if (present ("iconColor", T::string))
        record.setIconColor (text ("iconColor"));

    if (present ("children", T::array))
        record.setChildren (getStringArrayForElement (d["children"]));
    if (present ("childUniqueIds", T::array))
    {
        // The ids are kept as text, in the form the document has them, and in the same order as
        // the children list.
        juce::Array<juce::var> ids;
        for (auto& s : getStringArrayForElement (d["childUniqueIds"]))
            ids.add (s);
        record.tree.setProperty (F::childUniqueIds, ids, record.undoManager);
    }

    if (present ("description", T::string))
        record.setDescription (text ("description"));
    if (present ("version", T::int64))
        record.setVersion (d["version"].getInt64());
    if (present ("syncState", T::int32))
        record.setSyncState (d["syncState"].getInt32());
    if (present ("isShared", T::boolean))
        record.setShared (d["isShared"].getBool());
    if (present ("isHeading", T::boolean))
        record.setIsHeading (d["isHeading"].getBool());
    if (present ("userId", T::string))
        record.setUserId (text ("userId"));

    // One helper serves the six member lists through a pointer to the setter. A list that is
    // absent is skipped, so the setter is not called with an empty list in its place.
    const auto members = [&] (std::string_view key, int type, void (CollectionInfo::*set) (const juce::StringArray&, int))
    {
        if (present (key, T::array))
            (record.*set) (getStringArrayForElement (d[key]), type);
    };
    members ("readers", individualMembers, &CollectionInfo::setReaders);
    members ("writers", individualMembers, &CollectionInfo::setWriters);
    members ("admins", individualMembers, &CollectionInfo::setAdmins);
    members ("teamReaders", teamMembers, &CollectionInfo::setReaders);
    members ("teamWriters", teamMembers, &CollectionInfo::setWriters);
    members ("teamAdmins", teamMembers, &CollectionInfo::setAdmins);
    if (present ("teamAccess", T::int32))
        record.setTeamAccess (d["teamAccess"].getInt32());

    return record;
}

//==============================================================================
juce::Array<CollectionInfo> CollectionStore::getSystemCollectionsWithClient (driver::Client& client)
{
    // The list is filled inside the attempt, so if reading breaks off, the collections read up to
    // that point are still returned.
    juce::Array<CollectionInfo> result;
    database.getFailures().attempt ({ "VeskDatabase::getSystemCollectionsWithClient:", DriverErrorReaction::report, DriverErrorLine::codeAndText },
                                    [&]
                                    {
        auto cursor = client.database (toStd (database.getDatabaseName())).collection (storeNameFor (true)).find ({});
        for (auto& document : cursor)
            result.add (readCollectionDocument (document));
    });
    return result;
}

juce::Array<CollectionInfo> CollectionStore::getUserCollections()
{
    juce::Array<CollectionInfo> result;
    // Reading is allowed before startup is complete, from the database update stage on. Before
    // that, or without a client, the caller gets an empty list and no error is logged.
    if (! startupReached ((int) InitState::initStateUpdatingDatabase) || ! hasMainClient())
        return result;

    database.getFailures().attempt ({ "VeskDatabase::getUserCollections:", DriverErrorReaction::report, DriverErrorLine::codeAndText },
                                    [&]
                                    {
        withCurrentDatabase (
            [&] (driver::Database& db)
            {
            auto cursor = db.collection (storeNameFor (false)).find ({});
            for (auto& document : cursor)
                result.add (readCollectionDocument (document));
        });
    });
    return result;
}

// Derives the cloud sources from the user collections, as there is no list of them to read. Each
// source appears once, in the order of its first collection: local, "a", "b", "a" gives "a" and
// "b". Collections without a source or with the local one are passed over.
juce::Array<CloudSourceInfo> CollectionStore::getCloudSourceInfo()
{
    juce::Array<CloudSourceInfo> result;
    if (! startupReached ((int) InitState::initStateUpdatingDatabase) || ! hasMainClient())
        return result;

    juce::StringArray seen;
    database.getFailures().attempt ({ "VeskDatabase::getCloudSourceInfo:", DriverErrorReaction::report, DriverErrorLine::codeAndText },
                                    [&]
                                    {
        withCurrentDatabase (
            [&] (driver::Database& db)
            {
            auto cursor = db.collection (storeNameFor (false)).find ({});
            for (auto& document : cursor)
            {
                const auto source = readCollectionDocument (document).getSource();
                if (source.isEmpty() || source == SourceIds::localDatabaseSource || seen.contains (source))
                    continue;
                seen.add (source);
                CloudSourceInfo info;
                info.setId (source);
                result.add (info);
            }
        });
    });
    return result;
}

juce::Array<CollectionInfo> CollectionStore::getSystemCollections()
{
    auto* client = database.getConnection().getMainClient();
    if (! startupReached ((int) InitState::initStateUpdatingDatabase) || client == nullptr)
        return {};
    return getSystemCollectionsWithClient (*client);
}

CollectionInfo CollectionStore::getRootCollection()
{
    if (! startupReached ((int) InitState::initStateUpdatingDatabase))
        return {};
    // The root is an ordinary document of the user store with a fixed id. If it does not exist
    // yet, the lookup logs an error and returns a record without an id.
    return getUserCollectionById (CollectionIds::mongoRootCollection);
}

//==============================================================================
CollectionInfo CollectionStore::createNewUserCollection (const juce::String& name, const CollectionInfo& parent, const juce::String& watchedPath)
{
    if (! hasMainClient())
        return {};

    // A parent without an id counts as a user parent, whatever else it says. The flag then decides
    // the owner, the store and the root document together.
    const bool systemParent = parent.getId().isNotEmpty() && parent.isSystemCollection();

    CollectionInfo record;
    record.setName (name);
    record.setUserId (systemParent ? F::system : database.getSignedInUserId());
    record.setSource (SourceIds::localDatabaseSource);
    record.setSyncState (0);
    if (watchedPath.isNotEmpty())
        record.setWatchedPath (watchedPath);
    const auto id = juce::Uuid().toString();
    record.setUserLibId (id);
    // The unique id depends on the parent as well as on the new id, so it can be computed only
    // once the id exists, and moveUserCollection has to compute it anew.
    record.setUniqueId (parent.getUniqueIdForChild (id));

    const auto document = writeCollectionDocument (record);
    VeskLogger::getInstance().logDebug ("<< VeskDatabase::createNewUserCollection:", "JSON: " + fromStd (document.toLegacyJson()));

    const bool created = database.getFailures().attempt (logOnly ("VeskDatabase::createNewUserCollection:", "Mongo error while creating new user collection: "),
                                                         [&]
                                                         {
        if (! withCurrentDatabase (
                [&] (driver::Database& db)
                {
            auto store = db.collection (storeNameFor (systemParent));
            // The document is inserted before a children list refers to it. If the insert throws,
            // the update does not run and no list names a collection that was not written.
            store.insertOne (document);
            const auto root = systemParent ? CollectionIds::syc : CollectionIds::mongoRootCollection;
            store.updateOne (driver::DocumentBuilder().append ("userLibId", toStd (root)).build(),
                             driver::DocumentBuilder()
                                 .openDocument ("$push")
                                 .append ("children", toStd (id))
                                 .append ("childUniqueIds", decimal (record.getUniqueId()))
                                 .close()
                                 .build());
            }))
            throw std::runtime_error ("no client");
    });

    if (! created)
        return {};

    if (! database.isUpdaterRunning() && database.getInitState() == InitState::initStateCompleted)
    {
        // A synchronous change message may be sent only on the message thread, where listeners
        // have then reacted before the new record is returned. Other threads post it instead. The
        // first test avoids creating a MessageManager on a thread that must not own it.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr && juce::MessageManager::getInstance()->isThisTheMessageThread())
            database.getCollectionsChanged().sendSynchronousChangeMessage();
        else
            database.getCollectionsChanged().sendChangeMessage();
    }
    return record;
}

// Writes the record as an upsert: an existing document is updated field by field and a missing one
// is inserted. A refused or failed save returns false. With includeDescendants the child nodes
// follow their parent, each choosing its store by itself.
bool CollectionStore::saveUserCollection (const CollectionInfo& collection, bool includeDescendants, bool matchIdOnly)
{
    if (! hasMainClient())
        return false;

    static const juce::String prefix ("VeskDatabase::saveUserCollection:");
    if (collection.getId().isEmpty())
    {
        // Its filter would match every collection without an id.
        VeskLogger::getInstance().logError (prefix, "refusing to save a collection without an id");
        return false;
    }

    driver::DocumentBuilder filter;
    filter.append ("userLibId", toStd (collection.getId()));
    // With the unique id in the filter, the record has to carry the stored value: if the document
    // says 7 and the record 9, nothing matches and the upsert inserts a second document.
    // matchIdOnly is for callers whose unique id may differ from the stored one.
    if (! matchIdOnly)
        filter.append ("uniqueId", decimal (collection.getUniqueId()));

    auto owned = collection;
    if (collection.getUserId().isEmpty())
    {
        VeskLogger::getInstance().logDebug (prefix, "CollectionId: " + collection.getId() + ": collection has no userId but is being saved!");
        // The signed-in user is put into a deep copy, so that saving does not change the owner in
        // the caller's tree.
        owned = CollectionInfo (collection.tree.createCopy());
        owned.setUserId (database.getSignedInUserId());
    }

    // A record without child nodes (one read back from its document) knows
    // its children only by the stored lists: those stay as they are.
    const bool keepStoredChildren = collection.tree.getNumChildren() == 0;
    const auto document = writeCollectionDocument (owned);

    driver::DocumentBuilder update;
    update.openDocument ("$set");
    // Copies the fields of the complete document into $set, leaving out the two child lists if
    // they must survive. Fields of the stored document that the writer does not produce are
    // untouched.
    for (auto& element : document.elements())
    {
        const auto key = element.getKey();
        if (! (keepStoredChildren && (key == "children" || key == "childUniqueIds")))
            update.appendElement (key, element);
    }
    update.close();
    // If the upsert inserts, the new document still gets both lists, as empty arrays. This goes
    // only with the case where $set leaves them out, because MongoDB rejects an update that names
    // the same field in both operators.
    if (keepStoredChildren)
        update.openDocument ("$setOnInsert").openArray ("children").close().openArray ("childUniqueIds").close().close();

    const auto filterDocument = filter.build();
    const auto updateDocument = update.build();
    const bool systemStore = owned.isSystemCollection();

    // Two results are needed: the attempt tells whether an exception occurred, ran whether there
    // was a client to work with.
    bool ran = false;
    if (! database.getFailures().attempt (logOnly (prefix, "Mongo error while saving user collection: "),
                                          [&] {
        ran = withCurrentDatabase ([&] (driver::Database& db) { db.collection (storeNameFor (systemStore)).updateOne (filterDocument, updateDocument, true); });
        })
        || ! ran)
        return false;

    // The return value speaks for this collection only. A failing descendant is logged by its own
    // call and does not stop its siblings.
    if (includeDescendants)
        for (const auto& child : collection.tree)
            saveUserCollection (CollectionInfo (child), true, matchIdOnly);

    return true;
}

CollectionInfo CollectionStore::getUserCollectionById (const juce::String& id)
{
    if (! startupReached ((int) InitState::initStateUpdatingDatabase) || ! hasMainClient())
        return {};

    static const juce::String prefix ("VeskDatabase::getUserCollectionById:");
    // Looks in the user store only, so the id of a system collection is not found here. The
    // optional tells a missing document, which is logged, from a query that failed and has been
    // logged by the attempt.
    std::optional<driver::Document> found;
    if (! database.getFailures().attempt (logOnly (prefix, "Mongo error while fetching user collection by id: "),
                                          [&]
                                          {
        withCurrentDatabase ([&] (driver::Database& db)
                             { found = db.collection (storeNameFor (false)).findOne (driver::DocumentBuilder().append ("userLibId", toStd (id)).build()); });
        }))
        return {};

    if (! found.has_value())
    {
        VeskLogger::getInstance().logError (prefix, "Did not find user collection with id: " + id);
        return {};
    }
    return readCollectionDocument (*found);
}

// Asks each store once for all ids instead of once per id. The result has user collections before
// system ones and does not follow the order of ids, and unknown ids are simply absent, so callers
// must match by id and not by position.
juce::Array<CollectionInfo> CollectionStore::getCollectionsByIdsWithClient (const juce::StringArray& ids, driver::Client& client)
{
    juce::Array<CollectionInfo> result;
    if (ids.isEmpty())
        return result;

    database.getFailures().attempt (logOnly ("VeskDatabase::getCollectionsByIdsWithClient:", "Mongo error while fetching collections by IDs: "),
                                    [&]
                                    {
        const auto filter = driver::DocumentBuilder().append ("userLibId", stringsIn (ids)).build();
        auto db = client.database (toStd (database.getDatabaseName()));
        for (const bool system : { false, true })
        {
            auto cursor = db.collection (storeNameFor (system)).find (filter);
            for (auto& document : cursor)
            {
                auto record = readCollectionDocument (document);
                if (record.getId().isNotEmpty())
                    result.add (record);
            }
        }
    });
    return result;
}

juce::Array<VeskSound> CollectionStore::getSoundsInCollectionWithClient (const juce::String& collectionId, driver::Client& client)
{
    juce::Array<VeskSound> result;
    database.getFailures().attempt ({ "getSoundsInCollection:", DriverErrorReaction::logOnly, DriverErrorLine::messageAndText,
                                      "Failed to find sounds in collection: " + collectionId + "! " },
                                    [&]
                                    {
        // A filter with a single value on an array field matches every sound whose userLib
        // contains it, whatever other collections it belongs to.
        auto cursor = client.database (toStd (database.getDatabaseName()))
                          .collection (DatabaseCatalogue::soundsCollectionName())
                          .find (driver::DocumentBuilder().append ("userLib", toStd (collectionId)).build());
        for (auto& document : cursor)
        {
            auto sound = SoundStore::soundFromDocument (document);
            // A sound without properties carries nothing that callers could use, not even an id,
            // so it is left out of the result.
            if (sound.tree.getNumProperties() > 0)
                result.add (sound);
        }
    });
    return result;
}

juce::Array<CollectionInfo> CollectionStore::getCollectionsByIds (const juce::StringArray& ids)
{
    auto pool = database.getClientPool();
    if (! startupReached ((int) InitState::initStateUpdatingDatabase) || pool == nullptr)
        return {};

    // The entry provides the client and has to stay alive until the query has finished; the result
    // holds complete records and does not need it afterwards.
    auto entry = pool->acquire();
    return getCollectionsByIdsWithClient (ids, entry.getClient());
}

//==============================================================================
bool CollectionStore::renameUserCollection (const CollectionInfo& collection, const juce::String& newName)
{
    if (! hasMainClient())
        return false;

    static const juce::String prefix ("VeskDatabase::renameUserCollection:");
    auto& log = VeskLogger::getInstance();
    const auto filter = driver::DocumentBuilder().append ("userLibId", toStd (collection.getId())).build();
    log.logDebug (prefix, "Renaming User Collection: " + fromStd (filter.toLegacyJson()));
    const auto update = driver::DocumentBuilder().openDocument ("$set").append ("name", toStd (newName)).close().build();
    log.logDebug (prefix, "New User Collection Name: " + fromStd (update.toLegacyJson()));

    try
    {
        // Only the name is set, so the position in the tree and both ids stay valid and no parent
        // document has to change.
        if (! withCurrentDatabase ([&] (driver::Database& db) { db.collection (storeNameFor (collection.isSystemCollection())).updateOne (filter, update); }))
            return false;
    }
    catch (const driver::DriverException& e)
    {
        // This message puts its dots before the line break.
        log.logError (prefix, "Mongo error while renaming user collection: " + juce::String (e.getCategoryMessage())
                                  + "...\nError: " + DatabaseFailurePolicy::exceptionText (e));
        return false;
    }
    catch (const std::exception& e)
    {
        database.getFailures().handle (e, logOnly (prefix, "Mongo error while renaming user collection: "));
        return false;
    }

    postCollectionsChanged();
    return true;
}

// Takes the collection out of the children lists that name it, enters it in the new parent's lists
// and gives it the unique id that belongs to its new place. A negative position appends. Moving a
// collection into itself is refused, and the caller's record changes only after the database has.
bool CollectionStore::moveUserCollection (CollectionInfo& collection, const CollectionInfo& newParent, int position)
{
    if (collection.getId() == newParent.getId() || ! hasMainClient())
        return false;

    static const juce::String prefix ("VeskDatabase::moveUserCollection:");
    const auto id = toStd (collection.getId());
    const auto newUniqueId = newParent.getUniqueIdForChild (collection.getId());
    // The old unique id is captured before anything changes, because both the filter for the
    // document and the removal from the old parent's list depend on it.
    const auto oldUniqueId = decimal (collection.getUniqueId());

    const auto selfFilter = driver::DocumentBuilder().append ("id", id).append ("uniqueId", oldUniqueId).build();
    const auto selfUpdate = driver::DocumentBuilder().openDocument ("$set").append ("uniqueId", decimal (newUniqueId)).close().build();
    const auto pull = driver::DocumentBuilder().openDocument ("$pull").append ("children", id).append ("childUniqueIds", oldUniqueId).close().build();

    // A parent without an id stands for the top level, so the root document of the matching store
    // takes its place.
    auto parentId = newParent.getId();
    if (parentId.isEmpty())
        parentId = newParent.isSystemCollection() ? CollectionIds::syc : CollectionIds::mongoRootCollection;
    const auto parentFilter = driver::DocumentBuilder().append ("userLibId", toStd (parentId)).build();

    driver::DocumentBuilder push;
    push.openDocument ("$push");
    // MongoDB accepts $position only together with $each, hence the longer form. Both lists get
    // the same position, which keeps their entries paired: x at position 1 in [a, b, c] gives [a,
    // x, b, c]. A position past the end appends.
    if (position < 0)
        push.append ("children", id).append ("childUniqueIds", decimal (newUniqueId));
    else
        push.openDocument ("children")
            .openArray ("$each")
            .push (id)
            .close()
            .appendInt32 ("$position", position)
            .close()
            .openDocument ("childUniqueIds")
            .openArray ("$each")
            .push (decimal (newUniqueId))
            .close()
            .appendInt32 ("$position", position)
            .close();
    push.close();
    const auto pushDocument = push.build();

    VeskLogger::getInstance().logDebug (prefix, "Moving User Collection: " + fromStd (pushDocument.toLegacyJson())
                                                    + "\n...to: " + fromStd (parentFilter.toLegacyJson()));

    // The parent node tells which store holds the old reference. A record without a parent node
    // gives no hint, so the reference is removed from both stores.
    const auto parentNode = collection.tree.getParent();
    const bool parentStoreIsSystem = newParent.isSystemCollection();
    bool placed = false;

    database.getFailures().attempt (logOnly (prefix, "Mongo error while moving user collection: "),
                                    [&]
                                    {
        withCurrentDatabase (
            [&] (driver::Database& db)
            {
            auto system = db.collection (storeNameFor (true));
            auto user = db.collection (storeNameFor (false));
            auto& target = parentStoreIsSystem ? system : user;

            // Taking the collection out of its old parent first would leave it
            // in no parent at all when the new one is not there.
            if (! target.findOne (parentFilter).has_value())
            {
                VeskLogger::getInstance().logError (prefix, "No new parent with id " + parentId + " for collection " + collection.getId());
                return;
            }

            if (parentNode.isValid())
                (parentNode.getProperty (F::userId).toString() == F::system ? system : user).updateMany ({}, pull);
            else
            {
                system.updateMany ({}, pull);
                user.updateMany ({}, pull);
            }

            // The push must follow the pull, which would otherwise remove the new entry too when
            // the parent is in the same store. The position therefore counts in the list without
            // the collection: moving x to 0 in [a, b, x] gives [a, b] and then [x, a, b].
            target.updateOne (parentFilter, pushDocument);
            target.updateOne (selfFilter, selfUpdate);
            // Set as the last step, so that a missing parent, a missing client or an exception
            // halfway all leave it false.
            placed = true;
        });
    });

    if (! placed)
        return false;

    // The record has to follow the document: a later save or move looks it up by this unique id.
    collection.setUniqueId (newUniqueId);
    postCollectionsChanged();
    return true;
}

// Copies a collection with its whole subtree under new ids and adds the copies to the sounds'
// memberships. It calls itself for each child node, with the fresh copy as the destination. An
// empty name keeps the source's name, and the returned id is empty when this collection's copy was
// not completed.
std::string CollectionStore::copyUserCollection (const CollectionInfo& source, const CollectionInfo& destinationParent, CollectionInfo& copyTree, int position,
                                                 const juce::String& name, bool markForSync)
{
    if (! hasMainClient())
        return {};

    static const juce::String prefix ("VeskDatabase::copyUserCollection:");
    VeskLogger::getInstance().logDebug (prefix, "Copying User Collection: " + source.getId());

    std::string newId;
    database.getFailures().attempt (logOnly (prefix, "Mongo error while duplicating user lib: "),
                                    [&]
                                    {
        CollectionInfo copy (source.tree.createCopy());
        const auto id = juce::Uuid().toString();
        copy.setUserLibId (id);
        if (name.isNotEmpty())
            copy.setName (name);
        // The copy starts without children, neither listed nor as nodes, since the recursion below
        // adds the copied ones. With the old nodes left in, the save would write the ids of the
        // source's children into the new document.
        copy.setChildren ({});
        copy.tree.removeAllChildren (nullptr);
        copy.setSyncState (0);
        if (destinationParent.isSystemCollection())
        {
            copy.setAccess ((int) F::Owner);
            copy.setShared (false);
        }
        copy.setUserId (destinationParent.getUserId());
        copy.setUniqueId (destinationParent.getUniqueIdForChild (id));

        // The document must exist before the children are copied, because moveUserCollection
        // refuses a parent it cannot find. The new id matches nothing stored, so the upsert
        // inserts. Throwing on failure ends the copy here, before any child or sound is handled.
        if (! saveUserCollection (copy, false, false))
            throw std::runtime_error ("the copy could not be saved");

        // The outermost call is meant to find copyTree without an id and makes its copy the top of
        // that tree. The nested calls hang theirs below the copy of their parent, which they find
        // by the destination's id.
        if (copyTree.getId().isEmpty())
            copyTree = copy;
        else
            copyTree.findDescendantById (destinationParent.getId()).addChild (copy);

        // The index is passed as the position, so the children land in the source's order: the
        // first goes to 0, the second to 1. The name stays empty because the new name applies to
        // the top collection alone.
        int index = 0;
        for (const auto& childNode : source.tree)
            copyUserCollection (CollectionInfo (childNode), copy, copyTree, index++, {}, markForSync);

        // Saving alone puts the copy in no children list; this step enters it in the
        // destination's. It comes after the children, so the subtree is reachable from there only
        // once they have been handled.
        moveUserCollection (copy, destinationParent, position);

        withCurrentDatabase (
            [&] (driver::Database& db)
            {
            auto sounds = db.collection (DatabaseCatalogue::soundsCollectionName());
            const auto sourceId = toStd (source.getId());
            const auto owner = toStd (destinationParent.getUserId());

            // Sound documents belong to one owner. For another owner the sounds are therefore
            // copied into documents of their own, while for the same owner the existing documents
            // just gain a membership.
            if (destinationParent.getUserId() != source.getUserId())
            {
                // These values take the place of the fields removed by the projection, so a copied
                // sound belongs to the new collection only. Inside an aggregation a string
                // starting with a dollar sign would be read as a field path; the id consists of
                // hexadecimal digits and stays a plain string.
                driver::DocumentBuilder added;
                added.openDocument ("$addFields").openArray ("userLib").push (toStd (id)).close();
                if (markForSync)
                    added.openArray ("collectionsToSync").push (toStd (id)).close();
                added.append ("userId", owner).close();

                // Used when the new owner already has the sound: its own document stays and just
                // gets the id appended, so ["p"] becomes ["p", id]. Here "$userLib" refers to the
                // document already stored, not to the incoming one.
                driver::DocumentBuilder whenMatched;
                whenMatched.openDocument ("$addFields");
                for (const char* key : { "userLib", "collectionsToSync" })
                {
                    if (! markForSync && std::string_view (key) == "collectionsToSync")
                        continue;
                    whenMatched.openDocument (key)
                        .openArray ("$concatArrays")
                        .push (std::string ("$") + key)
                        .pushArray()
                        .push (toStd (id))
                        .close()
                        .close()
                        .close();
                }
                whenMatched.close();

                auto pipeline = driver::DocumentBuilder::array();
                pipeline.pushDocument().openDocument ("$match").append ("userLib", sourceId).close().close();
                // Without _id the inserted documents get new ones instead of clashing with the
                // originals. The membership, sync and owner fields are dropped so that nothing of
                // the source's owner is carried over.
                pipeline.pushDocument()
                    .openDocument ("$project")
                    .appendInt32 ("_id", 0)
                    .appendInt32 ("userLib", 0)
                    .appendInt32 ("collectionsToSync", 0)
                    .appendInt32 ("userId", 0)
                    .close()
                    .close();
                pipeline.pushDocument().appendAll (added.build()).close();
                // A sound counts as already there when both veskUUID and userId agree. MongoDB
                // requires a unique index over exactly these fields for this stage, so the two
                // must change together.
                pipeline.pushDocument()
                    .openDocument ("$merge")
                    .append ("into", DatabaseCatalogue::soundsCollectionName())
                    .openArray ("on")
                    .push ("veskUUID")
                    .push ("userId")
                    .close()
                    .openArray ("whenMatched")
                    .pushDocument()
                    .appendAll (whenMatched.build())
                    .close()
                    .close()
                    .append ("whenNotMatched", "insert")
                    .close()
                    .close();

                auto cursor = sounds.aggregate (pipeline.build());
                // A pipeline that ends in $merge writes its result and returns no documents, so
                // whatever does arrive is logged.
                for (auto& unexpected : cursor)
                    VeskLogger::getInstance().logError (prefix, "unexpected reply to the copy of sounds: " + fromStd (unexpected.toLegacyJson()));
            }
            else
            {
                driver::DocumentBuilder update;
                // $addToSet keeps the membership single, and the filter on the owner leaves other
                // users' documents of the same sounds alone.
                update.openDocument ("$addToSet").append ("userLib", toStd (id));
                if (markForSync)
                    update.append ("collectionsToSync", toStd (id));
                update.close();
                sounds.updateMany (driver::DocumentBuilder().append ("userLib", sourceId).append ("userId", toStd (source.getUserId())).build(),
                                   update.build());
            }
        });

        // Assigned at the end, so an exception in any earlier step leaves the returned id empty.
        newId = toStd (id);
    });
    return newId;
}

// Deletes the collection documents right away and leaves the sounds, of which there may be many,
// to background jobs. A true result means that these jobs are queued, not that they have finished.
bool CollectionStore::deleteUserCollection (const CollectionInfo& collection)
{
    if (! hasMainClient())
        return false;

    static const juce::String prefix ("VeskDatabase::deleteUserCollection:");
    static const juce::String debugPrefix ("VeskDatabase::deleteUserCollection");
    auto& log = VeskLogger::getInstance();

    juce::StringArray ids, uniqueIds;
    // Walks the subtree level by level: R with children A and B, and A1 below A, gives R, A, B,
    // A1. Only descendants present as nodes are collected, so the caller has to pass a record with
    // its tree attached.
    std::deque<juce::ValueTree> queue { collection.tree };
    while (! queue.empty())
    {
        const auto node = queue.front();
        queue.pop_front();
        ids.add (node.getProperty (F::id).toString());
        uniqueIds.add (juce::String (decimal (uniqueIdOfNode (node))));
        for (const auto& child : node)
            queue.push_back (child);
    }

    // One store is used for the whole subtree, chosen by the top collection.
    const auto storeName = storeNameFor (collection.isSystemCollection());
    const bool removed = database.getFailures().attempt (logOnly (prefix, "Mongo error while deleting user collections: "),
                                                         [&]
                                                         {
        withCurrentDatabase (
            [&] (driver::Database& db)
            {
            auto store = db.collection (storeName);
            log.logDebug (debugPrefix, "Performing bulk delete operations for " + juce::String (ids.size()) + " collections", false);

            // The walk yields at least the collection itself, so the bulk write has a statement to
            // execute and needs no test for being empty.
            auto bulk = store.createBulkWrite (true);
            for (auto& id : ids)
                bulk.deleteOne (driver::DocumentBuilder().append ("userLibId", toStd (id)).build());
            if (auto result = bulk.execute())
                log.logDebug (debugPrefix, "Successfully deleted " + juce::String (result->deleted) + " collections", false);

            // Runs over every document of the store, since any of them could list a deleted
            // collection. Ids and unique ids are removed in one update so that the two lists stay
            // paired.
            const auto references = store.updateMany ({}, driver::DocumentBuilder()
                                                              .openDocument ("$pull")
                                                              .append ("children", stringsIn (ids))
                                                              .append ("childUniqueIds", stringsIn (uniqueIds))
                                                              .close()
                                                              .build());
            log.logDebug (debugPrefix, "Successfully updated " + juce::String (references.modified) + " collection references", false);
        });
    });
    if (! removed)
        return false;

    auto manager = database.getJobManager();
    // At this point the collection documents are already gone; false says that the clean-up of the
    // sounds could not be queued.
    if (manager == nullptr)
    {
        log.logError (prefix, "Cannot queue the clean-up of the sounds: the job manager does not exist yet");
        return false;
    }

    const bool queued = database.getFailures().attempt (logOnly (prefix, "Mongo error while deleting user collection: "),
                                                        [&]
                                                        {
        const auto sounds = DatabaseCatalogue::soundsCollectionName();
        // The filter asks for sounds still in one of the deleted collections and the update takes
        // them out, so a processed sound no longer matches and each batch reaches new ones. The
        // pending sync marks for these collections go in the same step. The unique pointer owns
        // the job until release hands it to the pool.
        std::unique_ptr<DatabaseThreadJob::UpdateManyAsyncJob> update (
            manager->createUpdateManyJob (sounds, driver::DocumentBuilder().append ("userLib", stringsIn (ids)).build(),
                                          driver::DocumentBuilder()
                                              .openDocument ("$pull")
                                              .append ("userLib", stringsIn (ids))
                                              .append ("collectionsToSync", stringsIn (ids))
                                              .close()
                                              .build()));
        update->batchSize = 1000;
        update->enqueue();
        database.getOperationsPool().addJob (update.release(), true);

        // Sounds that a cloud copy still has to hear about stay until it has.
        std::unique_ptr<DatabaseThreadJob::DeleteManyAsyncJob> remove (
            manager->createDeleteManyJob (sounds, driver::DocumentBuilder().openArray ("userLib").close().openArray ("collectionsToSync").close().build()));
        remove->batchSize = 1000;
        remove->enqueue();
        // Added after the update job, because its filter matches only sounds whose arrays have
        // been emptied.
        database.getOperationsPool().addJob (remove.release(), true);
    });
    if (! queued)
        return false;

    postCollectionsChanged();
    return true;
}

// A heading without a parent node is placed at the end of the root's children. The save comes
// first, as the move updates an existing document. Saving such a heading again does not list it
// twice, since the move takes out the old entry before adding the new one.
void CollectionStore::saveCollection (CollectionInfo& collection)
{
    saveUserCollection (collection, false, false);
    if (collection.isHeading() && ! collection.tree.getParent().isValid())
    {
        auto root = getRootCollection();
        moveUserCollection (collection, root, -1);
    }
}

bool CollectionStore::moveCollection (CollectionInfo collection, CollectionInfo& newParent)
{
    // Saves the subtree under its present unique ids before the move, so that the move finds the
    // document by id and old unique id. Position 0 makes the collection the first child of its new
    // parent.
    saveUserCollection (collection, true, false);
    return moveUserCollection (collection, newParent, 0);
}
