/*
 * Creates the collections and indexes the database relies on, and inserts the root collection
 * document. ensureCollectionsExist makes what is missing for the signed-in user and indexes each
 * new collection, while the two index methods can also be called for collections that already
 * exist, as timerTick does. Driver errors go through mongoFailure and so set the shared failure
 * flag; other standard exceptions caught here are only logged. All of it needs mainClient to be
 * connected first.
 */
#include "database/store/VeskDatabase.h"

#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"

namespace
{
juce::String exceptionText (const std::exception& e)
{
    const juce::String text (e.what());
    return text.isEmpty() ? juce::String ("Unknown exception") : text;
}
} // namespace

bool VeskDatabase::ensureSoundsCollectionIndexes (driver::Database& db, const juce::String& collectionName)
{
    try
    {
        auto sounds = db.collection (collectionName.toStdString());
        using B = driver::DocumentBuilder;
        // The indexes are built one by one, so an exception leaves the earlier ones in place and
        // skips the rest. Running this again is fine, because MongoDB ignores a request for an
        // identical index.
        sounds.createIndex (B().append ("filePath", 1).build());
        // Uniqueness covers the pair: two users may each hold the same veskUUID, but one user
        // can't hold it twice. Existing duplicates make this call fail, and the indexes after it
        // are then not built.
        sounds.createIndex (B().append ("veskUUID", -1).append ("userId", -1).build(), B().append ("unique", true).build());
        // MongoDB allows one text index per collection, so another searchable text field would
        // have to join this index.
        sounds.createIndex (B().append ("searchable", "text").build());
        sounds.createIndex (B().append ("category", -1).build());
        sounds.createIndex (B().append ("userLib", -1).build());
        sounds.createIndex (B().append ("collectionsToSync", -1).build());
        sounds.createIndex (B().append ("userId", -1).build());
        sounds.createIndex (B().append ("veskUUID", -1).build());
        sounds.createIndex (B().append ("soundID", -1).build());
        return true;
    }
    catch (const driver::DriverException& e)
    {
        mongoFailure (e, true);
    }
    catch (const std::exception& e)
    {
        VeskLogger::getInstance().logError ("VeskDatabase::ensureSoundsCollectionIndexes:", exceptionText (e));
    }
    return false;
}

bool VeskDatabase::ensureUserCollectionIndexes (driver::Database& db, const juce::String& collectionName)
{
    try
    {
        db.collection (collectionName.toStdString()).createIndex (driver::DocumentBuilder().append ("syncState", -1).build());
        return true;
    }
    catch (const driver::DriverException& e)
    {
        mongoFailure (e, true);
    }
    catch (const std::exception& e)
    {
        VeskLogger::getInstance().logError ("VeskDatabase::ensureUserCollectionIndexes:", exceptionText (e));
    }
    return false;
}

bool VeskDatabase::ensureCollectionsExist()
{
    // An empty id means nobody is signed in or the id was refused. Stopping here avoids building a
    // collection name without a user.
    const auto userId = getSignedInUserId();
    if (userId.isEmpty() || ! mainClient.has_value())
        return false;

    try
    {
        auto db = (*mainClient)->database (getDatabaseName().toStdString());
        const auto userCollection = userCollectionsMongoName (userId);

        if (! db.hasCollection (userCollection))
        {
            db.createCollection (userCollection);
            // The index result is not passed on: true from this method means that both collections
            // exist, not that their indexes were built.
            ensureUserCollectionIndexes (db, juce::String (userCollection));
        }

        if (! db.hasCollection (soundsCollectionName()))
        {
            db.createCollection (soundsCollectionName());
            ensureSoundsCollectionIndexes (db, juce::String (soundsCollectionName()));
        }
        return true;
    }
    catch (const driver::DriverException& e)
    {
        mongoFailure (e, true);
    }
    return false;
}

bool VeskDatabase::createRootCollections()
{
    if (! mainClient.has_value())
        return false;

    try
    {
        auto root = driver::DocumentBuilder()
                        .append ("name", "root")
                        .append ("userLibId", "mongoRootCollection")
                        .append ("id", "0")
                        .append ("uniqueId", "0")
                        .append ("source", "")
                        .append ("userId", getSignedInUserId().toStdString())
                        .build();

        // The empty argument stands for the signed-in user. The name comes back empty when there
        // is none, and that is tested before the database is opened or written to.
        const auto collectionName = userCollectionsMongoName ({});
        if (collectionName.empty())
        {
            mongoFailure (juce::String ("Cannot insert the root collection: nobody is signed in."));
            return false;
        }

        auto db = (*mainClient)->database (getDatabaseName().toStdString());
        db.collection (collectionName).insertOne (root);
        return true;
    }
    catch (const driver::DriverException& e)
    {
        mongoFailure (e, true);
    }
    catch (const std::exception& e)
    {
        VeskLogger::getInstance().logError ("VeskDatabase::createRootCollections:", exceptionText (e));
    }
    return false;
}
