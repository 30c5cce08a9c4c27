/*
 * Turns sound records into database documents and back, and runs the queue through which records
 * are stored in bulk. Queued records gather under queueLock until a flush takes them all;
 * flushRecords cuts them into chunks, has each chunk's filters and updates made on worker threads
 * and sends them as unordered upserts. In the other direction, soundFromDocument copies the
 * schema's fields out of a document for the lookups. Edits of a single sound bypass the queue and
 * update its document directly, after changing the record in memory.
 */
#include "database/store/SoundStore.h"

#include "core/LowerCaseByCodePoint.h"
#include "core/MakeValidUtf8.h"
#include "core/SetsMeet.h"
#include "core/SoundFieldInfo.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"
#include "database/driver/BulkWrite.h"
#include "database/driver/Collection.h"
#include "database/driver/Cursor.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/store/ParallelFor.h"
#include "database/store/VeskDatabase.h"
#include "library/BroadcastWaveFields.h"

#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
const juce::String flushPrefix { "VeskDatabase::flushToMongo:" };
const juce::String flushFailedMessage { "Failed to flush queued docs to Mongo: " };

std::string toStd (const juce::String& s) { return s.toStdString(); }

juce::String fromStd (const std::string& s) { return juce::String::fromUTF8 (s.data(), (int) s.size()); }

// A text as valid UTF-8; the empty text (and a logged error) when it cannot be repaired.
std::string validText (juce::String text, const VeskSound& sound)
{
    // The check runs up to the terminating zero. Valid text passes through unchanged; only invalid
    // text is repaired, and the second check below tells whether that worked.
    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), std::numeric_limits<int>::max()))
        makeValidUtf8 (text, false);

    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), std::numeric_limits<int>::max()))
    {
        VeskLogger::getInstance().logError ("VeskScanner::validateMetadata:",
                                            "Invalid utf8 could not be fixed in file: " + sound.getProperty (SoundFields::filename).toString());
        return {};
    }
    return text.toStdString();
}

// The type held by the value picks the type stored, so numbers stay numbers in the database and
// can be compared as such. Whatever is no number, bool or array is stored as its text; an empty
// value becomes an empty text.
void appendValue (driver::DocumentBuilder& b, const std::string& key, const juce::var& v, const VeskSound& sound)
{
    if (v.isDouble())
        b.appendDouble (key, (double) v);
    else if (v.isInt64())
        b.appendInt64 (key, (juce::int64) v);
    else if (v.isInt())
        b.appendInt32 (key, (int) v);
    else if (v.isBool())
        b.appendBool (key, (bool) v);
    else if (const auto* array = v.getArray())
    {
        // Only the strings of an array are kept, in lower case; elements of other types are
        // dropped, so the stored array can be shorter than the record's.
        b.openArray (key);
        for (auto& element : *array)
            if (element.isString())
                b.push (validText (lowerCaseByCodePoint (element.toString()), sound));
        b.close();
    }
    else
        b.appendString (key, validText (v.toString(), sound));
}

// Opens the "$and" list of a filter with its first clause: the sound is the
// user's own or a "system" sound. The caller adds its clauses and closes the list.
driver::DocumentBuilder& openVisibleToUser (driver::DocumentBuilder& b, const juce::String& userId)
{
    // For a user "u" this writes {"$and": [ {"$or": [ {"userId": "u"}, {"userId": "system"} ]} and
    // stops inside the outer list. Each further clause narrows the result, as all of them must
    // hold.
    return b.openArray ("$and")
        .pushDocument()
        .openArray ("$or")
        .pushDocument()
        .append ("userId", toStd (userId))
        .close()
        .pushDocument()
        .append ("userId", "system")
        .close()
        .close()
        .close();
}

juce::String describeRecord (const VeskSound& sound)
{
    return "veskUUID: " + sound.getProperty (SoundFields::veskUUID).toString() + ", filePath: " + sound.getProperty (SoundFields::filePath).toString();
}

} // namespace

//==============================================================================
juce::StringArray SoundStore::tokensForAutocomplete (const juce::String& text)
{
    // A token is a run of characters between blanks or commas outside double
    // quotes (the quotes belong to it), taken from the text as it stands.
    juce::StringArray tokens;
    bool inQuotes = false;
    auto start = text.getCharPointer();

    auto endToken = [&] (juce::CharPointer_UTF8 end)
    {
        // Pieces of fewer than two characters are dropped, which also removes the empty ones
        // between neighbouring separators: "a, Door slam" gives "door" and "slam".
        const juce::String current (start, end);
        if (current.length() > 1)
            tokens.add (lowerCaseByCodePoint (current));
    };

    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        const auto here = p;
        const auto c = p.getAndAdvance();
        if (c == '"')
        {
            // A quote without a partner leaves this set, so the rest of the text, blanks and
            // commas included, becomes one last token. With a pair, big "red door" gives two
            // tokens, the second still in its quotes.
            inQuotes = ! inQuotes;
        }
        else if (! inQuotes && (c == ' ' || c == ','))
        {
            endToken (here);
            start = p;
        }
    }
    // The last token has no separator behind it, so it is ended here, at the end of the text.
    endToken (p);
    return tokens;
}

