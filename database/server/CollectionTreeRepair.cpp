#include "database/server/CollectionTreeRepair.h"

#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/Cursor.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/DriverException.h"

#include <map>
#include <set>
#include <vector>

namespace
{
const char* const repairPrefix = "VeskDatabase::adoptOrphanedCollections:";

void logDriverError (const char* what, const driver::DriverException& e)
{
    VeskLogger::getInstance().logError (repairPrefix, juce::String (what) + e.getCategoryMessage() + "\n...Error: " + e.what());
}

driver::Document stringArray (const std::vector<std::string>& items)
{
    auto array = driver::DocumentBuilder::array();
    for (auto& item : items)
        array.push (item);
    return array.build();
}

struct StoredCopy
{
    driver::Document id; // {"_id": ...}
    bool hasId = false;
};
} // namespace

bool CollectionTreeRepair::adoptOrphanedCollections (driver::Database& database, const juce::String& collectionName, const juce::String& rootId)
{
    auto& log = VeskLogger::getInstance();
    auto collections = database.collection (collectionName.toStdString());
    const auto root = rootId.toStdString();

    std::vector<std::string> ids, duplicates, childIds;
    std::set<std::string> known;
    std::map<std::string, std::vector<StoredCopy>> copies;
    try
    {
        for (auto& document : collections.find (driver::Document()))
        {
            auto libId = document["userLibId"];
            if (libId.isString())
            {
                const auto id = libId.getString();
                if (known.insert (id).second)
                    ids.push_back (id);
                else
                {
                    log.logWarning (repairPrefix, "Duplicate Collection: " + juce::String (id));
                    duplicates.push_back (id);
                }
                copies[id].push_back ({ driver::DocumentBuilder().append ("_id", document["_id"]).build(), document.has ("id") });
            }
            auto children = document["children"];
            if (children.isArray())
                for (auto& child : children.getArrayElements())
                    childIds.push_back (child.getString());
        }
    }
    catch (const driver::DriverException& e)
    {
        logDriverError ("Mongo error while reading user collections: ", e);
        return false;
    }
    catch (const std::exception& e)
    {
        log.logError (repairPrefix, e.what());
        return false;
    }

    log.logDebug (repairPrefix, "Removing Duplicates...");
    try
    {
        // Copies without "id" go when another copy carries one; when none
        // does, the first copy stays and the others go.
        auto doomed = driver::DocumentBuilder::array();
        std::set<std::string> handled;
        for (auto& id : duplicates)
        {
            if (! handled.insert (id).second)
                continue;
            auto& all = copies[id];
            bool anyHasId = false;
            for (auto& copy : all)
                anyHasId = anyHasId || copy.hasId;
            for (size_t i = anyHasId ? 0 : 1; i < all.size(); ++i)
                if (! all[i].hasId)
                    doomed.push (all[i].id["_id"]);
        }
        collections.deleteMany (driver::DocumentBuilder().openDocument ("_id").appendArray ("$in", doomed.build()).close().build());
    }
    catch (const driver::DriverException& e)
    {
        logDriverError ("Mongo error while deleting user collections: ", e);
        return false;
    }

    log.logDebug (repairPrefix, "Adopting Orphans...");
    try
    {
        const std::set<std::string> listed (childIds.begin(), childIds.end());
        std::vector<std::string> orphans;
        for (auto& id : ids)
            if (id != "mongoRootCollection" && id != root && listed.count (id) == 0)
            {
                log.logWarning (repairPrefix, "Orphaned Collection: " + juce::String (id));
                orphans.push_back (id);
            }
        collections.updateOne (driver::DocumentBuilder().append ("userLibId", root).build(), driver::DocumentBuilder()
                                                                                                 .openDocument ("$push")
                                                                                                 .openDocument ("children")
                                                                                                 .appendArray ("$each", stringArray (orphans))
                                                                                                 .close()
                                                                                                 .close()
                                                                                                 .build());
    }
    catch (const driver::DriverException& e)
    {
        logDriverError ("Mongo error while updating user collections: ", e);
        return false;
    }

    log.logDebug (repairPrefix, "Abandoning Missing...");
    try
    {
        std::vector<std::string> missing;
        for (auto& id : childIds)
            if (known.count (id) == 0)
            {
                log.logWarning (repairPrefix, "Missing Collection: " + juce::String (id));
                missing.push_back (id);
            }
        const auto missingArray = stringArray (missing);
        collections.updateMany (driver::Document(), driver::DocumentBuilder().openDocument ("$pullAll").appendArray ("children", missingArray).close().build());
        auto sounds = database.collection ("sounds");
        sounds.updateMany (driver::DocumentBuilder().openDocument ("userLib").appendArray ("$in", missingArray).close().build(),
                           driver::DocumentBuilder()
                               .openDocument ("$pullAll")
                               .appendArray ("userLib", missingArray)
                               .appendArray ("collectionsToSync", missingArray)
                               .close()
                               .build());
        sounds.deleteMany (driver::DocumentBuilder()
                               .appendArray ("userLib", driver::DocumentBuilder::array().build())
                               .appendArray ("collectionsToSync", driver::DocumentBuilder::array().build())
                               .build());
    }
    catch (const driver::DriverException& e)
    {
        logDriverError ("Mongo error while removing missing collections: ", e);
        return false;
    }
    return true;
}
