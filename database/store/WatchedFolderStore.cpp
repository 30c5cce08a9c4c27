/*
 * Looks up the collections of watched folders by path and removes sound documents that have no
 * path. The lookups build a filter, run it on the caller's client and turn the documents into
 * CollectionInfo records through the owning database. Database work runs inside the owner's
 * failure handler, so a failed lookup comes back as an ordinary result and not as an error value.
 */
#include "database/store/WatchedFolderStore.h"

#include "database/driver/Collection.h"
#include "database/driver/Cursor.h"
#include "database/driver/DocumentBuilder.h"
#include "database/store/VeskDatabase.h"

WatchedFolderStore::WatchedFolderStore (VeskDatabase& owner)
    : database (owner)
{
}

std::pair<juce::Array<CollectionInfo>, juce::StringArray> WatchedFolderStore::findCollectionsForFoldersWithMissingWithClient (const juce::StringArray& folders,
                                                                                                                              driver::Client& client)
{
    std::pair<juce::Array<CollectionInfo>, juce::StringArray> result;
    if (folders.isEmpty())
        return result;

    // Holds the paths the query found, so that the loop at the end can tell which folders have no
    // collection.
    juce::StringArray watched;
    const bool asked = database.getFailures().attempt ({ "VeskDatabase::findCollectionsForFoldersWithMissingWithClient:", DriverErrorReaction::report,
                                                         DriverErrorLine::codeAndText },
                                                       [&]
                                                       {
        // Builds one filter for all folders, { watchedPath: { $in: [...] } }, so the lookup takes
        // a single query. The first close ends the array, the second the inner document.
        driver::DocumentBuilder filter;
        filter.openDocument ("watchedPath").openArray ("$in");
        for (auto& folder : folders)
            filter.push (folder.toStdString());
        filter.close().close();

        auto system = client.database (database.getDatabaseName().toStdString()).collection (database.getCollections().storeNameFor (true));
        auto cursor = system.find (filter.build());
        for (auto& document : cursor)
        {
            auto collection = database.readCollectionDocument (document);
            watched.add (collection.getWatchedPath());
            result.first.add (std::move (collection));
        }
    });

    // When the query failed, each folder counts as missing. The false makes the comparison respect
    // case, as the query does. A missing folder given twice is listed twice: for A, B, A with only
    // B found, the result is A, A.
    for (auto& folder : folders)
        if (! asked || ! watched.contains (folder, false))
            result.second.add (folder);
    return result;
}

CollectionInfo WatchedFolderStore::findCollectionForFolderWithClient (const juce::String& folder, driver::Client& client)
{
    // Stays a default record both when no document matches and when the query fails, so callers
    // can't tell these two apart.
    CollectionInfo result;
    database.getFailures().attempt ({ "VeskDatabase::findCollectionForFolderWithClient:", DriverErrorReaction::report, DriverErrorLine::codeAndText },
                                    [&]
                                    {
        auto system = client.database (database.getDatabaseName().toStdString()).collection (database.getCollections().storeNameFor (true));
        if (auto document = system.findOne (driver::DocumentBuilder().append ("watchedPath", folder.toStdString()).build()))
            result = database.readCollectionDocument (*document);
    });
    return result;
}

void WatchedFolderStore::deleteEntriesWithInvalidKeys()
{
    auto* client = database.getConnection().getMainClient();
    if (client == nullptr)
        return;

    database.getFailures().attempt ({ "VeskDatabase::deleteEntriesWithInvalidKeys:", DriverErrorReaction::logOnly, DriverErrorLine::messageCodeAndText,
                                      "Mongo error while deleting entries... " },
                                    [&]
                                    {
        // In MongoDB, comparing a field with null also matches documents that lack the field, so
        // this one filter covers both cases.
        client->database (database.getDatabaseName().toStdString())
            .collection (VeskDatabase::soundsCollectionName())
            .deleteMany (driver::DocumentBuilder().appendNull ("filePath").build());
    });
}
