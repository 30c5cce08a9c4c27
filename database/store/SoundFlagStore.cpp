/*
 * Keeps a sound's colour flag and use count in the sounds collection. A flag is read from the
 * record first and, for a cloud sound without one, from the database; setting it changes the
 * record and then upserts, which is how a cloud sound gains its stub document. A use count goes to
 * the database by UUID alone, while the largest value seen is held in an atomic that can be read
 * without a query.
 */
#include "database/store/SoundFlagStore.h"

#include "core/SoundFields.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/store/VeskDatabase.h"

const juce::String SoundFlagStore::cloudCachePath { "CloudCache" };

SoundFlagStore::SoundFlagStore (VeskDatabase& owner)
    : database (owner)
{
}

int SoundFlagStore::getUserFlagIndex (VeskSound* sound)
{
    if (sound == nullptr || ! sound->tree.isValid())
        return -1;

    const auto index = (int) sound->tree.getProperty (SoundFields::userFlagIndex, -1);
    // A flag of 0 or more in the record is final for any sound; -1 is final only for a local one.
    if (index >= 0 || ! sound->isCloud())
        return index;

    // A cloud sound keeps its flag in the signed-in user's document of it.
    auto lookup = database.findUserDocumentById (sound->getId(), {});
    if (! lookup.isFound() || lookup.getRecord().tree.getNumProperties() == 0)
        return -1;
    return (int) lookup.getRecord().tree.getProperty (SoundFields::userFlagIndex, 0);
}

void SoundFlagStore::setUserFlagIndex (VeskSound& sound, int index)
{
    // Without a signed-in user (or with a refused id) the stub would belong to nobody.
    const auto userId = database.getSignedInUserId().toStdString();
    if (! database.getConnection().isConnected() || userId.empty())
        return;

    sound.setProperty (SoundFields::userFlagIndex, index);
    const auto uuid = sound.getProperty (SoundFields::veskUUID).toString().toStdString();

    database.getFailures().attempt ({ "VeskDatabase::setUserFlagIndex:", DriverErrorReaction::report },
                                    [&]
                                    {
        database.getConnection().withDatabase (database.getDatabaseName(),
                                               [&] (driver::Database& db)
                                               {
            driver::DocumentBuilder filter;
            // Matches the user's own and the "system" documents of this UUID. updateMany then sets
            // the flag in all of them, so both kinds agree.
            filter.openArray ("$and")
                .pushDocument()
                .openArray ("$or")
                .pushDocument()
                .append ("userId", userId)
                .close()
                .pushDocument()
                .append ("userId", "system")
                .close()
                .close()
                .close()
                .pushDocument()
                .append ("veskUUID", uuid)
                .close()
                .close();

            // "$set" applies to matched and new documents alike, "$setOnInsert" only when nothing
            // matched. The first flag of a cloud sound thus creates the stub with its owner and
            // path; a second one changes nothing but userFlagIndex.
            auto update = driver::DocumentBuilder()
                              .openDocument ("$set")
                              .appendInt32 ("userFlagIndex", index)
                              .close()
                              .openDocument ("$setOnInsert")
                              .append ("veskUUID", uuid)
                              .append ("userId", userId)
                              .append ("filePath", cloudCachePath.toStdString())
                              .close()
                              .build();
            db.collection (VeskDatabase::soundsCollectionName()).updateMany (filter.build(), update, true);
        });
    });
}

void SoundFlagStore::setPopularity (const juce::String& veskUuid, juce::int64 value)
{
    if (veskUuid.isEmpty() || ! database.getConnection().isConnected())
        return;

    // Raises the maximum without a lock. A failed exchange loads the present value into current
    // and the test runs again, so a larger value from another thread is never lowered. With 5
    // held, 8 is stored, while 3 ends the loop at once.
    for (auto current = maxPopularity.load(); value > current && ! maxPopularity.compare_exchange_weak (current, value);)
    {
    }

    database.getFailures().attempt ({ "VeskDatabase::setPopularity:", DriverErrorReaction::report },
                                    [&]
                                    {
        database.getConnection().withDatabase (database.getDatabaseName(),
                                               [&] (driver::Database& db)
                                               {
            db.collection (VeskDatabase::soundsCollectionName())
                .updateOne (driver::DocumentBuilder().append ("veskUUID", veskUuid.toStdString()).build(),
                            driver::DocumentBuilder().openDocument ("$set").append ("popularityLocal", juce::String (value).toStdString()).close().build());
        });
    });
}
