/*
 * Keeps the list of server databases that carry the application's name prefix, tracks which one is
 * current, and creates the collections, indexes and root records that the store relies on. Server
 * work goes through the connection's main client inside a failure-policy attempt, so driver
 * exceptions turn into reports instead of leaving these methods. A listing refills both name
 * arrays and picks the first database when none is current. Per-user records need a user id,
 * because the user's collection is named after it, so they are made once somebody is signed in.
 * Listings and changes of the current database are announced synchronously to listeners.
 */
#include "database/server/DatabaseCatalogue.h"

#include "core/CollectionInfo.h"
#include "core/CollectionInfoFields.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/server/SchemaUpdater.h"
#include "database/store/VeskDatabase.h"

const juce::String DatabaseCatalogue::miscCollectionName { "misc" };
const juce::String DatabaseCatalogue::systemCollectionName { "system" };

DatabaseCatalogue::DatabaseCatalogue (VeskDatabase& owner)
    : database (owner)
{
}

// The database handle lives only for this call, so f must not keep a reference to it. Exceptions
// from f pass straight through, which is why the callers here run it inside an attempt.
template <typename F>
bool DatabaseCatalogue::withCurrentDatabase (F&& f)
{
    auto* client = database.getConnection().getMainClient();
    if (client == nullptr)
        return false;
    auto db = client->database (getDatabaseName().toStdString());
    f (db);
    return true;
}

// MongoDB does not accept spaces or dots in a database name, so both become underscores: "My Lib
// 1.2" gives the prefix followed by "My_Lib_1_2". Base names that differ only in these characters
// therefore map to the same database.
juce::String DatabaseCatalogue::makeDatabaseName (const juce::String& baseName)
{
    return getDatabaseNamePrefix() + baseName.replace (" ", "_").replace (".", "_");
}

// The check for an existing database looks at the last listing, not at the server, so
// updateDatabaseNames must have run before this is called.
bool DatabaseCatalogue::createDatabase (const juce::String& baseName, const juce::String& displayName)
{
    const juce::String prefix { "VeskDatabase::createDatabase:" };

    auto* client = database.getConnection().getMainClient();
    if (baseName.isEmpty() || client == nullptr)
        return false;

    const auto name = makeDatabaseName (baseName);

    // Creating starts by emptying "system" and "dbOpsQueue": never do that to
    // a database that already holds the user's collections and jobs.
    if (databaseNames.contains (name))
    {
        VeskLogger::getInstance().logError (prefix, "A database named " + name + " exists already; not creating it again.");
        return false;
    }

    {
        // The name must be current before createRootCollections runs below, since that works on
        // the current database. It is set directly rather than through setCurrentDatabase, so no
        // change message goes out while the collections are still missing.
        const juce::ScopedLock sl (lock);
        currentDatabaseName = name;
    }
    Options::setValue (OptionKeys::CurrentDatabase, name);

    database.getFailures().attempt ({ prefix },
                                    [&]
                                    {
        auto db = client->database (name.toStdString());

        auto system = db.collection (systemCollectionName.toStdString());
        // Dropping and then creating leaves an empty collection that exists even before its first
        // document. The same is done for the queue below, while "misc" is kept and only updated.
        system.drop();
        db.createCollection (systemCollectionName.toStdString());
        ensureUserCollectionIndexes (db, systemCollectionName);

        auto queue = db.collection ("dbOpsQueue");
        queue.drop();
        db.createCollection ("dbOpsQueue");

        auto misc = db.collection (miscCollectionName.toStdString());
        // The filter asks only that a version field is present, whatever its value. That keeps the
        // schema version apart from the display name in the same collection, which is found by its
        // key "name".
        misc.updateOne (driver::DocumentBuilder().openDocument ("version").append ("$exists", true).close().build(),
                        driver::DocumentBuilder()
                            .openDocument ("$set")
                            .append ("version", SchemaUpdater::currentVersion)
                            .append ("inprogress", false)
                            .close()
                            .build(),
                        true);

        // Before the first sign-in there is nobody to own a root: the
        // sign-in's own step (ensureCollectionsExist) makes it then.
        if (! userCollectionsMongoName ({}).empty())
            createRootCollections();
        // The new database normally has no name document yet, so this listing shows it as
        // "Unknown". The setDatabaseDisplayName call below stores the name and lists again; it
        // refuses an empty name, and then "Unknown" stays.
        updateDatabaseNames();
    });

    setDatabaseDisplayName (displayName);
    return true;
}