// Makes the update half of an upsert. The properties of the tree go into "$set", each in the form
// its field needs, except userLib: its ids are gathered and added to the stored list at the end,
// so that storing a record does not take the sound out of collections it is already in.
driver::Document SoundStore::buildSoundUpsertDocument (const VeskSound& sound)
{
    driver::DocumentBuilder b;
    b.openDocument ("$set");

    juce::StringArray collectionIds;
    const auto& tree = sound.tree;

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        const auto& value = tree.getProperty (name);
        const auto key = name.toString().toStdString();

        // These two are stored as dates from their millisecond values. setSoundProperty reads a
        // date back as the same 64-bit number, so the value survives the round trip.
        if (name == SoundFields::timeAdded || name == SoundFields::timeModified)
        {
            b.appendDate (key, (juce::int64) value);
        }
        else if (name == SoundFields::multimonoFiles)
        {
            // The files are written only when multimono is an int of at least 1. In every other
            // case an empty array goes into "$set" and replaces a list stored earlier.
            const auto multimono = tree.getProperty (SoundFields::multimono);
            b.openArray (key);
            if (multimono.isInt() && (int) multimono >= 1 && value.isArray())
                for (auto& element : *value.getArray())
                    if (element.isString())
                        b.push (validText (element.toString(), sound));
            b.close();
        }
        else if (name == SoundFields::userLib)
        {
            if (const auto* array = value.getArray())
                for (auto& element : *array)
                    collectionIds.add (element.toString());
        }
        else if (name == SoundFields::searchableTokens)
        {
            // The property's own value is not used: the tokens are made afresh from
            // searchableForAutocomplete, so the two cannot drift apart. The property must be on
            // the tree, though, for this branch to be reached.
            b.openArray (key);
            for (auto& token : tokensForAutocomplete (tree.getProperty (SoundFields::searchableForAutocomplete).toString()))
                b.push (validText (token, sound));
            b.close();
        }
        else
        {
            appendValue (b, key, value, sound);
        }
    }

    b.close();

    // "$addToSet" adds only ids not yet present: a stored ["a", "b"] and a record with ["b", "c"]
    // give ["a", "b", "c"]. Without "$each" the whole array would be added as one element. A
    // record without ids leaves the stored list alone.
    if (! collectionIds.isEmpty())
    {
        b.openDocument ("$addToSet").openDocument ("userLib").openArray ("$each");
        for (auto& id : collectionIds)
            b.push (validText (id, sound));
        b.close().close().close();
    }

    return b.build();
}

// Decides which stored document a record goes into. Any one of the alternatives is enough, and
// under an upsert no match means a new document. Example: a record of user "u" with UUID "7" and
// path "/a.wav" matches that user's document for "/a.wav" even if it holds UUID "3"; the update
// then gives it UUID "7".
driver::Document SoundStore::buildSoundUpsertFilter (const VeskSound& sound, const juce::String& signedInUserId)
{
    // The path "Cloud" is barred from the match by path below, as it is no file's own path:
    // otherwise one cloud sound of an owner could overwrite another.
    const auto u = toStd (sound.getProperty (SoundFields::userId).toString());
    const auto i = toStd (sound.getProperty (SoundFields::veskUUID).toString());
    const auto f = toStd (sound.getProperty (SoundFields::filePath).toString());

    driver::DocumentBuilder b;
    b.openArray ("$or");
    // The same owner's document for the same sound.
    b.pushDocument().openArray ("$and").pushDocument().append ("userId", u).close().pushDocument().append ("veskUUID", i).close().close().close();
    // The same owner's document for the same local file. A record without a
    // path names no file: it must not take over every path-less sound.
    if (! f.empty())
        b.pushDocument()
            .openArray ("$and")
            .pushDocument()
            .append ("userId", u)
            .close()
            .pushDocument()
            .append ("filePath", f)
            .close()
            .pushDocument()
            .openDocument ("filePath")
            .append ("$ne", "Cloud")
            .close()
            .close()
            .close()
            .close();
    // The signed-in user's stub document for this cloud sound.
    b.pushDocument()
        .openArray ("$and")
        .pushDocument()
        .append ("veskUUID", i)
        .close()
        .pushDocument()
        .openDocument ("userId")
        .append ("$eq", toStd (signedInUserId))
        .close()
        .close()
        .pushDocument()
        .openDocument ("filePath")
        .append ("$eq", "CloudCache")
        .close()
        .close()
        .close()
        .close();
    b.close();
    return b.build();
}

void SoundStore::setSoundPropertyFromBson (const driver::Document& document, const juce::String& field, VeskSound& sound)
{
    setSoundProperty (document, field.toStdString(), juce::Identifier (field), sound);
}

