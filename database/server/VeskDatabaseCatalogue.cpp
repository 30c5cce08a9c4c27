/*
 * Keeps the list of databases with our name prefix, their display names and the choice of the
 * current one. Creating or renaming a database ends in updateDatabaseNames, which reads the lists
 * from the server again and tells the listeners of databasesChanged. The current name is read and
 * written under catalogueLock, and most other methods here reach their database through it.
 */
#include "database/store/VeskDatabase.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"

namespace
{
juce::String exceptionText (const std::exception& e)
{
    const juce::String text (e.what());
    return text.isEmpty() ? juce::String ("Unknown exception") : text;
}
} // namespace

// Spaces and dots are not usable in database names, so "My Sounds 2.0" becomes the prefix followed
// by "My_Sounds_2_0". Different base names can meet in one result: "a b" and "a.b" both end in
// "a_b", and createDatabase then refuses the second.
juce::String VeskDatabase::makeDatabaseName (const juce::String& baseName) { return getDatabaseNamePrefix() + baseName.replace (" ", "_").replace (".", "_"); }

bool VeskDatabase::createDatabase (const juce::String& baseName, const juce::String& displayName)
{
    const juce::String prefix { "VeskDatabase::createDatabase:" };

    if (baseName.isEmpty() || ! mainClient.has_value())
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
        // The name is set before the database is filled because setDatabaseDisplayName, called at
        // the end, finds its database through getDatabaseName.
        const juce::ScopedLock lock (catalogueLock);
        currentDatabaseName = name;
    }
    Options::setValue (OptionKeys::CurrentDatabase, name);

    try
    {
        auto db = (*mainClient)->database (name.toStdString());

        auto system = db.collection ("system");
        // Dropping before creating makes sure the collection starts empty.
        system.drop();
        db.createCollection ("system");
        ensureUserCollectionIndexes (db, "system");

        auto queue = db.collection ("dbOpsQueue");
        queue.drop();
        db.createCollection ("dbOpsQueue");

        auto misc = db.collection (miscCollectionName.toStdString());
        // The final true makes this an upsert: a version document that exists is updated,
        // otherwise one is inserted. A new database thus starts at the current schema version.
        misc.updateOne (driver::DocumentBuilder().openDocument ("version").append ("$exists", true).close().build(),
                        driver::DocumentBuilder()
                            .openDocument ("$set")
                            .append ("version", SchemaUpdater::currentVersion)
                            .append ("inprogress", false)
                            .close()
                            .build(),
                        true);

        createRootCollections();
        updateDatabaseNames();
    }
    catch (const driver::DriverException& e)
    {
        mongoFailure (e, true);
    }
    catch (const std::exception& e)
    {
        VeskLogger::getInstance().logError (prefix, exceptionText (e));
    }

    // With an empty display name this returns without writing, and the database is listed as
    // "Unknown" until it gets a name.
    setDatabaseDisplayName (displayName);
    return true;
}

bool VeskDatabase::setDatabaseDisplayName (const juce::String& displayName)
{
    if (displayName.isEmpty() || ! mainClient.has_value())
        return false;

    try
    {
        auto misc = (*mainClient)->database (getDatabaseName().toStdString()).collection (miscCollectionName.toStdString());
        // The document with key "name" is replaced whole, or inserted if there is none, so
        // repeated renaming does not add further documents. The version document in the same
        // collection does not match and stays.
        misc.replaceOne (driver::DocumentBuilder().append ("key", "name").build(),
                         driver::DocumentBuilder().append ("key", "name").append ("value", displayName.toStdString()).build(), true);
    }
    catch (const driver::DriverException&)
    {
        reportGenericMongoError();
    }

    // Reads the lists again so that the new display name shows up and the listeners hear of it.
    updateDatabaseNames();
    return true;
}

void VeskDatabase::updateDatabaseNames()
{
    if (! mainClient.has_value())
        return;

    try
    {
        // The names are fetched before the lists are cleared, so a listing that throws leaves the
        // previous lists in place.
        auto names = (*mainClient)->listDatabaseNames();
        databaseNames.clear();
        databaseDisplayNames.clear();

        for (auto& n : names)
        {
            const auto name = juce::String::fromUTF8 (n.c_str());
            // The server also lists databases that are not ours, such as its own "admin"; the
            // prefix keeps them out.
            if (name.startsWith (getDatabaseNamePrefix()))
                databaseNames.add (name);
        }

        // A current database that is already set is kept; only an empty choice falls to the first
        // name listed.
        if (getDatabaseName().isEmpty() && ! databaseNames.isEmpty())
            setCurrentDatabase (databaseNames[0]);

        for (auto& name : databaseNames)
        {
            auto misc = (*mainClient)->database (name.toStdString()).collection (miscCollectionName.toStdString());
            auto found = misc.findOne (driver::DocumentBuilder().append ("key", "name").build());
            juce::String display ("Unknown");
            if (found.has_value())
            {
                auto value = (*found)["value"];
                if (value.isValid() && value.isString())
                    display = juce::String::fromUTF8 (value.getString().c_str());
            }
            // One entry is added for each name, "Unknown" included, so that the same index fits
            // both lists.
            databaseDisplayNames.add (display);
        }
    }
    catch (const driver::DriverException& e)
    {
        const juce::String what (e.what());
        VeskLogger::getInstance().logError ("VeskDatabase::updateDatabaseNames:",
                                            juce::String::formatted ("failure: %ld, %s", (long) e.getErrorCode(),
                                                                     (what.isEmpty() ? juce::String ("Unknown exception") : what).toRawUTF8()));
        mongoFailure (e, true);
    }

    // The listeners run before this returns, and they are told after a failed read too.
    databasesChanged.sendSynchronousChangeMessage();
}

void VeskDatabase::setCurrentDatabase (const juce::String& name)
{
    {
        // The lock covers only the assignment and is released before the listeners are called.
        const juce::ScopedLock lock (catalogueLock);
        currentDatabaseName = name;
    }
    databasesChanged.sendSynchronousChangeMessage();
}

juce::String VeskDatabase::getDatabaseName() const
{
    // The copy is made under the lock, so the caller holds a string that a later change of
    // database does not affect.
    const juce::ScopedLock lock (catalogueLock);
    return currentDatabaseName;
}

bool VeskDatabase::hasDatabase() const { return ! databaseNames.isEmpty() && getDatabaseName().isNotEmpty(); }

void VeskDatabase::selectDefaultDatabase()
{
    updateDatabaseNames();
    if (getDatabaseName().isEmpty() && ! databaseNames.isEmpty())
        setCurrentDatabase (databaseNames[0]);
    // The search history (loadSearchHistory) is loaded here once its store exists.
}

std::string VeskDatabase::userCollectionsMongoName (const juce::String& userId) const
{
    // An empty argument stands for the signed-in user. An id passed in must be acceptable as part
    // of a collection name, otherwise it is emptied and the result is empty as well.
    juce::String id = userId;
    if (id.isEmpty())
        id = getSignedInUserId();
    else if (! isAcceptableUserId (id))
    {
        VeskLogger::getInstance().logError ("VeskDatabase::userCollectionsMongoName:", "refusing a user id that is not a valid collection name");
        id = {};
    }

    // Without this check a missing id would yield the name "_user"; with the id "abc" the result
    // is "abc_user".
    if (id.isEmpty())
        return {};
    return (id + "_user").toStdString();
}
