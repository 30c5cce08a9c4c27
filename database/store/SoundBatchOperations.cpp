/*
 * Hands batches of result rows to the batch thread and supplies the steps that find moved files
 * and delete documents. A start is announced first, then an earlier run is ended, the new
 * operation set and the thread started. The thread's end messages arrive in changeListenerCallback
 * and go out again on the database object's broadcasters. The destructor stops listening before it
 * stops the thread, so an end message cannot reach an object that is going away.
 */
#include "database/store/SoundBatchOperations.h"

#include "core/SoundFields.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/store/VeskDatabase.h"

SoundBatchOperations::SoundBatchOperations (VeskDatabase& owner)
    : database (owner)
{
    thread.finished.addChangeListener (this);
    thread.cancelled.addChangeListener (this);
}

SoundBatchOperations::~SoundBatchOperations()
{
    thread.finished.removeChangeListener (this);
    thread.cancelled.removeChangeListener (this);
    thread.stopThread (10000);
}

void SoundBatchOperations::startBatchOperation (juce::Array<juce::Range<int>>& rows, int kind, BatchThreadDelegate* delegate, const juce::String& argument,
                                                ResultSoundList* sounds)
{
    // Synchronous, so the listeners have finished before the new operation is handed over.
    database.getBatchStarted().sendSynchronousChangeMessage();
    lastKind = kind;

    // A finished run has left run() already; this only reaps it.
    thread.stopThread (10000);
    thread.setOperation ({ &database, sounds, rows, kind, argument, delegate });
    thread.startThread();
    rows.clear();
}

juce::String SoundBatchOperations::fileNameOf (const juce::String& path)
{
    // The later of the two separators counts: "a/b\c.wav" has them at 1 and 3 and gives "c.wav".
    // With neither, both positions are -1 and the substring from 0 is the whole path.
    const auto separator = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (separator + 1);
}

bool SoundBatchOperations::relinkSound (VeskSound& sound, const juce::File& folder)
{
    const auto stored = sound.getProperty (SoundFields::filePath).toString();
    if (stored.isNotEmpty() && juce::File::isAbsolutePath (stored) && juce::File (stored).exists())
        return true;

    const auto name = fileNameOf (stored);
    if (name.isEmpty() || ! folder.isDirectory())
        return false;

    // The search includes subfolders and ends at the first file whose name is equal, upper and
    // lower case included; a second file of that name is not considered.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        const auto candidate = entry.getFile().getFullPathName();
        if (fileNameOf (candidate) == name)
        {
            database.updateSoundMetadata (sound, SoundStore::columnIdOf (SoundFields::filePath), candidate, false);
            return true;
        }
    }
    return false;
}

void SoundBatchOperations::deleteSoundDocument (VeskSound* sound)
{
    if (sound == nullptr || ! database.getConnection().isConnected())
        return;

    // Only the document of the record's owner goes; another user's document of the same sound stays.
    auto owner = sound->getProperty (SoundFields::userId).toString();
    // A record that names no owner is taken to be the signed-in user's.
    if (owner.isEmpty())
        owner = database.getSignedInUserId();
    const auto filter = driver::DocumentBuilder()
                            .append ("veskUUID", sound->getProperty (SoundFields::veskUUID).toString().toStdString())
                            .append ("userId", owner.toStdString())
                            .build();

    database.getFailures().attempt ({ "VeskDatabase::deleteSoundDocument:", DriverErrorReaction::report },
                                    [&]
                                    {
        database.getConnection().withDatabase (database.getDatabaseName(),
                                               [&] (driver::Database& db) { db.collection (VeskDatabase::soundsCollectionName()).deleteOne (filter); });
    });
}

void SoundBatchOperations::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &thread.finished)
        database.getBatchFinished().sendChangeMessage();
    else if (source == &thread.cancelled)
        database.getBatchCancelled().sendChangeMessage();
}