void SoundStore::setSoundProperty (const driver::Document& document, const std::string& key, const juce::Identifier& field, VeskSound& sound)
{
    // A field the document lacks leaves the sound's value and its changed mark as they were, so a
    // sound can be filled from several documents in turn.
    const auto element = document[key];
    if (! element.isValid())
        return;

    juce::var value;
    switch (element.getType())
    {
        case driver::DocumentElement::Type::int32:
            value = (int) element.getInt32();
            break;
        case driver::DocumentElement::Type::int64:
            value = (juce::int64) element.getInt64();
            break;
        case driver::DocumentElement::Type::doubleValue:
            value = element.getDouble();
            break;
        case driver::DocumentElement::Type::string:
            value = fromStd (element.getString());
            break;
        case driver::DocumentElement::Type::dateTime:
            // A date becomes its number of milliseconds, the form in which
            // buildSoundUpsertDocument takes it back.
            value = (juce::int64) element.getDateTime();
            break;
        case driver::DocumentElement::Type::array:
        {
            // Elements of an array all become text, numbers included. One that is neither text nor
            // one of these numbers leaves an empty text in its place, so the positions of the
            // others do not shift.
            juce::Array<juce::var> texts;
            for (auto& e : element.getArrayElements())
            {
                if (e.isString())
                    texts.add (fromStd (e.getString()));
                else if (e.isInt32() || e.isInt64())
                    texts.add (juce::String (e.asInt64Or (0)));
                else if (e.isDouble())
                    texts.add (juce::String (e.getDouble()));
                else
                    texts.add (juce::String());
            }
            value = texts;
            break;
        }
        // A field of one of these types is treated like a missing one: the sound keeps what it
        // had.
        case driver::DocumentElement::Type::missing:
        case driver::DocumentElement::Type::document:
        case driver::DocumentElement::Type::binary:
        case driver::DocumentElement::Type::objectId:
        case driver::DocumentElement::Type::boolean:
        case driver::DocumentElement::Type::null:
        case driver::DocumentElement::Type::regex:
        case driver::DocumentElement::Type::timestamp:
        case driver::DocumentElement::Type::decimal128:
        case driver::DocumentElement::Type::other:
        default:
            return;
    }

    sound.tree.setProperty (field, value, nullptr);
    sound.changed = true;
}

VeskSound SoundStore::soundFromDocument (const driver::Document& document)
{
    // The schema's fields, named once: a read of many documents builds neither
    // the schema nor an identifier per document.
    static const auto fields = []
    {
        std::vector<std::pair<std::string, juce::Identifier>> names;
        for (auto& info : getSoundFieldSchema())
            names.emplace_back (info.field.toString().toStdString(), info.field);
        return names;
    }();
    VeskSound sound;
    // The schema decides what is read. A key of the document that the schema does not name is left
    // behind without a message.
    for (const auto& [key, field] : fields)
        setSoundProperty (document, key, field, sound);
    return sound;
}

//==============================================================================
SoundStore::SoundStore (VeskDatabase& owner)
    : database (owner)
{
}

// Runs f on the sounds collection and passes on the answer of withDatabase. A false means that
// there was no client and f has not run, which a caller must tell apart from a query that found
// nothing.
template <typename F>
bool SoundStore::withSounds (F&& f)
{
    return database.getConnection().withDatabase (database.getDatabaseName(),
                                                  [&] (driver::Database& db)
                                                  {
        auto sounds = db.collection (DatabaseCatalogue::soundsCollectionName());
        f (sounds);
    });
}

void SoundStore::queueSoundForFlush (VeskSound sound)
{
    bool flushNow = false;
    {
        std::lock_guard<std::mutex> lock (queueLock);
        // The parameter is the queue's own copy: the queued record takes its tree.
        soundUpsertQueue.add (VeskSound());
        soundUpsertQueue.getReference (soundUpsertQueue.size() - 1) = sound;
        // Tested after the record is added, so the flush starts with the first record beyond
        // upsertQueueLimit, not with the one that reaches it.
        flushNow = soundUpsertQueue.size() > upsertQueueLimit;
    }

    // Outside the lock on purpose: the flush takes queueLock itself, and a std::mutex must not be
    // locked twice by one thread. The decision was made under the lock and is only carried out
    // here.
    if (flushNow)
        flushQueuedSounds();
}

int SoundStore::getQueuedSoundCount() const
{
    std::lock_guard<std::mutex> lock (queueLock);
    return soundUpsertQueue.size();
}

bool SoundStore::flushQueuedSounds() { return flushToDatabase (database.getDatabaseName()); }

// Lends flush a client and returns its result. The result stays false when there is no connection,
// when no client was to be had, or when an exception ended flush early.
template <typename F>
bool SoundStore::withFlushClient (const juce::String& databaseName, F&& flush)
{
    auto& connection = database.getConnection();
    if (! connection.isConnected())
        return false;

    // Other threads never share the object's own client: they write through a client of their own.
    bool flushed = false;
    database.getFailures().attempt ({ flushPrefix, DriverErrorReaction::reportGeneric, DriverErrorLine::messageAndText, flushFailedMessage },
                                    [&] { connection.withDatabase (databaseName, [&] (driver::Database& db) { flushed = flush (db); }); });
    return flushed;
}

bool SoundStore::flushToDatabase (const juce::String& databaseName)
{
    return withFlushClient (databaseName, [this] (driver::Database& db) { return flushToMongo (db); });
}

// One swap empties the queue, so the lock is held only briefly whatever the number of records. The
// caller owns them from here on; records queued later belong to the next flush. flushTakenSounds
// is the counterpart that stores them.
juce::Array<VeskSound> SoundStore::takeQueuedSounds()
{
    juce::Array<VeskSound> records;
    std::lock_guard<std::mutex> lock (queueLock);
    records.swapWith (soundUpsertQueue);
    return records;
}

bool SoundStore::flushTakenSounds (juce::Array<VeskSound> records, std::vector<RefusedRecord>* refused)
{
    // Tells a flush that never got a client from one that ran and failed. Only the first kind
    // returns its records to the queue; after the second, some of them may already be stored.
    bool reached = false;
    const bool flushed = withFlushClient (database.getDatabaseName(),
                                          [&] (driver::Database& db)
                                          {
        reached = true;
        // An empty batch counts as stored, provided a client was there.
        return records.isEmpty() || flushRecords (db, records, refused);
    });
    if (! reached)
    {
        // No client to write with: the records go back to the front of the queue.
        std::lock_guard<std::mutex> lock (queueLock);
        // Records may have been queued meanwhile, so they are put behind the returned ones: taken
        // [1, 2] and queued [3] become [1, 2, 3]. The older record of a sound is thus still
        // written before the newer one.
        records.addArray (soundUpsertQueue);
        soundUpsertQueue.swapWith (records);
    }
    return flushed;
}