// The lists are refreshed whether or not the write succeeded, so they show what the server holds
// rather than what was asked for.
bool DatabaseCatalogue::setDatabaseDisplayName (const juce::String& displayName)
{
    if (displayName.isEmpty() || database.getConnection().getMainClient() == nullptr)
        return false;

    database.getFailures().attempt ({ "VeskDatabase::setDatabaseDisplayName:", DriverErrorReaction::reportGeneric },
                                    [&]
                                    {
        withCurrentDatabase (
            [&] (driver::Database& db)
            {
            // One document with key "name" holds the display name in its "value" field;
            // updateDatabaseNames reads it back by the same two fields.
            db.collection (miscCollectionName.toStdString())
                .replaceOne (driver::DocumentBuilder().append ("key", "name").build(),
                             driver::DocumentBuilder().append ("key", "name").append ("value", displayName.toStdString()).build(), true);
        });
    });

    updateDatabaseNames();
    return true;
}

// Fills two parallel arrays: the display name at an index belongs to the database name at the same
// index, so both must be cleared and filled in the same order.
void DatabaseCatalogue::updateDatabaseNames()
{
    auto* client = database.getConnection().getMainClient();
    if (client == nullptr)
        return;

    database.getFailures().attempt ({ "VeskDatabase::updateDatabaseNames:", DriverErrorReaction::report, DriverErrorLine::codeAndText },
                                    [&]
                                    {
        // The server is asked before the arrays are cleared, so when the listing itself fails the
        // previous lists stay in place.
        auto names = client->listDatabaseNames();
        databaseNames.clear();
        databaseDisplayNames.clear();

        for (auto& n : names)
        {
            const auto name = juce::String::fromUTF8 (n.c_str());
            // Other databases on the same server, such as MongoDB's own "admin" and "local", are
            // left out by the prefix.
            if (name.startsWith (getDatabaseNamePrefix()))
                databaseNames.add (name);
        }

        // Only fills a gap: a name already chosen, for example by createDatabase, is kept.
        if (getDatabaseName().isEmpty() && ! databaseNames.isEmpty())
            setCurrentDatabase (databaseNames[0]);

        for (auto& name : databaseNames)
        {
            auto misc = client->database (name.toStdString()).collection (miscCollectionName.toStdString());
            auto found = misc.findOne (driver::DocumentBuilder().append ("key", "name").build());
            // Stays in place when there is no name document or its value is not a string. An entry
            // is added in either case, which keeps the two arrays aligned.
            juce::String display ("Unknown");
            if (found.has_value())
            {
                auto value = (*found)["value"];
                if (value.isValid() && value.isString())
                    display = juce::String::fromUTF8 (value.getString().c_str());
            }
            databaseDisplayNames.add (display);
        }
    });

    // Sent after a failed listing as well, but not when there is no client, because of the early
    // return above.
    database.getDatabasesChanged().sendSynchronousChangeMessage();
}

// The name is taken as given, without comparing it with the list, and is not written to the
// options as createDatabase does. The lock is released before the message goes out, because
// listeners run inside this call and should not run under it.
void DatabaseCatalogue::setCurrentDatabase (const juce::String& name)
{
    {
        const juce::ScopedLock sl (lock);
        currentDatabaseName = name;
    }
    database.getDatabasesChanged().sendSynchronousChangeMessage();
}

juce::String DatabaseCatalogue::getDatabaseName() const
{
    const juce::ScopedLock sl (lock);
    return currentDatabaseName;
}

// Reads the unlocked name list, so it belongs on the message thread, unlike getDatabaseName.
bool DatabaseCatalogue::hasDatabase() const { return ! databaseNames.isEmpty() && getDatabaseName().isNotEmpty(); }

void DatabaseCatalogue::selectDefaultDatabase()
{
    updateDatabaseNames();
    if (getDatabaseName().isEmpty() && ! databaseNames.isEmpty())
        setCurrentDatabase (databaseNames[0]);
    // Comes last so that it runs with the choice of database already made.
    database.loadSearchHistory();
}

