#pragma once

// The application's database object on a database of a running stand-in
// server, signed in as a user, for the sync tests and benchmarks that need
// the real store. With prepare, the database is emptied and given its
// collections, indexes and root collection.

#include "database/server/DatabaseAccount.h"
#include "database/store/VeskDatabase.h"

#include <memory>

namespace orvanta::test
{
inline std::unique_ptr<VeskDatabase> connectSyncStore (int port, const char* databaseName, const juce::String& userId, bool prepare)
{
    auto db = std::make_unique<VeskDatabase>();
    db->getServerProcess().setProductProcessWord ({});
    db->getServerProcess().setExecutable (juce::File());
    auto account = std::make_shared<SettableDatabaseAccount>();
    account->set (userId, DatabaseAccount::signedInBit);
    db->setAccount (account);
    db->openPool (port);
    db->setCurrentDatabase (databaseName);
    db->getStartup().setState (InitState::initStateCompleted);

    if (prepare)
    {
        auto database = db->getConnection().getMainClient()->database (databaseName);
        database.drop();
        for (auto* name : { "sounds", "system", "dbOpsQueue", "misc" })
            database.createCollection (name);
        database.createCollection (db->userCollectionsMongoName ({}));
        db->ensureSoundsCollectionIndexes (database, "sounds");
        db->createRootCollections();
    }
    db->resumeSavedJobs();
    return db;
}
} // namespace orvanta::test