// The queue is emptied only once a client is at hand, so without one the records simply stay
// queued. From the swap on they belong to this call and are not put back, whatever the outcome of
// the write.
bool SoundStore::flushToMongo (driver::Database& db)
{
    juce::Array<VeskSound> records;
    {
        std::lock_guard<std::mutex> lock (queueLock);
        records.swapWith (soundUpsertQueue);
    }

    if (records.isEmpty())
        return true;

    return flushRecords (db, records, nullptr);
}

namespace
{
// Records per bulk write of a flush. Two bulk writes are in flight at once,
// each on a client of its own, so that the server applies one while it
// stores and commits the other; the documents of the next chunk are made on
// a helper thread meanwhile. The first chunk is smaller, as nothing runs
// beside its making.
constexpr int flushChunkSize = 2000;
constexpr int firstFlushChunkSize = 500;

struct PreparedChunk
{
    // Runs in step with recordOfOperation: entry k of both belongs to the same record. The server
    // reports errors by the position of the operation, and this pairing leads back from there to
    // the record.
    std::vector<std::pair<driver::Document, driver::Document>> operations; // filter, update
    std::vector<int> recordOfOperation;
    // These also hold the records later left out as too large. A chunk may therefore wait for
    // another without need, but it does not miss a sound they share.
    std::unordered_set<std::string> uuids, paths; // of its records
    std::vector<int> missingIdOrPath, tooLarge; // records left out, by index

    // Whether a record of the other may be the same sound as one of this
    // one's: then this one is written only after the other.
    bool sharesSoundsWith (const PreparedChunk& other) const { return setsMeet (uuids, other.uuids) || setsMeet (paths, other.paths); }
};

// An upper bound of the size of the update statement that carries a
// record's filter and update ({ q, u, upsert, multi } around the two).
size_t statementBytes (const driver::Document& filter, const driver::Document& update)
{
    // Room for the names and flags around the two documents. A filter of 300 bytes and an update
    // of 2000 count as 2364.
    constexpr size_t wrapper = 64;
    return (size_t) filter.get()->len + (size_t) update.get()->len + wrapper;
}

// Makes the filters and updates for the records from begin up to, but not including, end. It works
// in three passes: sort out records without an id or path, build the documents in parallel, then
// drop the statements that are too large. It runs on a helper thread and only reads records, which
// must stay unchanged and alive until it is done.
PreparedChunk prepareChunk (const juce::Array<VeskSound>& records, int begin, int end, const juce::String& signedInUser)
{
    PreparedChunk chunk;
    chunk.recordOfOperation.reserve ((size_t) (end - begin));

    for (int i = begin; i < end; ++i)
    {
        const auto& record = records.getReference (i);
        // Only the presence of the two properties is tested. An empty path passes, and
        // buildSoundUpsertFilter then leaves out the match by path.
        if (! record.tree.hasProperty (SoundFields::veskUUID) || ! record.tree.hasProperty (SoundFields::filePath))
        {
            VeskLogger::getInstance().logError (flushPrefix, "Attempting to flush a record missing either uuid or filepath.");
            chunk.missingIdOrPath.push_back (i);
            continue;
        }
        chunk.recordOfOperation.push_back (i);
        chunk.uuids.insert (toStd (record.getProperty (SoundFields::veskUUID).toString()));
        chunk.paths.insert (toStd (record.getProperty (SoundFields::filePath).toString()));
    }

    // The documents of the records are independent of one another: made on
    // worker threads, in the records' order.
    chunk.operations.resize (chunk.recordOfOperation.size());
    forEachInParallel (chunk.operations.size(),
                       [&] (size_t k)
                       {
        const auto& record = records.getReference (chunk.recordOfOperation[k]);
        chunk.operations[k] = { SoundStore::buildSoundUpsertFilter (record, signedInUser), SoundStore::buildSoundUpsertDocument (record) };
    });

    // A statement the server cannot take would fail the whole bulk write
    // that carries it: such a record is left out here, and the rest is sent.
    size_t kept = 0;
    for (size_t k = 0; k < chunk.operations.size(); ++k)
    {
        const auto bytes = statementBytes (chunk.operations[k].first, chunk.operations[k].second);
        // A statement of exactly maxDocumentBytes is still sent.
        if (bytes > SoundStore::maxDocumentBytes)
        {
            const auto index = chunk.recordOfOperation[k];
            VeskLogger::getInstance().logError (flushPrefix, "Refused a record too large to store (" + describeRecord (records.getReference (index))
                                                                 + "): " + juce::String ((juce::int64) bytes) + " bytes, at most "
                                                                 + juce::String ((juce::int64) SoundStore::maxDocumentBytes));
            chunk.tooLarge.push_back (index);
            continue;
        }
        // Closes the gaps in place. If entry 1 of 0, 1 and 2 is too large, entry 2 moves to slot 1
        // and kept ends at 2. As kept never runs ahead of k, no entry is overwritten before it was
        // looked at, and the test avoids moving an entry onto itself.
        if (kept != k)
        {
            chunk.operations[kept] = std::move (chunk.operations[k]);
            chunk.recordOfOperation[kept] = chunk.recordOfOperation[k];
        }
        ++kept;
    }
    // Both vectors are cut to the same length; what lies behind kept has been moved from or
    // refused.
    chunk.operations.resize (kept);
    chunk.recordOfOperation.resize (kept);
    return chunk;
}

// Unordered: one refused record must not keep the rest from being written.
void writeChunk (driver::Database& db, const PreparedChunk& chunk)
{
    auto bulk = db.collection (DatabaseCatalogue::soundsCollectionName()).createBulkWrite (false);
    // With the upsert on, a record that matches no stored document becomes a new one. The order in
    // which operations are added here is the order by which write errors are numbered.
    for (const auto& [filter, update] : chunk.operations)
        bulk.updateOneOfOperators (filter, update, true);
    // A failure leaves as an exception, which the packaged task around this call keeps until
    // settleOldest asks for the result.
    bulk.execute();
}
} // namespace

