#pragma once

#include "core/VeskSound.h"
#include "database/driver/Database.h"
#include "database/driver/Document.h"
#include "database/store/LookupResult.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <vector>

class VeskDatabase;

// The sound documents of the current database's "sounds" collection: their
// form and the conversion to and from the sound record, the upsert queue
// through which the scanner and the imports store sounds in bulk, the
// lookups of one sound, one-field updates, resets and the sound count.
//
// Threads: the queue and the flushes on any thread (a flush off the message
// thread writes through a client of its own from the pool); the other
// operations on the message thread, with the object's own client, or on a
// worker with a pooled client.
class SoundStore
{
public:
    explicit SoundStore (VeskDatabase& owner);

    //==============================================================================
    // The upsert queue.
    void queueSoundForFlush (VeskSound sound);
    bool flushQueuedSounds();
    bool flushToDatabase (const juce::String& databaseName);
    // The thread that owns db's client.
    bool flushToMongo (driver::Database& db);
    int getQueuedSoundCount() const;
    // A record that a flush did not store, by its place among the records
    // flushed, with what kept it out.
    struct RefusedRecord
    {
        int index = -1;
        juce::String veskUUID, filePath, reason;
    };

    // The queue's records, taken out of it for flushTakenSounds (any thread),
    // which writes them as a flush of the queue would; records it finds no
    // client for go back to the front of the queue. For a caller that goes on
    // queueing while the records it took are written, or that keeps its
    // records apart from the queue. The records it did not store are added
    // to refused, when given, so that the caller can list them.
    juce::Array<VeskSound> takeQueuedSounds();
    bool flushTakenSounds (juce::Array<VeskSound> records, std::vector<RefusedRecord>* refused = nullptr);
    // Records of the last flush that reached the server and were not stored
    // (those without id or path not counted).
    int getLastFlushFailureCount() const noexcept { return lastFlushFailures.load(); }
    // The record that takes the queue past this size flushes it.
    static constexpr int upsertQueueLimit = 10000;
    // The server's largest document: a record whose write is larger is
    // refused before it is sent, as the server would refuse the whole
    // request that carried it.
    static constexpr size_t maxDocumentBytes = 16 * 1024 * 1024;

    //==============================================================================
    // Lookups and updates.
    LookupResult<VeskSound> findUserDocumentById (const juce::String& veskUUID, const juce::String& collectionId);
    // Driver errors reach the caller.
    VeskSound findSoundByUuidOrPath (const juce::String& veskUUID, const juce::String& filePath);
    // The same for a batch in one query: entry i is what findSoundByUuidOrPath
    // gives for the i-th UUID and path (a missing entry counts as empty).
    juce::Array<VeskSound> findSoundsByUuidOrPath (const juce::StringArray& veskUUIDs, const juce::StringArray& filePaths);
    void updateSoundMetadata (VeskSound& sound, int columnId, const juce::String& value, bool clearDirty);
    void resetDocumentField (const juce::String& fieldName);
    void updateSoundCount();
    juce::uint64 getSoundCount() const noexcept { return soundCount.load(); }

    //==============================================================================
    // The document form.
    static driver::Document buildSoundUpsertDocument (const VeskSound& sound);
    static driver::Document buildSoundUpsertFilter (const VeskSound& sound, const juce::String& signedInUserId);
    static void setSoundPropertyFromBson (const driver::Document& document, const juce::String& field, VeskSound& sound);
    static VeskSound soundFromDocument (const driver::Document& document);
    static juce::StringArray tokensForAutocomplete (const juce::String& text);
    // The results column that shows a field; -1 for a field no column shows.
    static int columnIdOf (const juce::Identifier& field);

private:
    bool flushRecords (driver::Database& db, const juce::Array<VeskSound>& records, std::vector<RefusedRecord>* refused);
    // Runs flush (db) → bool with a client fit for the calling thread, failures
    // reported as a flush reports them; false when not connected.
    template <typename F>
    bool withFlushClient (const juce::String& databaseName, F&& flush);
    static void setSoundProperty (const driver::Document& document, const std::string& key, const juce::Identifier& field, VeskSound& sound);
    // Runs f with the "sounds" collection of the current database through a
    // client fit for the calling thread; false when there is none.
    template <typename F>
    bool withSounds (F&& f);

    VeskDatabase& database;
    mutable std::mutex queueLock;
    juce::Array<VeskSound> soundUpsertQueue;
    std::atomic<int> lastFlushFailures { 0 };
    std::atomic<juce::uint64> soundCount { 0 };
    // The threads that send a flush's bulk writes (two flushes of two each
    // at most), kept: threads made anew for each write would spread their
    // large buffers over ever more of the allocator's arenas.
    juce::ThreadPool chunkWriters { 4 };

    JUCE_DECLARE_NON_COPYABLE (SoundStore)
};
