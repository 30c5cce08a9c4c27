// The membership of sounds in collections and the sync bookkeeping of cloud
// collections: the "userLib" and "collectionsToSync" arrays of the sound
// documents.

#include "core/SoundFieldInfo.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/FindOptions.h"
#include "database/store/CollectionStore.h"
#include "database/store/DatabaseThreadJob.h"
#include "database/store/VeskDatabase.h"

namespace
{
// juce::String holds Unicode text while the driver takes std::string, so every id is turned into
// UTF-8 before it enters a filter or an update.
std::string toStd (const juce::String& s) { return s.toStdString(); }

FailureSite logOnly (const juce::String& prefix, const juce::String& message)
{
    return { prefix, DriverErrorReaction::logOnly, DriverErrorLine::messageCodeAndText, message };
}

// Builds the condition { "$in": [ids] }, to be appended as the value of a field. An empty list is
// a valid condition that matches no document, so callers need no special case for it.
driver::Document idsIn (const juce::StringArray& ids)
{
    driver::DocumentBuilder b;
    b.openArray ("$in");
    for (auto& id : ids)
        b.push (toStd (id));
    b.close();
    return b.build();
}

// Ids per statement of a membership update: a long "$in" list costs the
// server a comparison with every element for every candidate document.
constexpr int idsPerStatement = 250;

// Applies update to the sounds with the given veskUUIDs, in one ordered bulk
// write of statements over slices of the list.
void updateByVeskUuid (driver::Collection& sounds, const juce::StringArray& ids, const driver::Document& update)
{
    // The slices become statements of one bulk write, so a long list still costs one execute call.
    // With 600 ids the loop starts at 0, 250 and 500 and adds statements for 250, 250 and 100 ids.
    // As the write is ordered, an error in one statement keeps the later ones from running.
    auto bulk = sounds.createBulkWrite (true);
    for (int begin = 0; begin < ids.size(); begin += idsPerStatement)
    {
        juce::StringArray slice;
        for (int i = begin; i < juce::jmin (ids.size(), begin + idsPerStatement); ++i)
            slice.add (ids[i]);
        bulk.updateMany (driver::DocumentBuilder().append ("veskUUID", idsIn (slice)).build(), update);
    }
    // Without ids the loop adds no statement, and a bulk write with nothing in it is not executed.
    if (! bulk.empty())
        bulk.execute();
}
} // namespace

// Works in two stages: the sound records are brought up to date and queued where their whole
// document has to be written, then one array update adds the membership to the stored documents by
// veskUUID. The parameter markForSync also puts the collection into collectionsToSync, from where
// getNextBatchOfSoundsToSync picks the sounds up.
void CollectionStore::addSoundsToCollection (const CollectionInfo& collection, juce::Array<VeskSound> sounds, bool markForSync)
{
    if (! database.isConnected())
        return;

    const auto collectionId = collection.getId();
    const auto owner = collection.getUserId();
    juce::StringArray ids;
    ids.ensureStorageAllocated (sounds.size());

    for (auto& sound : sounds)
    {
        // Read before the owner is overwritten a few lines below; the later test for a changed
        // owner would otherwise compare the new owner with itself.
        const auto previousOwner = sound.tree.getProperty (SoundFields::userId).toString();
        if (sound.tree.getNumProperties() > 0)
        {
            const auto current = sound.tree.getProperty (SoundFields::userLib);
            // Starts empty when the property is missing or not an array, so a sound without any
            // membership gets a list with just this collection. The contains test keeps the record
            // free of duplicates, as $addToSet does for the stored array.
            juce::Array<juce::var> userLib;
            if (const auto* array = current.getArray())
                userLib = *array;
            if (! userLib.contains (collectionId))
                userLib.add (collectionId);
            sound.tree.setProperty (SoundFields::userLib, userLib, nullptr);
            sound.tree.setProperty (SoundFields::userId, owner, nullptr);
        }

        // The array update further down changes no other fields, so a cloud sound or one with a
        // new owner has its whole record queued. For other sounds the array update is enough.
        if (sound.isCloud() || previousOwner != owner)
        {
            sound.updateSearchableFields();
            sound.updateNormalizedFields();
            VeskSound queued;
            // The queue gets a deep copy, because a ValueTree is a handle to shared data: later
            // changes to this sound must not reach the record that waits to be written.
            queued.tree = sound.tree.createCopy();
            database.queueSoundForFlush (queued);
        }

        ids.add (sound.tree.getProperty (SoundFields::veskUUID).toString());
    }

    // The flush has to come before the array update. That update touches existing documents and
    // inserts none, so a sound that is still waiting in the queue would be missed by it.
    database.flushToDatabase (database.getDatabaseName());

    database.getFailures().attempt (logOnly ("VeskDatabase::addSoundsToCollection:", "Mongo error while adding sounds to collection... "),
                                    [&]
                                    {
        driver::DocumentBuilder update;
        // $addToSet leaves an array alone that already holds the id, so adding the same sound
        // twice changes nothing. Both arrays are named in one operator and change together in each
        // document.
        update.openDocument ("$addToSet").append ("userLib", toStd (collectionId));
        if (markForSync)
            update.append ("collectionsToSync", toStd (collectionId));
        update.close();
        withCurrentDatabase (
            [&] (driver::Database& db)
            {
            auto soundsCollection = db.collection (DatabaseCatalogue::soundsCollectionName());
            updateByVeskUuid (soundsCollection, ids, update.build());
        });
    });

    if (markForSync)
    {
        auto target = collection;
        target.triggerListeners();
    }
    database.updateSoundCount();
}