// Stores the records chunk by chunk, with one chunk in the making while earlier ones are being
// written. Each chunk goes to the writers in turn, and its result is collected later by
// settleOldest. A record refused by the server or too large is counted and the rest go on; any
// other exception ends the flush through failWhole. The result is true only if neither kind of
// refusal occurred. When refused is given, it receives each record that is known by index and was
// not stored, with the reason.
bool SoundStore::flushRecords (driver::Database& db, const juce::Array<VeskSound>& records, std::vector<RefusedRecord>* refused)
{
    auto& log = VeskLogger::getInstance();
    auto& failures = database.getFailures();
    lastFlushFailures = 0;

    const auto signedInUser = database.getSignedInUserId();
    const int total = records.size();
    int failedRecords = 0; // refused by the server
    int tooLargeRecords = 0; // refused before sending
    int operations = 0;

    // What kept each record out, in the order found.
    std::vector<bool> settled ((size_t) total, false);
    // The mark is set even when the caller wants no list, as failWhole relies on it to avoid
    // counting a record twice.
    const auto refuse = [&] (int index, const juce::String& reason)
    {
        settled[(size_t) index] = true;
        if (refused != nullptr && index >= 0 && index < total)
        {
            const auto& record = records.getReference (index);
            refused->push_back (
                { index, record.getProperty (SoundFields::veskUUID).toString(), record.getProperty (SoundFields::filePath).toString(), reason });
        }
    };

    // With 5000 records the chunks are 0 to 500, 500 to 2500, 2500 to 4500 and 4500 to 5000, the
    // end not included. The value for one begin is the begin of the next chunk.
    const auto chunkEnd = [total] (int begin) { return juce::jmin (total, begin + (begin == 0 ? firstFlushChunkSize : flushChunkSize)); };
    // The task outlives this call, so begin and end go in by value. The records and the user id
    // are only referred to, which is why the flush must not return while a task is running.
    const auto prepare = [&records, &signedInUser, &chunkEnd] (int begin)
    {
        return std::async (std::launch::async,
                           [&records, &signedInUser, begin, end = chunkEnd (begin)] { return prepareChunk (records, begin, end, signedInUser); });
    };

    // A flush of more than one chunk writes through two clients of the pool,
    // each with one bulk write in flight; otherwise (or when the pool has no
    // two clients free) through the caller's client, one after the other.
    std::vector<driver::PoolEntry> clients;
    std::vector<driver::Database> ownDatabases;
    std::vector<driver::Database*> writers;
    // Up to 500 records fit into the first chunk, and then no client is taken from the pool.
    if (chunkEnd (0) < total)
        if (auto pool = database.getConnection().getClientPool())
            for (int i = 0; i < 2; ++i)
                if (auto entry = pool->tryAcquire())
                    clients.push_back (std::move (*entry));
    if (clients.size() == 2)
    {
        for (auto& c : clients)
            ownDatabases.push_back (c->database (db.getName()));
        // The pointers are taken in a second loop, once ownDatabases has its final size: adding to
        // the vector can move its elements and would leave earlier pointers dangling.
        for (auto& d : ownDatabases)
            writers.push_back (&d);
    }
    else
    {
        clients.clear(); // a lone client is of no use to the flush: back to the pool
        writers.push_back (&db);
    }

    struct InFlight
    {
        // Shared with the job that writes it, as the chunk is needed again after the write to name
        // the records an error refers to.
        std::shared_ptr<const PreparedChunk> chunk;
        std::future<void> written;
        size_t writer;
    };
    std::deque<InFlight> inFlight; // oldest first, at most one per writer
    std::future<PreparedChunk> next;

    // Nothing may still run when the flush ends: the writes hold the records and the clients.
    const auto waitForAll = [&]
    {
        // wait leaves a stored exception where it is, whereas get would throw it here, in the
        // middle of handling another one. After a get the future is no longer valid and must not
        // be waited for.
        if (next.valid())
            next.wait();
        // Unlike the future of std::async, that of a packaged task does not wait when it is
        // destroyed, so each write has to be waited for here.
        for (auto& w : inFlight)
            if (w.written.valid())
                w.written.wait();
    };
    // The whole flush failed: nothing more is sent, and every record not
    // known to be stored counts as failed.
    auto failWhole = [&] (const std::exception& e)
    {
        waitForAll();
        failures.handle (e, { flushPrefix, DriverErrorReaction::reportGeneric, DriverErrorLine::messageAndText, flushFailedMessage });
        int unsettled = 0;
        for (int i = 0; i < total; ++i)
            if (! settled[(size_t) i])
            {
                refuse (i, flushFailedMessage + fromStd (e.what()));
                ++unsettled;
            }
        // Example: of 5000 records the first 500 are settled, 3 of them refused by the server,
        // when the connection breaks. The 4500 others are unsettled, and the count is 4503.
        lastFlushFailures = failedRecords + tooLargeRecords + unsettled;
        return false;
    };
    // The oldest write's outcome. Without write errors the server refused
    // the request as a whole: that is thrown on.
    const auto settleOldest = [&]
    {
        // Taken off the queue before its result is asked for, so that after an exception inFlight
        // holds only the writes not yet looked at.
        auto w = std::move (inFlight.front());
        inFlight.pop_front();
        try
        {
            w.written.get();
        }
        catch (const driver::DriverException& e)
        {
            const auto writeErrors = e.getWriteErrors();
            if (writeErrors.empty())
                throw; // its records stay unsettled: not known to be stored

            failures.handle (e, { flushPrefix, DriverErrorReaction::logOnly, DriverErrorLine::messageAndText, flushFailedMessage });
            for (auto& error : writeErrors)
            {
                // The index counts the operations of this chunk, not the records of the flush:
                // index 3 in the second chunk is record 503 if none was left out before it. An
                // index outside the chunk is logged and counted, but cannot be tied to a record.
                const bool known = error.index >= 0 && (size_t) error.index < w.chunk->recordOfOperation.size();
                const auto record =
                    known ? describeRecord (records.getReference (w.chunk->recordOfOperation[(size_t) error.index])) : juce::String ("unknown record");
                log.logError (flushPrefix, "Failed to store record (" + record + "): " + juce::String (error.code) + " " + fromStd (error.message));
                if (known)
                    refuse (w.chunk->recordOfOperation[(size_t) error.index],
                            "the database refused it: " + juce::String (error.code) + " " + fromStd (error.message));
            }
            failedRecords += (int) writeErrors.size();
        }
        // Also reached after write errors: the bulk write is unordered, so the operations without
        // an error of their own were carried out.
        for (auto index : w.chunk->recordOfOperation)
            settled[(size_t) index] = true;
    };

    try
    {
        next = prepare (0);
        for (int begin = 0, index = 0; begin < total; begin = chunkEnd (begin))
        {
            // Waits until the chunk is made; an exception from its making comes out here and ends
            // the flush.
            auto chunk = std::make_shared<const PreparedChunk> (next.get());
            // Started before this chunk is handed to a writer, so that the making overlaps with
            // the waiting below.
            if (chunkEnd (begin) < total)
                next = prepare (chunkEnd (begin));

            // These are put on the list of refused records but not into the count of failures, so
            // on their own they do not make the flush return false.
            for (auto i : chunk->missingIdOrPath)
                refuse (i, "it has no UUID or no file path");
            for (auto i : chunk->tooLarge)
                refuse (i, "it is larger than the database stores");
            tooLargeRecords += (int) chunk->tooLarge.size();

            // With every record left out there is nothing to send. The turn of the writers does
            // not advance either.
            if (chunk->recordOfOperation.empty())
                continue;
            operations += (int) chunk->recordOfOperation.size();

            // The writer's last write, and a write of the same sounds, end first.
            const auto writer = (size_t) index++ % writers.size();
            // Writes are settled from the oldest on until nothing stands in the way, so one that
            // is not itself in the way may be waited for too. Two writes of the same new sound at
            // once could both find no document and both insert one; in sequence, the second
            // updates what the first has stored.
            while (std::any_of (inFlight.begin(), inFlight.end(), [&] (const InFlight& w) { return w.writer == writer || chunk->sharesSoundsWith (*w.chunk); }))
                settleOldest();

            // A packaged task can be moved but not copied, so it is held by a shared pointer that
            // the job's lambda can copy. The task also keeps the chunk alive until it has been
            // written.
            auto write = std::make_shared<std::packaged_task<void()>> ([chunk, target = writers[writer]] { writeChunk (*target, *chunk); });
            inFlight.push_back ({ chunk, write->get_future(), writer });
            chunkWriters.addJob ([write] { (*write)(); });
        }
        // The last writes are still under way when the loop over the chunks ends, and their errors
        // show only here.
        while (! inFlight.empty())
            settleOldest();
    }
    catch (const std::exception& e)
    {
        return failWhole (e);
    }

    if (failedRecords > 0 || tooLargeRecords > 0)
    {
        lastFlushFailures = failedRecords + tooLargeRecords;
        // The total named is the records sent plus those too large to send; records without an id
        // or path are in neither number.
        log.logError (flushPrefix, juce::String (failedRecords + tooLargeRecords) + " of " + juce::String (operations + tooLargeRecords)
                                       + " queued docs could not be stored.");
        // A record too large is the file's matter, not the database's.
        if (failedRecords > 0)
            failures.reportGeneric();
        return false;
    }

    log.logDebug (flushPrefix, "Successfully flushed queued docs to Mongo: " + juce::String (total));
    return true;
}