// The id "abc" gives "abc_user". An empty result means there is no usable id, and it must be
// tested before it is used as a collection name.
std::string DatabaseCatalogue::userCollectionsMongoName (const juce::String& userId) const
{
    juce::String id = userId;
    if (id.isEmpty())
        id = database.getSignedInUserId();
    else if (! isAcceptableUserId (id))
    {
        VeskLogger::getInstance().logError ("VeskDatabase::userCollectionsMongoName:", "refusing a user id that is not a valid collection name");
        id = {};
    }

    if (id.isEmpty())
        return {};
    return (id + "_user").toStdString();
}

// The id becomes part of a collection name, where characters such as "$" and "." have a meaning of
// their own. Only 1 to 64 ASCII letters, digits, "_" and "-" pass: "user-1" is accepted, "a.b" is
// not. The test against 128 shuts out letters like "é", which isLetterOrDigit would let through.
bool DatabaseCatalogue::isAcceptableUserId (const juce::String& userId)
{
    if (userId.isEmpty() || userId.length() > 64)
        return false;
    for (auto c : userId)
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128) && c != '_' && c != '-')
            return false;
    return true;
}

//==============================================================================
bool DatabaseCatalogue::ensureSoundsCollectionIndexes (driver::Database& db, const juce::String& collectionName)
{
    // MongoDB leaves an index alone when the same one exists already, so this can be repeated. The
    // first createIndex that throws ends the run, and the indexes after it are not made.
    return database.getFailures().attempt ({ "VeskDatabase::ensureSoundsCollectionIndexes:" },
                                           [&]
                                           {
        auto sounds = db.collection (collectionName.toStdString());
        using B = driver::DocumentBuilder;
        sounds.createIndex (B().append ("filePath", 1).build());
        // Unique on the pair, not on veskUUID alone: two users may each hold the same sound, but
        // one user cannot hold it twice. Existing duplicates of the pair make this index fail.
        sounds.createIndex (B().append ("veskUUID", -1).append ("userId", -1).build(), B().append ("unique", true).build());
        // MongoDB allows one text index per collection, so another field for text search has to
        // join this index rather than get its own.
        sounds.createIndex (B().append ("searchable", "text").build());
        sounds.createIndex (B().append ("category", -1).build());
        sounds.createIndex (B().append ("userLib", -1).build());
        sounds.createIndex (B().append ("collectionsToSync", -1).build());
        sounds.createIndex (B().append ("userId", -1).build());
        sounds.createIndex (B().append ("veskUUID", -1).build());
        sounds.createIndex (B().append ("soundID", -1).build());
        // The word suggestions look up the tokens that begin with what is typed.
        sounds.createIndex (B().append ("searchableTokens", 1).build());
    });
}

// Serves both the per-user collections and "system", which are indexed alike.
bool DatabaseCatalogue::ensureUserCollectionIndexes (driver::Database& db, const juce::String& collectionName)
{
    return database.getFailures().attempt ({ "VeskDatabase::ensureUserCollectionIndexes:" },
                                           [&] {
        db.collection (collectionName.toStdString()).createIndex (driver::DocumentBuilder().append ("syncState", -1).build());
    });
}

// Can be run repeatedly: collections are made only when missing, and the root and section records
// are checked each time. Indexes are built only together with a new collection, so an index added
// to the helpers does not reach existing collections from here. The helpers have their own
// attempt, so a failed index does not stop the roots from being made.
bool DatabaseCatalogue::ensureCollectionsExist()
{
    const auto userId = database.getSignedInUserId();
    if (userId.isEmpty() || database.getConnection().getMainClient() == nullptr)
        return false;

    return database.getFailures().attempt ({ "VeskDatabase::ensureCollectionsExist:" },
                                           [&]
                                           {
        withCurrentDatabase (
            [&] (driver::Database& db)
            {
            const auto userCollection = userCollectionsMongoName (userId);
            if (! db.hasCollection (userCollection))
            {
                db.createCollection (userCollection);
                ensureUserCollectionIndexes (db, juce::String (userCollection));
            }

            if (! db.hasCollection (soundsCollectionName()))
            {
                db.createCollection (soundsCollectionName());
                ensureSoundsCollectionIndexes (db, juce::String (soundsCollectionName()));
            }

            ensureRootsAndSections (db, userCollection, userId);
        });
    });
}

