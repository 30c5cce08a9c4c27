/*
 * Repairs a stored tree in four steps: read all documents into memory, delete redundant copies,
 * attach unreachable collections to the root, then remove references to collections without a
 * document. The last three steps all work from the snapshot taken by the first and do not read the
 * collections again. Each step has its own error handling, and a failure returns false before the
 * next one starts.
 */
#include "database/server/CollectionTreeRepair.h"

#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/Cursor.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/driver/DriverException.h"

#include <deque>
#include <map>
#include <set>
#include <vector>

namespace
{
const char* const repairPrefix = "VeskDatabase::adoptOrphanedCollections:";
const char* const mongoRootId = "mongoRootCollection";

// Logs both the category's short text for the code and the driver's full message.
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

driver::Document emptyArray() { return driver::DocumentBuilder::array().build(); }

// The collection a stored document stands for: its "userLibId" text, or its
// "id" text when "userLibId" is damaged; empty when neither is text.
std::string collectionIdOf (const driver::Document& document)
{
    if (auto libId = document["userLibId"]; libId.isString())
        return libId.getString();
    if (auto id = document["id"]; id.isString())
        return id.getString();
    return {};
}

// One stored document among those that share a collection id. Its "_id" is what tells the copies
// apart when some of them are deleted.
struct StoredCopy
{
    driver::Document id; // {"_id": ...}
    bool hasId = false;
};

// What the read of the collections collection found, in cursor order.
struct StoredTree
{
    // ids holds each collection once, in read order; duplicates gains an entry for every further
    // copy, so three copies of one id put it there twice. childIds collects the children of all
    // documents and may repeat.
    std::vector<std::string> ids, duplicates, childIds;
    std::set<std::string> known;
    std::map<std::string, std::vector<StoredCopy>> copies;
    std::map<std::string, std::vector<std::string>> childrenOf; // every copy's list, in order

    void add (const driver::Document& document)
    {
        const auto id = collectionIdOf (document);
        // A document without a usable id is not registered as a collection, but its children are
        // still gathered below, so they count as listed.
        if (! id.empty())
        {
            // insert reports false in second when the id was seen before, which marks this
            // document as a further copy.
            if (known.insert (id).second)
                ids.push_back (id);
            else
            {
                VeskLogger::getInstance().logWarning (repairPrefix, "Duplicate Collection: " + juce::String (id));
                duplicates.push_back (id);
            }
            copies[id].push_back ({ driver::DocumentBuilder().append ("_id", document["_id"]).build(), document.has ("id") });
        }
        auto children = document["children"];
        if (children.isArray())
            for (auto& child : children.getArrayElements())
            {
                childIds.push_back (child.getString());
                if (! id.empty())
                    childrenOf[id].push_back (childIds.back());
            }
    }

    // Copies without "id" go when another copy carries one; when none does,
    // the first copy stays and the others go.
    driver::Document doomedDuplicates()
    {
        auto doomed = driver::DocumentBuilder::array();
        std::set<std::string> handled;
        for (auto& id : duplicates)
        {
            // An id with three or more copies occurs several times in duplicates; handling it once
            // keeps its copies from being added again.
            if (! handled.insert (id).second)
                continue;
            auto& all = copies[id];
            bool anyHasId = false;
            for (auto& copy : all)
                anyHasId = anyHasId || copy.hasId;
            // With no "id" in any copy the loop starts at 1 and spares the first. With copies [no
            // id, id, no id] it starts at 0 and picks the first and third. Copies that carry an
            // "id" are never picked, so several of them can remain.
            for (size_t i = anyHasId ? 0 : 1; i < all.size(); ++i)
                if (! all[i].hasId)
                    doomed.push (all[i].id["_id"]);
        }
        return doomed.build();
    }

    // Collections that cannot be reached from the root: first those that no
    // collection lists, then, for each ring of collections that list only one
    // another, the first of the ring in read order.
    std::vector<std::string> unreachable (const std::string& root)
    {
        std::vector<std::string> found;
        std::set<std::string> reached;
        // Marks everything below a collection, breadth first. Ids already reached are skipped,
        // which ends the walk when collections list one another in a circle.
        auto reach = [&] (const std::string& from)
        {
            std::deque<std::string> queue { from };
            while (! queue.empty())
            {
                const auto id = queue.front();
                queue.pop_front();
                if (! reached.insert (id).second)
                    continue;
                for (auto& child : childrenOf[id])
                    queue.push_back (child);
            }
        };
        // Reaching the adopted collection at once marks its descendants too, so they stay under it
        // and are not adopted separately.
        auto adopt = [&] (const std::string& id)
        {
            VeskLogger::getInstance().logWarning (repairPrefix, "Orphaned Collection: " + juce::String (id));
            found.push_back (id);
            reach (id);
        };

        // Example: the root lists A, B is listed nowhere and lists C, and D and E list each other.
        // The first loop adopts B and thereby reaches C. After the roots are walked, the second
        // loop finds D unreached and adopts it, which reaches E. The result is B, D.
        const std::set<std::string> listed (childIds.begin(), childIds.end());
        for (auto& id : ids)
            if (id != mongoRootId && id != root && listed.count (id) == 0)
                adopt (id);

        // Both roots must be walked before the second loop, or it would adopt the root itself and
        // collections that are already attached.
        reach (mongoRootId);
        reach (root);
        for (auto& id : ids)
            if (reached.count (id) == 0)
                adopt (id);
        return found;
    }