//==============================================================================
LookupResult<VeskSound> SoundStore::findUserDocumentById (const juce::String& veskUUID, const juce::String& collectionId)
{
    // Without a connection the answer is a failure, not "not found": the store was never asked, so
    // nothing is known about the sound.
    if (! database.getConnection().isConnected())
        return LookupResult<VeskSound>::failed();

    std::optional<VeskSound> found;
    const bool asked = database.getFailures().attempt ({ "VeskDatabase::findUserDocumentById:", DriverErrorReaction::logOnly, DriverErrorLine::messageAndText,
                                                         "Failed to find sound: " + veskUUID + " in collection: " + collectionId + "! " },
                                                       [&]
                                                       {
        driver::DocumentBuilder b;
        // The close ends only the UUID clause. The "$and" list stays open for the collection
        // clause and is closed after it.
        openVisibleToUser (b, database.getSignedInUserId()).pushDocument().append ("veskUUID", toStd (veskUUID)).close();
        // userLib is stored as an array, and comparing an array with a single text matches when
        // any of its elements is equal.
        if (collectionId.isNotEmpty())
            b.pushDocument().append ("userLib", toStd (collectionId)).close();
        b.close();

        auto filter = b.build();
        // A missing client is told by a false, not by an exception. Throwing here makes the
        // attempt count as failed; otherwise the caller would be told that no such sound exists.
        if (! withSounds (
                [&] (driver::Collection& sounds)
                {
            if (auto document = sounds.findOne (filter))
                found = soundFromDocument (*document);
            }))
            throw std::runtime_error ("no client for the lookup");
    });

    if (! asked)
        return LookupResult<VeskSound>::failed();
    return found.has_value() ? LookupResult<VeskSound>::found (std::move (*found)) : LookupResult<VeskSound>::notFound();
}