namespace
{
// The section (heading) record of the id under the user's root.
CollectionInfo sectionRecord (const juce::String& id, const juce::String& name, const juce::String& owner, int access)
{
    // This root is never stored. It serves only as the parent from which getUniqueIdForChild
    // derives the section's unique id below.
    CollectionInfo root;
    root.setDefaults();
    root.setUserLibId (CollectionIds::mongoRootCollection);

    CollectionInfo section;
    section.setDefaults();
    section.setName (name);
    section.setUserLibId (id);
    section.setUserId (owner);
    section.setSource ({});
    section.setIsHeading (true);
    section.setAccess (access);
    section.setVersion (0);
    // Already as the service has it: a section is never uploaded.
    section.setSyncState (11);
    section.setUniqueId (root.getUniqueIdForChild (id));
    return section;
}
} // namespace

// The user's root has to exist before the section loop, because the update there matches the root
// document and would otherwise find nothing to add to.
void DatabaseCatalogue::ensureRootsAndSections (driver::Database& db, const std::string& userCollection, const juce::String& userId)
{
    using B = driver::DocumentBuilder;
    const auto withId = [] (const juce::String& id) { return B().append ("userLibId", id.toStdString()).build(); };

    auto user = db.collection (userCollection);
    // An existing root is left as it is, together with the children it already lists.
    if (! user.findOne (withId (CollectionIds::mongoRootCollection)).has_value())
        user.insertOne (rootDocument (userId));

    // The two sections the user's tree always has, each listed by the root once.
    const struct
    {
        const juce::String& id;
        const char* name;
        int access;
    } sections[] = { { CollectionIds::myc, "My Collections", CollectionInfoFields::Owner }, { CollectionIds::stc, "Store", CollectionInfoFields::Viewer } };
    for (const auto& s : sections)
    {
        // Built even when the section is stored already, because its unique id is needed for the
        // root's list below.
        const auto record = sectionRecord (s.id, s.name, userId, s.access);
        if (! user.findOne (withId (s.id)).has_value())
            user.insertOne (VeskDatabase::writeCollectionDocument (record));
        // The filter matches the root only while "children" lacks this id; in MongoDB "$ne" also
        // matches a missing field, so a new root without the array qualifies. A second run finds
        // the id listed and changes nothing. Both arrays grow in one update, which keeps each
        // child id and its unique id at the same index.
        user.updateOne (B().append ("userLibId", CollectionIds::mongoRootCollection.toStdString())
                            .openDocument ("children")
                            .append ("$ne", s.id.toStdString())
                            .close()
                            .build(),
                        B().openDocument ("$push")
                            .append ("children", s.id.toStdString())
                            .append ("childUniqueIds", std::to_string ((long long) record.getUniqueId()))
                            .close()
                            .build());
    }

    // The root of the system store, which watched folders and the
    // collections made under "System Collections" hang from.
    auto system = db.collection (systemCollectionName.toStdString());
    // This record belongs to the system owner rather than the user and is not pushed into the
    // user's root.
    if (! system.findOne (withId (CollectionIds::syc)).has_value())
        system.insertOne (VeskDatabase::writeCollectionDocument (
            sectionRecord (CollectionIds::syc, CollectionIds::systemCollectionsName, CollectionInfoFields::system, CollectionInfoFields::Owner)));
}

// Both ids are stored as the text "0". There is no "children" field yet; the first section pushed
// by ensureRootsAndSections creates it.
driver::Document DatabaseCatalogue::rootDocument (const juce::String& userId)
{
    return driver::DocumentBuilder()
        .append ("name", "root")
        .append ("userLibId", "mongoRootCollection")
        .append ("id", "0")
        .append ("uniqueId", "0")
        .append ("source", "")
        .append ("userId", userId.toStdString())
        .build();
}

// Inserts without looking for an existing root, so it suits only a database that has just been
// created; ensureRootsAndSections is the one that looks first.
bool DatabaseCatalogue::createRootCollections()
{
    if (database.getConnection().getMainClient() == nullptr)
        return false;

    bool inserted = false;
    database.getFailures().attempt ({ "VeskDatabase::createRootCollections:" },
                                    [&]
                                    {
        const auto collectionName = userCollectionsMongoName ({});
        if (collectionName.empty())
        {
            database.getFailures().reportText ("Cannot insert the root collection: nobody is signed in.");
            return;
        }

        const auto root = rootDocument (database.getSignedInUserId());
        withCurrentDatabase ([&] (driver::Database& db) { db.collection (collectionName).insertOne (root); });
        // Reached only when the insert did not throw, so a reported failure leaves the result
        // false.
        inserted = true;
    });
    return inserted;
}
