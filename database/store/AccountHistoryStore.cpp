/*
 * Keeps the list of searched texts in memory as the working copy and mirrors it, with the last
 * login, into the current database. Both values are written through replaceMiscValue, and a change
 * to the list stores the whole joined string again rather than one entry. Only loadSearchHistory
 * reads the store back. The constructor loads nothing, so call loadSearchHistory before the first
 * add: an add to an unloaded list replaces the stored history with that one text.
 */
#include "database/store/AccountHistoryStore.h"

#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/store/VeskDatabase.h"

AccountHistoryStore::AccountHistoryStore (VeskDatabase& owner)
    : database (owner)
{
}

void AccountHistoryStore::replaceMiscValue (const juce::String& prefix, const std::string& key, const juce::String& value)
{
    // Without a connection the write is skipped, but the list in memory has already changed; the
    // next save while connected stores it whole.
    if (! database.getConnection().isConnected())
        return;

    database.getFailures().attempt ({ prefix, DriverErrorReaction::reportGeneric },
                                    [&]
                                    {
        database.getConnection().withDatabase (database.getDatabaseName(),
                                               [&] (driver::Database& db)
                                               {
            // The new document repeats the key because a replace swaps the whole document; without
            // it the next lookup by key would find nothing.
            db.collection (DatabaseCatalogue::miscCollectionName.toStdString())
                .replaceOne (driver::DocumentBuilder().append ("key", key).build(),
                             driver::DocumentBuilder().append ("key", key).append ("value", value.toStdString()).build(), true);
        });
    });
}

void AccountHistoryStore::setLastLogin (const juce::String& email) { replaceMiscValue ("VeskDatabase::setLastLogin:", "lastLogin", email); }

void AccountHistoryStore::addToSearchHistory (const juce::String& text)
{
    if (text.isEmpty())
        return;

    // Removing first moves a repeated text to the front instead of listing it twice: a,b,c,d,e
    // plus c gives c,a,b,d,e, while f gives f,a,b,c,d. The comparison is case-sensitive.
    searchHistory.removeString (text, false);
    searchHistory.insert (0, text);
    while (searchHistory.size() > searchHistoryLength)
        searchHistory.remove (searchHistory.size() - 1);
    saveSearchHistory();
}

void AccountHistoryStore::saveSearchHistory() { replaceMiscValue ("VeskDatabase::saveSearchHistory:", "searchHistory", searchHistory.joinIntoString ("|")); }

void AccountHistoryStore::loadSearchHistory()
{
    const auto databaseName = database.getDatabaseName();
    if (databaseName.isEmpty() || ! database.getConnection().isConnected())
        return;

    juce::String stored;
    database.getFailures().attempt ({ "VeskDatabase::loadSearchHistory:", DriverErrorReaction::report },
                                    [&]
                                    {
        database.getConnection().withDatabase (databaseName,
                                               [&] (driver::Database& db)
                                               {
            auto found =
                db.collection (DatabaseCatalogue::miscCollectionName.toStdString()).findOne (driver::DocumentBuilder().append ("key", "searchHistory").build());
            if (found.has_value())
                stored = juce::String ((*found)["value"].asStringOr (""));
        });
    });

    // Still empty when no document was found or its value is empty; the list in memory then stays
    // as it is.
    if (stored.isEmpty())
        return;

    // A "|" between double quotes does not split; the quotes stay in the entry; empty pieces are kept.
    searchHistory.clear();
    searchHistory.addTokens (stored, "|", "\"");
}

void AccountHistoryStore::clearSearchHistory()
{
    searchHistory.clear();
    saveSearchHistory();
}
