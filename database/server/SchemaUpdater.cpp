/*
 * Looks up the schema version of a database in its misc collection through a client it does not
 * own, and writes nothing.
 */
#include "database/server/SchemaUpdater.h"

#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/Database.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/DriverException.h"

// Only the pointer to the client is kept, so that client has to stay alive for as long as versions
// are read.
VersionCheckingSchemaUpdater::VersionCheckingSchemaUpdater (const Setup& setup)
    : names (setup.databaseNames)
    , client (setup.client)
    , miscCollection (setup.miscCollection)
{
}

std::shared_ptr<SchemaUpdater> VersionCheckingSchemaUpdater::create (const Setup& setup) { return std::make_shared<VersionCheckingSchemaUpdater> (setup); }

int VersionCheckingSchemaUpdater::getDatabaseVersion (const juce::String& databaseName)
{
    if (client == nullptr || databaseName.isEmpty())
        return 0;

    try
    {
        auto misc = client->database (databaseName.toStdString()).collection (miscCollection.toStdString());
        // Matches on the presence of the field, not its value, because the collection also holds
        // other documents, such as the one with the display name.
        auto filter = driver::DocumentBuilder().openDocument ("version").append ("$exists", true).close().build();
        if (auto found = misc.findOne (filter))
            return (int) (*found)["version"].asInt64Or (0);
    }
    catch (const driver::DriverException& e)
    {
        VeskLogger::getInstance().logError ("VersionCheckingSchemaUpdater::getDatabaseVersion:",
                                            juce::String ("failure reading the schema version of ") + databaseName + ": " + e.what());
    }
    // Reached when there is no client, no version document or a failed read, so 0 covers all of
    // these.
    return 0;
}
