#pragma once

#include "search/LocalSearchStore.h"

class VeskDatabase;

// The sound store seen by the local search source: the database object's
// paging of local searches.
class VeskDatabaseSearchStore : public LocalSearchStore
{
public:
    explicit VeskDatabaseSearchStore (VeskDatabase& database);

    bool getNextBlock (const SearchQuery& query, int count, PageCallback callback) override;
    void cancelSearch() override;

private:
    VeskDatabase& database;
    SearchQuery lastQuery; // the database reads the query during the call only
};