// The documents stay in place even when their last membership goes; removing them is left to
// deleteUnusedSoundsPermanently. With markForSync a sound whose userLib is now empty still has an
// entry in collectionsToSync, which protects it from that deletion until the sync state is
// cleared.
void CollectionStore::removeSoundsByIdFromCollection (const CollectionInfo& collection, const juce::StringArray& soundIds, bool markForSync)
{
    if (! database.isConnected())
        return;

    const auto collectionId = toStd (collection.getId());
    database.getFailures().attempt (logOnly ("VeskDatabase::removeSoundsByIdFromCollection:", "Mongo error while removing sounds from collection: "),
                                    [&]
                                    {
        driver::DocumentBuilder update;
        update.openDocument ("$pull").append ("userLib", collectionId).close();
        if (markForSync)
            update.openDocument ("$addToSet").append ("collectionsToSync", collectionId).close();
        withCurrentDatabase (
            [&] (driver::Database& db)
            {
            auto sounds = db.collection (DatabaseCatalogue::soundsCollectionName());
            updateByVeskUuid (sounds, soundIds, update.build());
        });
    });
    database.updateSoundCount();
}

// Updates the records in memory first and leaves the stored documents to
// removeSoundsByIdFromCollection. Without a connection the records therefore still change, while
// the database part returns at once.
void CollectionStore::removeSoundRecordsFromCollection (const CollectionInfo& collection, juce::Array<VeskSound> sounds, bool markForSync)
{
    const juce::var collectionId (collection.getId());
    const auto owner = collection.getUserId();
    juce::StringArray ids;

    for (auto& sound : sounds)
    {
        if (sound.tree.getNumProperties() > 0)
            ids.add (sound.tree.getProperty (SoundFields::veskUUID).toString());

        const auto current = sound.tree.getProperty (SoundFields::userLib);
        if (const auto* array = current.getArray())
        {
            // Works on a copy of the array. Editing the array held by the property would leave
            // setProperty with an equal value, and a ValueTree tells its listeners only about a
            // different one.
            auto userLib = *array;
            // Runs from the end so that a removal does not shift elements still to be visited. Ids
            // are compared as text, and duplicates of the id go as well.
            for (int i = userLib.size(); --i >= 0;)
                if (userLib.getReference (i).toString() == collectionId.toString())
                    userLib.remove (i);
            sound.tree.setProperty (SoundFields::userLib, userLib, nullptr);
            sound.tree.setProperty (SoundFields::userId, owner, nullptr);
        }
    }

    removeSoundsByIdFromCollection (collection, ids, markForSync);
}