// The UUID is tried first, and the path only when the UUID is empty or finds nothing. Neither
// query names an owner. An empty record is returned when nothing matches, or when there is no
// connection or nothing to look for.
VeskSound SoundStore::findSoundByUuidOrPath (const juce::String& veskUUID, const juce::String& filePath)
{
    VeskSound result;
    if (! database.getConnection().isConnected() || (veskUUID.isEmpty() && filePath.isEmpty()))
        return result;

    withSounds (
        [&] (driver::Collection& sounds)
        {
        if (veskUUID.isNotEmpty())
            if (auto found = sounds.findOne (driver::DocumentBuilder().append ("veskUUID", toStd (veskUUID)).build()))
            {
                result = soundFromDocument (*found);
                return;
            }

        if (filePath.isNotEmpty())
            if (auto found = sounds.findOne (driver::DocumentBuilder().append ("filePath", toStd (filePath)).build()))
                result = soundFromDocument (*found);
    });
    return result;
}

juce::Array<VeskSound> SoundStore::findSoundsByUuidOrPath (const juce::StringArray& veskUUIDs, const juce::StringArray& filePaths)
{
    // The lists may differ in length. Reading a StringArray beyond its end gives an empty text, so
    // the shorter list acts as if filled up with empty entries.
    const int count = juce::jmax (veskUUIDs.size(), filePaths.size());
    juce::Array<VeskSound> results;
    // One empty record per request is made at the start, so that results[i] answers request i even
    // if others find nothing.
    results.resize (count);
    if (count == 0 || ! database.getConnection().isConnected())
        return results;

    // One query for the whole batch; the documents arrive in natural order,
    // so the first one per UUID and per path is the one a single lookup finds.
    std::set<std::string> wantedUuids, wantedPaths;
    for (int i = 0; i < count; ++i)
    {
        if (veskUUIDs[i].isNotEmpty())
            wantedUuids.insert (toStd (veskUUIDs[i]));
        if (filePaths[i].isNotEmpty())
            wantedPaths.insert (toStd (filePaths[i]));
    }
    if (wantedUuids.empty() && wantedPaths.empty())
        return results;

    driver::DocumentBuilder filter;
    filter.openArray ("$or");
    // Adds one alternative, {field: {"$in": [values]}}, and nothing for an empty set. The server
    // refuses an empty "$or"; the return above makes sure that at least one of the two sets has a
    // value.
    auto branch = [&filter] (const char* field, const std::set<std::string>& values)
    {
        if (values.empty())
            return;
        filter.pushDocument().openDocument (field).openArray ("$in");
        for (const auto& v : values)
            filter.push (v);
        filter.close().close().close();
    };
    branch ("veskUUID", wantedUuids);
    branch ("filePath", wantedPaths);
    filter.close();

    std::map<std::string, driver::Document> byUuid, byPath;
    withSounds (
        [&] (driver::Collection& sounds)
        {
        // All of the batch in one reply: every further round trip may wait
        // behind a write.
        driver::FindOptions options;
        // One document per wanted value is the usual case. If there are more, as when several
        // users own the same sound, the cursor fetches the others in a further batch.
        options.setBatchSize ((int32_t) (wantedUuids.size() + wantedPaths.size()));
        for (auto& document : sounds.find (filter.build(), options))
        {
            // A document found by its path can hold a UUID nobody asked for, and the reverse, so
            // each value is checked against its own set before it is kept. emplace does not
            // replace an entry, which is what makes the first document win.
            if (const auto uuid = document["veskUUID"]; uuid.isValid() && uuid.isString() && wantedUuids.count (uuid.getString()) != 0)
                byUuid.emplace (uuid.getString(), document);
            if (const auto path = document["filePath"]; path.isValid() && path.isString() && wantedPaths.count (path.getString()) != 0)
                byPath.emplace (path.getString(), document);
        }
    });

    // The pointers lead into byUuid and byPath. A std::map does not move its elements, and neither
    // map changes any more.
    std::vector<const driver::Document*> found ((size_t) count, nullptr);
    for (int i = 0; i < count; ++i)
    {
        // A request with both values takes the document of its UUID, and that of its path only if
        // the UUID found none, just as findSoundByUuidOrPath does.
        if (auto u = byUuid.find (toStd (veskUUIDs[i])); veskUUIDs[i].isNotEmpty() && u != byUuid.end())
            found[(size_t) i] = &u->second;
        else if (auto p = byPath.find (toStd (filePaths[i])); filePaths[i].isNotEmpty() && p != byPath.end())
            found[(size_t) i] = &p->second;
    }
    // Each entry a record of its own, also when two name the same document.
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i] != nullptr)
            results.getReference ((int) i) = soundFromDocument (*found[i]);
    return results;
}

