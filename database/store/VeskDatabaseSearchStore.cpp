/*
 * Passes local searches through to the database, handing it a stored copy of the query and turning
 * the pointer it returns into a bool.
 */
#include "database/store/VeskDatabaseSearchStore.h"

#include "database/store/VeskDatabase.h"

VeskDatabaseSearchStore::VeskDatabaseSearchStore (VeskDatabase& db)
    : database (db)
{
}

bool VeskDatabaseSearchStore::getNextBlock (const SearchQuery& query, int count, PageCallback callback)
{
    lastQuery = query;
    return database.getNextBlock (&lastQuery, count, std::move (callback)) != nullptr;
}

void VeskDatabaseSearchStore::cancelSearch() { database.cancelSearch(); }