// Does the same $pull as the direct version, but as a background job that works in batches. It
// returns before the sounds have changed, and the sound count is refreshed from the job's callback
// instead of here.
void CollectionStore::removeSoundsByIdFromCollectionAsync (const CollectionInfo& collection, const juce::StringArray& soundIds)
{
    static const juce::String prefix ("VeskDatabase::removeSoundsByIdFromCollectionAsync:");
    auto manager = database.getJobManager();
    if (database.getClientPool() == nullptr || manager == nullptr)
    {
        VeskLogger::getInstance().logError (prefix, "Cannot perform async operation - client pool or db op manager not initialized");
        return;
    }

    database.getFailures().attempt ({ prefix, DriverErrorReaction::logOnly, DriverErrorLine::messageCodeAndText, "Mongo error while creating async job: " },
                                    [&]
                                    {
        const auto collectionId = toStd (collection.getId());
        // Naming the collection in the filter makes every processed sound
        // drop out of it, so that each pass reaches the next ones.
        auto filter = driver::DocumentBuilder().append ("veskUUID", idsIn (soundIds)).append ("userLib", collectionId).build();
        auto update = driver::DocumentBuilder().openDocument ("$pull").append ("userLib", collectionId).close().build();

        auto* job = manager->createUpdateManyJob (DatabaseCatalogue::soundsCollectionName(), std::move (filter), std::move (update));
        job->batchSize = 100;
        // The callback arrives on the message thread, possibly after this object has gone.
        job->callback = [owner = &database, alive = std::weak_ptr<bool> (lifetime)] (juce::String)
        {
            if (alive.lock() != nullptr)
                owner->updateSoundCount();
        };
        database.getOperationsPool().addJob (job, true);
    });
}

// Deletes sounds across all collections and owners, not just those of a recent change. Both arrays
// have to be present and empty: a sound with userLib [] and collectionsToSync ["a"] stays, because
// its removal from "a" has not been synced yet.
void CollectionStore::deleteUnusedSoundsPermanently()
{
    if (! database.isConnected())
        return;

    static const juce::String prefix ("VeskDatabase::deleteUnusedSoundsPermanently:");
    database.getFailures().attempt (logOnly (prefix, "Mongo error while permanently deleting sounds: "),
                                    [&]
                                    {
        withCurrentDatabase (
            [&] (driver::Database& db)
            {
            const auto result = db.collection (DatabaseCatalogue::soundsCollectionName())
                                    .deleteMany (driver::DocumentBuilder().openArray ("userLib").close().openArray ("collectionsToSync").close().build());
            VeskLogger::getInstance().logDebug (prefix, "Deleted n sounds with no userCollection: " + juce::String (result.deleted));
        });
    });
}

//==============================================================================
bool CollectionStore::isReady() const { return database.getInitState() == InitState::initStateCompleted; }

void CollectionStore::updateMetadataSyncState (const juce::Array<VeskSound>& sounds, const CollectionInfo& collection, int mode, bool purgeUnused)
{
    if (! database.isConnected())
        return;

    static const juce::String prefix ("VeskDatabase::updateMetadataSyncState:");
    juce::StringArray ids;
    // Records without properties have no id to look for and are left out. If no id remains, both
    // $in lists are empty and the update matches nothing.
    for (auto& sound : sounds)
        if (sound.tree.getNumProperties() > 0)
            ids.add (sound.getId());

    // A sound may be known by its soundID or its veskUUID, so either may match. The owner is
    // required as well, because copyUserCollection can store the same veskUUID once per owner, and
    // the copies of other owners must keep their own sync state.
    const auto filter = driver::DocumentBuilder()
                            .openArray ("$and")
                            .pushDocument()
                            .openArray ("$or")
                            .pushDocument()
                            .append ("soundID", idsIn (ids))
                            .close()
                            .pushDocument()
                            .append ("veskUUID", idsIn (ids))
                            .close()
                            .close()
                            .close()
                            .pushDocument()
                            .append ("userId", toStd (collection.getUserId()))
                            .close()
                            .close()
                            .build();
    const auto collectionId = toStd (collection.getId());
    auto& log = VeskLogger::getInstance();

    if (mode == 1)
    {
        log.logDebug (prefix, "Marking sounds as synced: " + juce::String (sounds.size()));
        const bool marked = database.getFailures().attempt (logOnly (prefix, "Mongo error while marking sounds as synced: "),
                                                            [&]
                                                            {
            withCurrentDatabase (
                [&] (driver::Database& db)
                {
                db.collection (DatabaseCatalogue::soundsCollectionName())
                    .updateMany (filter, driver::DocumentBuilder().openDocument ("$pull").append ("collectionsToSync", collectionId).close().build());
            });
        });
        // Clearing the mark can leave a sound with both arrays empty, which is when it may be
        // deleted. If the update failed, the marks are still in place and the purge is skipped.
        if (marked && purgeUnused)
            deleteUnusedSoundsPermanently();
        return;
    }

    log.logDebug (prefix, "Marking sounds as needing to sync: " + juce::String (filter.toLegacyJson()));
    database.getFailures().attempt (logOnly (prefix, "Mongo error while marking sounds as needing to sync: "),
                                    [&]
                                    {
        withCurrentDatabase (
            [&] (driver::Database& db)
            {
            db.collection (DatabaseCatalogue::soundsCollectionName())
                .updateMany (filter, driver::DocumentBuilder().openDocument ("$addToSet").append ("collectionsToSync", collectionId).close().build());
        });
    });
}