// Changes one field of a local sound, first in the record and then in its stored document, with
// the search texts and tokens that depend on it. With clearDirty set, the call reports that the
// file is up to date: the dirty mark is removed, and the value itself is not sent.
void SoundStore::updateSoundMetadata (VeskSound& sound, int columnId, const juce::String& value, bool clearDirty)
{
    if (sound.isCloud() || ! database.getConnection().isConnected())
        return;

    const auto fieldId = findFieldForColumn (columnId);
    if (! fieldId.has_value())
    {
        VeskLogger::getInstance().logError ("VeskDatabase::updateSoundMetadata:", "no field for column " + juce::String (columnId));
        return;
    }

    const auto field = fieldId->toString();
    sound.setProperty (*fieldId, value);
    sound.setProperty (SoundFields::dirty, clearDirty ? 0 : 1);
    // Must follow the setting of the value, because the searchable text and the tokens sent below
    // are read back from the sound.
    sound.updateSearchableFields();

    std::optional<juce::Identifier> twin;
    // Some columns have a second field that holds the same value in lower case. A column without
    // one gives its own id back, and twin stays empty.
    const int twinColumn = getNormalizedColumnId (columnId);
    if (twinColumn != columnId)
        twin = findFieldForColumn (twinColumn);

    sound.setProperty (SoundFields::timeModified, (juce::int64) juce::Time::currentTimeMillis());
    prepareBroadcastWaveFields (sound);

    database.getFailures().attempt ({ "VeskDatabase::updateSoundMetadata:" },
                                    [&]
                                    {
        driver::DocumentBuilder update;
        update.openDocument ("$set");
        // writeSoundToDiskIfDirty calls with the dirty column itself and clearDirty set. Adding
        // the field here as well would name "dirty" twice in one "$set", which the server refuses
        // as a conflict.
        if (! clearDirty)
            update.appendString (toStd (field), validText (value, sound));
        if (twin.has_value())
            update.appendString (toStd (twin->toString()), validText (lowerCaseByCodePoint (value), sound));
        update.appendString ("searchable", validText (sound.getProperty (SoundFields::searchable).toString(), sound));
        update.appendString ("dirty", clearDirty ? "0" : "1");
        // The tokens follow the rebuilt autocomplete text, in the form the upsert writes them.
        update.openArray ("searchableTokens");
        for (auto& token : tokensForAutocomplete (sound.getProperty (SoundFields::searchableForAutocomplete).toString()))
            update.push (validText (token, sound));
        update.close();
        update.close();

        // Naming the owner besides the UUID keeps the edit out of another user's document of the
        // same sound.
        auto filter = driver::DocumentBuilder()
                          .append ("veskUUID", toStd (sound.getProperty (SoundFields::veskUUID).toString()))
                          .append ("userId", toStd (sound.getProperty (SoundFields::userId).toString()))
                          .build();

        auto updateDocument = update.build();
        withSounds ([&] (driver::Collection& sounds) { sounds.updateOne (filter, updateDocument, false); });
    });

    // Sent even when the database refused the update, since the record in memory has changed in
    // any case.
    database.getMetadataUpdated().sendChangeMessage();
}

void SoundStore::resetDocumentField (const juce::String& fieldName)
{
    if (! database.getConnection().isConnected())
        return;

    database.getFailures().attempt ({ "VeskDatabase::resetDocumentField:", DriverErrorReaction::logOnly, DriverErrorLine::messageAndText,
                                      "Failed to reset sound document property: " + fieldName + "! " },
                                    [&]
                                    {
        const auto key = toStd (fieldName);
        driver::DocumentBuilder b;
        // "$ne" also matches documents that lack the field, so afterwards it is 0 in every
        // document visible to the user. Those that already hold 0 are not written again.
        auto filter = openVisibleToUser (b, database.getSignedInUserId()).pushDocument().openDocument (key).append ("$ne", 0).close().close().close().build();
        auto update = driver::DocumentBuilder().openDocument ("$set").append (key, 0).close().build();

        withSounds ([&] (driver::Collection& sounds) { sounds.updateMany (filter, update); });
    });
}

void SoundStore::updateSoundCount()
{
    if (! database.getConnection().isConnected())
        return;

    database.getFailures().attempt ({ "VeskDatabase::updateSoundCount:" },
                                    [&]
                                    {
        // Counted without a filter, so the documents of all users are included, stubs for cloud
        // sounds among them.
        withSounds ([&] (driver::Collection& sounds) { soundCount = (juce::uint64) sounds.countDocuments(); });
        // Inside the attempt, so that a count ended by an exception announces no change.
        database.getSoundCountChanged().sendChangeMessage();
    });
}

int SoundStore::columnIdOf (const juce::Identifier& field)
{
    for (auto& info : getSoundFieldSchema())
        if (info.field == field)
            return info.columnId;
    // No column has this field; callers must be ready for -1.
    return -1;
}