    // Ids that some document lists as a child but no document stands for. An id listed in several
    // places is returned and logged as often.
    std::vector<std::string> missingChildren() const
    {
        std::vector<std::string> missing;
        for (auto& id : childIds)
            if (known.count (id) == 0)
            {
                VeskLogger::getInstance().logWarning (repairPrefix, "Missing Collection: " + juce::String (id));
                missing.push_back (id);
            }
        return missing;
    }
};

// Takes the missing collections out of every list and out of the sounds;
// deletes the sounds of soundOwner that this left in no collection.
void abandonMissing (driver::Database& database, driver::Collection& collections, const std::vector<std::string>& missing, const juce::String& soundOwner)
{
    const auto missingArray = stringArray (missing);
    // The empty filter applies the removal to every collection document.
    collections.updateMany (driver::Document(), driver::DocumentBuilder().openDocument ("$pullAll").appendArray ("children", missingArray).close().build());

    auto sounds = database.collection ("sounds");
    const auto listingMissing = driver::DocumentBuilder().openDocument ("userLib").appendArray ("$in", missingArray).close().build();
    auto losing = driver::DocumentBuilder::array();
    bool anyLosing = false;
    // The affected sounds must be noted before the update below, because afterwards their
    // "userLib" no longer names the missing collections and this filter would not find them.
    if (soundOwner.isNotEmpty() && ! missing.empty())
    {
        auto ownFilter = driver::DocumentBuilder().appendAll (listingMissing).append ("userId", soundOwner.toStdString()).build();
        for (auto& sound : sounds.find (ownFilter))
        {
            losing.push (sound["_id"]);
            anyLosing = true;
        }
    }

    sounds.updateMany (listingMissing, driver::DocumentBuilder()
                                           .openDocument ("$pullAll")
                                           .appendArray ("userLib", missingArray)
                                           .appendArray ("collectionsToSync", missingArray)
                                           .close()
                                           .build());
    // Only sounds noted above are candidates, and both lists must now be empty. A sound in [X, Y]
    // with X missing keeps [Y] and survives; one in [X] alone is deleted if it also has nothing
    // left in "collectionsToSync". Sounds that were in no collection before are untouched.
    if (anyLosing)
        sounds.deleteMany (driver::DocumentBuilder()
                               .openDocument ("_id")
                               .appendArray ("$in", losing.build())
                               .close()
                               .appendArray ("userLib", emptyArray())
                               .appendArray ("collectionsToSync", emptyArray())
                               .build());
}
} // namespace

bool CollectionTreeRepair::adoptOrphanedCollections (driver::Database& database, const juce::String& collectionName, const juce::String& rootId,
                                                     const juce::String& soundOwner)
{
    auto& log = VeskLogger::getInstance();
    auto collections = database.collection (collectionName.toStdString());
    const auto root = rootId.toStdString();

    StoredTree stored;
    try
    {
        for (auto& document : collections.find (driver::Document()))
            stored.add (document);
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
        // Selecting by "_id" removes exactly the chosen copies; the collection id would match the
        // copy to be kept as well. With nothing to remove the list is empty and matches no
        // document.
        collections.deleteMany (driver::DocumentBuilder().openDocument ("_id").appendArray ("$in", stored.doomedDuplicates()).close().build());
    }
    catch (const driver::DriverException& e)
    {
        logDriverError ("Mongo error while deleting user collections: ", e);
        return false;
    }

    log.logDebug (repairPrefix, "Adopting Orphans...");
    try
    {
        // $each adds the ids one by one; without it $push would append the whole array as a single
        // element. The ids are worked out before the update is sent, so orphan warnings are logged
        // even if it then fails.
        collections.updateOne (driver::DocumentBuilder().append ("userLibId", root).build(), driver::DocumentBuilder()
                                                                                                 .openDocument ("$push")
                                                                                                 .openDocument ("children")
                                                                                                 .appendArray ("$each", stringArray (stored.unreachable (root)))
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
        // The missing ids come from the first read, so lists in copies deleted since then still
        // contribute to them.
        abandonMissing (database, collections, stored.missingChildren(), soundOwner);
    }
    catch (const driver::DriverException& e)
    {
        logDriverError ("Mongo error while removing missing collections: ", e);
        return false;
    }
    return true;
}