// Hands out the waiting sounds in pieces, with one open cursor per collection kept in syncCursors
// between calls. Reading does not clear any marks; that is the job of updateMetadataSyncState with
// mode 1. With a batch size of 10 and 25 sounds, three calls give 10, 10 and 5, the last with done
// set.
void CollectionStore::getNextBatchOfSoundsToSync (const juce::String& collectionId, const SyncBatchCallback& callback)
{
    static const juce::String prefix ("VeskDatabase::getNextBatchOfSoundsToSync:");
    if (collectionId.isEmpty())
    {
        VeskLogger::getInstance().logError (prefix, "can't get sync batch with empty collectionId");
        callback ({}, true);
        return;
    }

    // Without a connection the batch failed: the caller hears so and may ask again.
    if (! hasMainClient())
    {
        callback ({}, false);
        return;
    }

    const auto key = toStd (collectionId);
    juce::Array<VeskSound> batch;
    bool done = false;

    const bool ran = database.getFailures().attempt (logOnly (prefix, "Mongo error while getting sounds to sync for user collection: "),
                                                     [&]
                                                     {
        // A first call, or one after a reset, finds no cursor and starts the query; later calls go
        // on where the last one stopped. The query covers only sounds of the signed-in user.
        auto found = syncCursors.find (key);
        if (found == syncCursors.end())
        {
            const auto filter = driver::DocumentBuilder().append ("collectionsToSync", key).append ("userId", toStd (database.getSignedInUserId())).build();
            VeskLogger::getInstance().logDebug (prefix, "Getting sounds to sync for User Collection: " + juce::String (filter.toLegacyJson()));
            withCurrentDatabase (
                [&] (driver::Database& db)
                {
                auto cursor = db.collection (DatabaseCatalogue::soundsCollectionName()).find (filter, driver::FindOptions().setBatchSize (syncBatchSize));
                found = syncCursors.emplace (key, std::make_shared<driver::Cursor> (std::move (cursor))).first;
            });
        }

        auto cursor = found->second;
        for (int i = 0; i < syncBatchSize; ++i)
        {
            // The end is noticed by looking for one more document, so a full batch does not report
            // done. With a batch size of 10 and exactly 20 sounds, the third call delivers an
            // empty batch with done set.
            const auto* document = cursor->peek();
            if (document == nullptr)
            {
                done = true;
                // Erasing the entry makes the iterator found unusable, but the local shared
                // pointer keeps the cursor itself alive until this block ends.
                resetSyncBatch (collectionId);
                break;
            }
            batch.add (SoundStore::soundFromDocument (*document));
            cursor->advance();
        }
    });

    if (! ran)
    {
        // After an error the cursor is dropped along with the sounds already read for this batch.
        // The next call opens a new cursor and meets them again, since their marks are untouched.
        resetSyncBatch (collectionId);
        callback ({}, false);
        return;
    }
    callback (batch, done);
}

// Safe to call for a collection without a cursor: erasing an unknown key does nothing.
void CollectionStore::resetSyncBatch (const juce::String& collectionId) { syncCursors.erase (toStd (collectionId)); }

void CollectionStore::addOrUpdateSounds (const CollectionInfo& collection, juce::Array<VeskSound> sounds, bool flushNow)
{
    const auto owner = collection.getUserId();
    for (auto& sound : sounds)
    {
        // An empty owner must not overwrite the one the sound already has.
        if (owner.isNotEmpty())
            sound.tree.setProperty (SoundFields::userId, owner, nullptr);
        sound.updateSearchableFields();
        database.queueSoundForFlush (sound);
    }

    // With flushNow the queue is written before the marks are cleared, so that the update below
    // finds documents for new sounds too.
    if (flushNow)
        database.flushToDatabase (database.getDatabaseName());

    // Mode 1 takes the collection out of collectionsToSync, so sounds that have just been taken
    // over are not offered again as local changes. The purge that follows also runs when the list
    // of sounds is empty.
    database.updateMetadataSyncState (sounds, collection, 1, true);
}
