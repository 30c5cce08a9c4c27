/*
 * Runs client commands against collections held in memory and writes their changes to a store on
 * disk. run finds the handler, waits for the loading stage it needs and turns exceptions into
 * error replies. find and count hold the shared lock only to pick immutable documents, and filter
 * and sort them after it; writes change memory under the exclusive lock and answer after the
 * commit. Results that come in batches leave through a Cursor, which pull fills and cursorReply
 * empties. open must come before load, and close keeps its locks for good.
 */
#include "Engine.h"

#include "KeptIndexFile.h"

#include "BatchStorer.h"

#include "CommandArgs.h"
#include "CommandError.h"
#include "JsonWriter.h"
#include "Parallel.h"
#include "Pipeline.h"
#include "SortOrder.h"
#include "Updater.h"

#include <algorithm>
#include <set>
#include <chrono>
#include <map>
#include <random>
#include <dirent.h>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <malloc.h>
#include <optional>
#include <thread>
#include <unistd.h>

namespace mongod
{

namespace
{
// The largest document a write may store. It is the 16777216 that hello and buildInfo report and
// that the error texts spell out, so they must change together.
constexpr uint32_t kMaxBsonSize = 16 * 1024 * 1024;
// A batch stops 64 KiB short of the document limit, at 16777216 - 65536 = 16711680 bytes, which
// leaves room for the cursor fields and array keys around the documents.
constexpr size_t kMaxBatchBytes = 16 * 1024 * 1024 - 64 * 1024;
// Below this many candidate documents a sorted find collects and sorts them
// instead of walking a whole index.
constexpr size_t kOrderedScanMin = 1000;
// How many documents of a new sorted order an index gives at first.
constexpr size_t kIndexedPrefix = 16384;
// Blocking sorts of more documents than this are spread over the scan workers.
constexpr size_t kParallelSort = 20000;
// Loading: the ranges of sequences read at once, and the allocator's top pad
// while they are read (its usual one after).
constexpr size_t kReadParts = 8;
// These are 64 MiB and 128 KiB. mallopt acts on the whole process, so load has to put the second
// one back once the documents are read.
constexpr int kLoadingTopPad = 64 << 20;
constexpr int kDefaultTopPad = 128 << 10;

// Wall-clock time, for dates and uptime shown to clients. Deadlines and command timings use
// steady_clock instead, which setting the system clock does not move.
int64_t nowMillis() { return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch()).count(); }

// The shortest BSON document there is: a little-endian length of 5 and the closing zero byte. The
// array is static so that its bytes outlive the call and the view stays usable.
BsonView emptyDoc()
{
    static const uint8_t empty[5] = { 5, 0, 0, 0, 0 };
    return BsonView::document (empty, 5);
}

// Lets callers treat an absent or null option as {}: an empty filter accepts every document and an
// empty sort asks for no order. A value of another type is refused, with what naming the field in
// the message.
BsonView docOrEmpty (const BsonView& v, const char* what)
{
    if (v.missing() || v.type == BSON_TYPE_NULL)
        return emptyDoc();
    if (v.type != BSON_TYPE_DOCUMENT)
        throw CommandError (2, std::string ("BSON field '") + what + "' is the wrong type '" + typeAlias (v.type) + "', expected type 'object'");
    return v;
}

BsonPtr okReply()
{
    BsonPtr r = newBson();
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

// True when the sort's first key is the text score (a sort spec's only
// documents are {$meta: "textScore"}; SortOrder refuses any other).
bool leadsWithTextScore (const BsonView& sort)
{
    bson_iter_t it;
    return sort.initIter (&it) && bson_iter_next (&it) && BSON_ITER_HOLDS_DOCUMENT (&it);
}

// bson_init_static checks the length header and the final zero byte, so bytes that fail this add
// nothing to out. The append copies the bytes, and the caller may let go of them afterwards.
void appendRaw (bson_t* out, const char* key, std::string_view bytes)
{
    bson_t d;
    if (bson_init_static (&d, (const uint8_t*) bytes.data(), bytes.size()))
        bson_append_document (out, key, -1, &d);
}

// _id first: a generated ObjectId when missing, moved to the front otherwise.
std::string withIdFirst (const BsonView& doc, bool& changed)
{
    bson_iter_t it;
    doc.initIter (&it);
    changed = false;
    // The usual case: with _id already in front the bytes are copied as they are and changed stays
    // false.
    if (bson_iter_next (&it) && strcmp (bson_iter_key (&it), "_id") == 0)
        return std::string ((const char*) doc.raw, doc.rawLen);
    changed = true;
    ScopedBson out;
    bson_iter_t f;
    doc.initIter (&f);
    // The find leaves f standing on the _id element, so the value is appended with its BSON type
    // intact. The loop below then copies the other fields in their order: {a: 1, _id: 7, b: 2}
    // becomes {_id: 7, a: 1, b: 2}.
    if (bson_iter_find (&f, "_id"))
    {
        bson_append_iter (out.get(), "_id", 3, &f);
    }
    else
    {
        bson_oid_t oid;
        bson_oid_init (&oid, nullptr);
        bson_append_oid (out.get(), "_id", 3, &oid);
    }
    doc.initIter (&it);
    while (bson_iter_next (&it))
        if (strcmp (bson_iter_key (&it), "_id") != 0)
            bson_append_iter (out.get(), bson_iter_key (&it), (int) bson_iter_key_len (&it), &it);
    return std::string ((const char*) bson_get_data (out.get()), out.get()->len);
}

// count is both the array key of this entry and the caller's tally, hence the reference: the first
// error is stored under "0" and leaves count at 1. index is the position of the statement in the
// command, which lets the client match the error to what it sent.
void appendWriteError (bson_t* arr, int& count, int index, const CommandError& e)
{
    bson_t we;
    char buf[16];
    const char* key;
    // libbson may point key at its own table of small numbers and leave buf untouched, so key is
    // the one to use, not buf.
    bson_uint32_to_string ((uint32_t) count++, &key, buf, sizeof buf);
    bson_append_document_begin (arr, key, -1, &we);
    bson_append_int32 (&we, "index", 5, index);
    bson_append_int32 (&we, "code", 4, e.code);
    bson_append_utf8 (&we, "errmsg", 6, e.what(), -1);
    bson_append_document_end (arr, &we);
}
} // namespace

Engine::Engine (const ServerOptions& opts, Logger& log)
    : options (opts)
    , logger (log)
    , random (std::random_device {}())
{
    startMillis = nowMillis();
    // Reads that need no text index are answered as soon as the documents
    // and plain indexes are in; find and count wait for the text indexes
    // only when their filter has $text.
    auto add = [&] (const char* name, Handler h, bool needsData)
    {
        static const std::set<std::string> reads = { "find", "getMore", "killCursors", "count", "listIndexes", "listCollections", "listDatabases" };
        // A data command that is not in reads gets the strictest wait. aggregate, for one, waits
        // for the text indexes whatever its pipeline holds, and a handler added later does the
        // same until it is listed.
        handlers[name] = HandlerEntry { h, ! needsData ? Needs::nothing : reads.count (name) ? Needs::documents : Needs::everything };
    };
    // Names are looked up with their case, so each spelling that clients send needs its own entry.
    // cmdHello looks at which one came.
    add ("hello", &Engine::cmdHello, false);
    add ("isMaster", &Engine::cmdHello, false);
    add ("ismaster", &Engine::cmdHello, false);
    add ("ping", &Engine::cmdPing, false);
    add ("buildInfo", &Engine::cmdBuildInfo, false);
    add ("buildinfo", &Engine::cmdBuildInfo, false);
    add ("serverStatus", &Engine::cmdServerStatus, false);
    add ("getCmdLineOpts", &Engine::cmdGetCmdLineOpts, false);
    add ("setParameter", &Engine::cmdSetParameter, false);
    add ("getParameter", &Engine::cmdGetParameter, false);
    add ("logRotate", &Engine::cmdLogRotate, false);
    add ("shutdown", &Engine::cmdShutdown, false);
    add ("endSessions", &Engine::cmdEndSessions, false);
    add ("listDatabases", &Engine::cmdListDatabases, true);
    add ("renameCollection", &Engine::cmdRenameCollection, true);
    add ("create", &Engine::cmdCreate, true);
    add ("drop", &Engine::cmdDrop, true);
    add ("dropDatabase", &Engine::cmdDropDatabase, true);
    add ("listCollections", &Engine::cmdListCollections, true);
    add ("createIndexes", &Engine::cmdCreateIndexes, true);
    add ("dropIndexes", &Engine::cmdDropIndexes, true);
    add ("deleteIndexes", &Engine::cmdDropIndexes, true);
    add ("listIndexes", &Engine::cmdListIndexes, true);
    add ("find", &Engine::cmdFind, true);
    add ("getMore", &Engine::cmdGetMore, true);
    add ("killCursors", &Engine::cmdKillCursors, true);
    add ("insert", &Engine::cmdInsert, true);
    add ("update", &Engine::cmdUpdate, true);
    add ("delete", &Engine::cmdDelete, true);
    add ("count", &Engine::cmdCount, true);
    add ("aggregate", &Engine::cmdAggregate, true);
}

// Opens the store without loading documents, so that a failure can still be reported to the caller
// through error.
bool Engine::open (std::string& error)
{
    std::string file = options.dbPath + "/storage.sqlite";
    if (! storage.open (file, error))
        return false;
    try
    {
        // Both lists are read and thrown away: a store whose tables cannot be read fails here,
        // where error can be returned, and not in load, which returns nothing.
        storage.collections();
        storage.indexes();
    }
    catch (const std::exception& e)
    {
        error = e.what();
        return false;
    }
    return true;
}

// Brings the store into memory in three stages: the documents under the write lock, then the plain
// indexes and then the text indexes, each under a read lock. ready is set after the first stage;
// textReady is set with it when no text index is left to build, otherwise at the end. A collection
// whose documents cannot be read whole ends the process.
void Engine::load()
{
    auto started = std::chrono::steady_clock::now();
    size_t total = 0;
    double readMs = 0, indexMs = 0;
    {
        WriteLock lock (*this);
        // The reading threads make a million small allocations at a
        // million documents; left to itself the allocator grows each
        // thread's heap a page at a time, one mprotect call each, which the
        // kernel serialises over all threads. A wide top pad grows them in
        // large steps (address space only: pages still become resident as
        // they are written).
        mallopt (M_TOP_PAD, kLoadingTopPad);
        std::vector<Storage::CollectionRow> rows = storage.collections();
        std::vector<Storage::IndexRow> indexRows = storage.indexes();
        // Text indexes kept at the last clean stop, over documents no write
        // has changed since.
        const std::map<int64_t, uint64_t> kept = storage.keptFiles();
        for (const auto& row : rows)
        {
            auto c = std::make_unique<Collection> (row.db, row.name, row.id);
            // The _id index is made from its fixed spec and comes first in the list; a stored spec
            // named _id_ is skipped below, or the index would be there twice.
            c->indexes.push_back (std::make_unique<Index> (Index::idIndexSpec()));
            for (const auto& ir : indexRows)
            {
                if (ir.collection != row.id || ir.name == "_id_")
                    continue;
                // An unreadable spec costs only that index. The documents still load, and queries
                // go without it.
                try
                {
                    c->indexes.push_back (std::make_unique<Index> (Value::fromDocumentBytes ((const uint8_t*) ir.spec.data(), (uint32_t) ir.spec.size())));
                }
                catch (const std::exception& e)
                {
                    logger.log ('W', "STORAGE", "skipping unreadable index " + ir.name + ": " + e.what());
                }
            }
            auto readStart = std::chrono::steady_clock::now();
            // The kept postings of its text index are read beside the
            // documents.
            Index* text = c->textIndex();
            // From here to the joins, the reader threads write to these locals, so they must be
            // declared outside the blocks that start the threads and must not be looked at before
            // the joins.
            Index::PostingsMap keptPostings;
            size_t keptDocuments = 0;
            bool keptRead = false;
            std::string keptWhy;
            std::thread keptReader, keysReader;
            const auto token = kept.find (row.id);
            std::vector<Index*> plain;
            for (auto& idx : c->indexes)
                if (! idx->text)
                    plain.push_back (idx.get());
            size_t keysDocuments = 0;
            bool keysRead = false;
            std::string keysWhy;
            if (token != kept.end())
            {
                const std::string path = KeptIndexFile::keysPathFor (options.dbPath, row.id);
                // path lives only to the end of this block, which the thread outlasts, so it and
                // the token are captured by value. The results are captured by reference, since
                // they belong to the surrounding loop body and last until after the join.
                auto readKeys = [&, path, t = token->second] { keysRead = KeptIndexFile::readOrderKeys (path, t, plain, keysDocuments, keysWhy); };
                try
                {
                    keysReader = std::thread (readKeys);
                }
                catch (const std::system_error&)
                {
                    // When no thread can be started the same work is done right here. keysReader
                    // then stays empty, and the joinable test below skips it.
                    readKeys();
                }
            }
            if (text && token != kept.end())
            {
                const std::string path = KeptIndexFile::pathFor (options.dbPath, row.id);
                auto readKept = [&, path, t = token->second] { keptRead = KeptIndexFile::read (path, t, *text, keptPostings, keptDocuments, keptWhy); };
                try
                {
                    keptReader = std::thread (readKept);
                }
                catch (const std::system_error&)
                {
                    readKept();
                }
            }
            // Read in parts at once, each part's documents kept in order.
            // A store that cannot be read whole is not served: queries
            // would miss documents, and writes could take the sequences of
            // the ones not read.
            std::vector<std::vector<std::pair<int64_t, Collection::DocPtr>>> parts (kReadParts);
            std::string failure;
            try
            {
                // When sequenceRange gives false nothing is read, failure stays empty and the
                // collection loads without documents. Only a read that was started and did not
                // finish counts as a failure.
                int64_t low = 0, high = -1;
                if (storage.sequenceRange (row.id, low, high)
                    && ! storage.forEachDocumentInParts (row.id, low, high, kReadParts,
                                                         [&] (size_t part, int64_t seq, const void* data, int len)
                                                         {
                    // Parts may be filled at the same time, each into its own vector, so no lock
                    // is needed. Within a part sequences must rise: with 5, 6, 7 held and 6 coming
                    // again, the search finds 6, and the erase leaves only 5 before 6 is added
                    // anew.
                    auto& docs = parts[part];
                    // A part read again after a read error starts over.
                    if (! docs.empty() && docs.back().first >= seq)
                        docs.erase (std::lower_bound (docs.begin(), docs.end(), seq, [] (const auto& d, int64_t s) { return d.first < s; }), docs.end());
                    // Five bytes is the length of an empty BSON document, so a shorter value
                    // cannot be one and its sequence stays without a document.
                    if (len >= 5)
                        docs.emplace_back (seq, DocPtr::copyOf (data, (size_t) len));
                       }))
                    failure = "a read ended early";
            }
            catch (const std::exception& e)
            {
                failure = e.what();
            }
            if (! failure.empty())
            {
                // _exit ends the process without running destructors. That matters here, because a
                // reader thread may still be running, and destroying a std::thread that is
                // joinable would call std::terminate.
                logger.log ('F', "STORAGE", "cannot read the documents of " + c->ns() + ", stopping: " + failure);
                _exit (100);
            }
            // Both joins come before the first use of keysRead, keptRead and what goes with them;
            // without them those would be read while a thread may still write them.
            if (keptReader.joinable())
                keptReader.join();
            if (keysReader.joinable())
                keysReader.join();
            c->loadDocuments (parts);
            if (token != kept.end())
            {
                size_t taken = 0;
                for (Index* idx : plain)
                {
                    // Kept keys stand only if their file was read whole and was made over as many
                    // documents as were just loaded. An index already marked as kept when one of
                    // these fails has to forget its keys, or it would answer from a list that does
                    // not fit the documents.
                    if (idx->keysKept && (! keysRead || keysDocuments != c->docs.size()))
                        idx->forgetKeptKeys();
                    taken += idx->keysKept ? 1 : 0;
                }
                logger.log ('I', "STORAGE",
                            "order keys of " + std::to_string (taken) + " indexes of " + c->ns() + " read from their kept file"
                                + (keysRead ? std::string() : " (not used: " + keysWhy + ")"));
            }
            if (text && token != kept.end())
            {
                if (keptRead && keptDocuments == c->docs.size())
                {
                    text->adoptPostings (std::move (keptPostings));
                    // The loop after this lock looks at the flag: when each text index has it,
                    // textReady is set together with ready and $text does not wait for a build.
                    text->postingsKept = true;
                    logger.log ('I', "STORAGE", "text index of " + c->ns() + " read from its kept file");
                }
                else
                {
                    logger.log ('I', "STORAGE",
                                "kept text index of " + c->ns() + " not used (" + (keptRead ? std::string ("another number of documents") : keptWhy) + ")");
                }
            }
            // Done before the collection goes into databases and before the lock is let go, so
            // that no read relies on an index that still has to be built.
            c->holdPlainIndexes();
            readMs += std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - readStart).count();
            total += c->docs.size();
            databases[row.db][row.name] = std::move (c);
        }
        mallopt (M_TOP_PAD, kDefaultTopPad);
        // From here on writes may come: the kept files no longer stand for
        // the store (the lock holds its write connection).
        if (! kept.empty())
        {
            try
            {
                storage.clearKeptFiles();
            }
            catch (const std::exception& e)
            {
                // Writes after this would leave the files standing for a
                // store they no longer match.
                logger.log ('F', "STORAGE", std::string ("cannot take the kept index files out of the store, stopping: ") + e.what());
                _exit (100);
            }
        }
    }
    // Read without the data lock: commands that use databases are still held back in run, since
    // ready is set only below.
    bool textToBuild = false;
    for (auto& db : databases)
        for (auto& coll : db.second)
            if (Index* text = coll.second->textIndex())
                textToBuild = textToBuild || ! text->postingsKept;
    {
        std::lock_guard<std::mutex> lk (readyMutex);
        ready = true;
        // Text indexes read from their files are ready with the documents.
        textReady = ! textToBuild;
        readyCondition.notify_all();
    }
    // The indexes next: reads are answered meanwhile (without the plain
    // indexes not built yet: they only narrow what a read looks at, and a
    // sort on an indexed field waits for its index); writes and $text wait
    // for all of them, and so does a shutdown, through the lock.
    auto indexStart = std::chrono::steady_clock::now();
    {
        ReadLock lock (*this);
        for (auto& db : databases)
            for (auto& coll : db.second)
                coll.second->buildIndexes (false);
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count();
    indexMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - indexStart).count();
    logger.log ('I', "STORAGE",
                "loaded " + std::to_string (total) + " documents in " + std::to_string (ms) + " ms (reading " + std::to_string ((int64_t) readMs)
                    + " ms, indexes " + std::to_string ((int64_t) indexMs) + " ms)");
    // The text indexes last.
    {
        ReadLock lock (*this);
        for (auto& db : databases)
            for (auto& coll : db.second)
                coll.second->buildIndexes (true);
    }
    // Loading leaves freed buffers behind in every thread's arena.
    malloc_trim (0);
    // ms already covers the time up to the end of the plain indexes, so taking it off leaves the
    // text stage alone.
    auto textMs = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started).count() - ms;
    logger.log ('I', "STORAGE", "text indexes built in " + std::to_string (textMs) + " ms");
    std::lock_guard<std::mutex> lk (readyMutex);
    // This matters when a text index had to be built. When none had, the flag has been true since
    // the documents came in, and setting it again changes nothing.
    textReady = true;
    readyCondition.notify_all();
}

// The condition is tested before sleeping and after each wake-up, so a late caller returns at once
// and a spurious wake-up does no harm. load does not set ready back, so one wait per command is
// enough.
void Engine::waitReady()
{
    std::unique_lock<std::mutex> lk (readyMutex);
    readyCondition.wait (lk, [&] { return ready; });
}

void Engine::waitTextReady()
{
    std::unique_lock<std::mutex> lk (readyMutex);
    readyCondition.wait (lk, [&] { return textReady; });
}

// The background sorter must be stopped before the locks are taken. It needs a read lock to keep
// its result, and stopBackground joins it, so with dataMutex already held here the join would
// never return.
void Engine::close()
{
    stopBackground();
    // The lock is kept: the process is about to exit and no command may
    // reach the closed store in between.
    writerMutex.lock();
    // The three locks are taken in the order an update takes them: turn, data, storage. Another
    // order could deadlock with a write under way. The last one also waits for an update that has
    // let the first two go but is still storing.
    dataMutex.lock();
    storageMutex.lock();
    keepIndexes();
    storage.close();
}

// Saves the indexes to files, so that the next load can read them instead of building them, and
// records a token per collection in the store. It takes none of the data locks itself: close calls
// it while holding them, which keeps the documents still while the files are made.
void Engine::keepIndexes()
{
    bool built = false;
    {
        std::lock_guard<std::mutex> lk (readyMutex);
        built = textReady;
    }
    std::map<int64_t, uint64_t> tokens;
    std::set<std::string> written;
    // A stop before loading has finished writes no files, since the indexes may be incomplete.
    // written is then empty too, so the sweep further down removes the kept files that are there.
    if (built)
    {
        std::random_device entropy;
        for (auto& db : databases)
            for (auto& coll : db.second)
            {
                Collection& c = *coll.second;
                if (c.docs.size() == 0)
                    continue;
                // random_device gives 32 bits a call, so one draw fills the upper half, and a
                // second one and the clock are mixed into the rest. Each stop makes a new token,
                // which sets its files apart from those of an earlier stop.
                const uint64_t token = ((uint64_t) entropy() << 32) ^ entropy() ^ (uint64_t) std::chrono::steady_clock::now().time_since_epoch().count();
                std::vector<Index*> plain;
                for (auto& idx : c.indexes)
                    if (! idx->text && idx->built.load())
                        plain.push_back (idx.get());
                const std::string keys = KeptIndexFile::keysPathFor (options.dbPath, c.id);
                // Each of the two files can fail on its own. The collection gets its token when at
                // least one was written, under the same number for both, and load then decides for
                // each file separately whether to use it.
                if (KeptIndexFile::writeOrderKeys (keys, token, plain, c.docs.size()))
                {
                    tokens[c.id] = token;
                    written.insert (keys);
                }
                const Index* text = c.textIndex();
                const std::string path = KeptIndexFile::pathFor (options.dbPath, c.id);
                if (text && KeptIndexFile::write (path, token, *text, c.docs.size()))
                {
                    tokens[c.id] = token;
                    written.insert (path);
                }
            }
    }
    // Files of dropped collections, or of indexes that are gone, go too.
    if (DIR* dir = opendir (options.dbPath.c_str()))
    {
        while (dirent* e = readdir (dir))
        {
            const std::string name = e->d_name;
            // This path has to come out just as KeptIndexFile builds it. written is compared by
            // text, and with a different form of the same path the file written a moment ago would
            // be removed.
            const std::string path = options.dbPath + "/" + name;
            const bool keptFile = (name.rfind ("text-", 0) == 0 && name.find (".postings") != std::string::npos)
                                  || (name.rfind ("keys-", 0) == 0 && name.find (".orderkeys") != std::string::npos);
            if (keptFile && ! written.count (path))
                unlink (path.c_str());
        }
        closedir (dir);
    }
    try
    {
        // The tokens are recorded after the files are complete, so that none is stored for a file
        // still being written. If this fails the stop goes on with a warning, as the documents
        // themselves do not depend on it.
        storage.putKeptFiles (tokens);
    }
    catch (const std::exception& e)
    {
        logger.log ('W', "STORAGE", std::string ("the text indexes are not kept: ") + e.what());
    }
}

// Turns one command into one reply and lets no standard exception out: a CommandError keeps its
// number, anything else derived from std::exception is answered as code 1. The reply is assigned
// only when the handler returns, so a handler that throws leaves no half-built one behind.
BsonPtr Engine::run (const std::string& db, const bson_t* command, int64_t conn)
{
    auto started = std::chrono::steady_clock::now();
    BsonView cmd = BsonView::document (bson_get_data (command), command->len);
    bson_iter_t it;
    std::string name;
    // A command is named by the key of its first element, which works because BSON keeps the order
    // of fields. An empty document leaves name empty and ends in code 59.
    if (bson_iter_init (&it, command) && bson_iter_next (&it))
        name = bson_iter_key (&it);
    BsonPtr reply;
    int code = 0;
    auto failure = [&] (int errorCode, const char* message, const char* codeName)
    {
        code = errorCode;
        reply = newBson();
        bson_append_double (reply.get(), "ok", 2, 0.0);
        bson_append_utf8 (reply.get(), "errmsg", 6, message, -1);
        bson_append_int32 (reply.get(), "code", 4, errorCode);
        bson_append_utf8 (reply.get(), "codeName", 8, codeName, -1);
    };
    try
    {
        auto h = handlers.find (name);
        if (h == handlers.end())
            throw CommandError (59, "no such command: '" + name + "'");
        // The wait happens before the handler takes any lock. load needs the write lock to bring
        // the documents in, so a handler waiting for it with a data lock in hand would block it.
        if (h->second.needs == Needs::documents)
            waitReady();
        else if (h->second.needs == Needs::everything)
            waitTextReady();
        reply = (this->*(h->second.handler)) (db, cmd, conn);
    }
    catch (const CommandError& e)
    {
        // CommandError is itself a runtime_error, so its catch has to stand before the one for
        // std::exception, or each number would be flattened to 1.
        const char* cn = CommandError::codeNameFor (e.code);
        std::string located = "Location" + std::to_string (e.code);
        failure (e.code, e.what(), cn ? cn : located.c_str());
    }
    catch (const std::exception& e)
    {
        failure (1, e.what(), "InternalError");
    }
    if (logger.verbose)
    {
        auto us = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - started).count();
        std::string line = "[conn" + std::to_string (conn) + "] command " + db + ".$cmd " + name;
        if (code)
            line += " error " + std::to_string (code);
        // Tenths of a millisecond, cut off and not rounded: 12345 microseconds give 12 and 345 /
        // 100 = 3, so the line reads 12.3ms.
        line += " " + std::to_string (us / 1000) + "." + std::to_string ((us % 1000) / 100) + "ms";
        logger.log ('D', "COMMAND", line);
    }
    return reply;
}

// Drops the cursors that belong to a connection that went away, since no reply can reach their
// client any more. A getMore still working on one has its own shared_ptr and finishes undisturbed.
void Engine::connectionClosed (int64_t conn)
{
    std::lock_guard<std::mutex> lk (cursorMutex);
    for (auto it = cursors.begin(); it != cursors.end();)
    {
        // erase already returns the next position, so the iterator is advanced only in the other
        // branch; doing both would skip a cursor.
        if (it->second->connection == conn)
            it = cursors.erase (it);
        else
            ++it;
    }
}

// Gives null when the database or the collection is missing, and uses find on both maps because
// operator[] would create the entry. The pointer holds only while the caller has the data lock,
// since a drop destroys the collection.
Collection* Engine::find (const std::string& db, const std::string& name) const
{
    auto d = databases.find (db);
    if (d == databases.end())
        return nullptr;
    auto c = d->second.find (name);
    return c == d->second.end() ? nullptr : c->second.get();
}

// Refuses names before anything is created under them. A dot is not allowed in a database name
// because a namespace is split at its first dot.
void Engine::validateCollectionName (const std::string& db, const std::string& name)
{
    if (db.empty() || db.find_first_of ("/\\. \"$*<>:|?") != std::string::npos || db.size() > 63)
        throw CommandError (73, "Invalid database name: '" + db + "'");
    // rfind with position 0 can only match at the start, so this is a prefix test: "system.users"
    // is refused and "my.system.users" is not.
    if (name.empty() || name.find ('$') != std::string::npos || name.find ('\0') != std::string::npos || name.rfind ("system.", 0) == 0)
        throw CommandError (73, "Invalid collection name: " + name);
}

// The caller holds the write lock and an open storage transaction, and has checked that the name
// is free. The store goes first, so when it fails memory is left as it was and the error reaches
// the client as code 1.
Collection* Engine::createCollection (const std::string& db, const std::string& name, const Value& opts)
{
    validateCollectionName (db, name);
    int64_t id;
    try
    {
        id = storage.createCollection (db, name, opts.toBytes());
    }
    catch (const std::exception& e)
    {
        throw CommandError (1, std::string ("storage failure: ") + e.what());
    }
    auto c = std::make_unique<Collection> (db, name, id);
    c->indexes.push_back (std::make_unique<Index> (Index::idIndexSpec()));
    Collection* raw = c.get();
    databases[db][name] = std::move (c);
    return raw;
}

// Removes the collection from the store, then from memory, inside the caller's transaction. c is
// destroyed here, so callers take what they still need beforehand, as cmdDrop does with the number
// of indexes. The entry of the database goes with its last collection.
void Engine::dropCollection (Collection* c)
{
    try
    {
        storage.dropCollection (c->id);
    }
    catch (const std::exception& e)
    {
        throw CommandError (1, std::string ("storage failure: ") + e.what());
    }
    auto d = databases.find (c->db);
    std::string db = c->db;
    d->second.erase (c->name);
    if (d->second.empty())
        databases.erase (d);
}

// The store comes before memory: when putDocument throws, no reader has seen the document. It
// needs an open transaction, which the caller commits.
void Engine::writeDocument (Collection* c, int64_t seq, const std::string& bytes, bool isNew)
{
    try
    {
        storage.putDocument (c->id, seq, bytes);
    }
    catch (const std::exception& e)
    {
        throw CommandError (1, std::string ("storage failure: ") + e.what());
    }
    placeDocument (c, seq, bytes, isNew);
}

// Changes memory only. The pointer is returned so that an update can hand the very same bytes to
// the store later, without copying them again. isNew decides between adding a sequence and
// exchanging the document under an existing one.
DocPtr Engine::placeDocument (Collection* c, int64_t seq, const std::string& bytes, bool isNew)
{
    auto doc = DocPtr::copyOf (bytes);
    if (isNew)
        c->insertAt (seq, doc);
    else
        c->replace (seq, doc);
    return doc;
}

// Gives waiting readers a gap between two statements of a long update. The caller still has
// writerMutex, so no other write gets in, but readers may see the state after some of the
// statements. Nothing looked up under the lock should be carried across the call. The counter is
// only a hint, so relaxed loads are enough: a reader missed now is let in at the next statement.
void Engine::letReadersIn (std::unique_lock<std::shared_mutex>& data) const
{
    if (readersWaiting.load (std::memory_order_relaxed) == 0)
        return;
    data.unlock();
    // The lock prefers readers, but the thread that let it go may take it
    // again before they wake: it waits (a little at most) until they have it.
    for (int i = 0; i < 1000 && readersWaiting.load (std::memory_order_relaxed) > 0; ++i)
        std::this_thread::yield();
    data.lock();
}

// Lets readers and the next writer go on, then stores what this update changed in one transaction.
// Both locks come back unlocked. It runs inside a destructor, so it is noexcept and ends the
// process when storing fails.
void Engine::storeAfterUnlock (std::unique_lock<std::mutex>& turn, std::unique_lock<std::shared_mutex>& data, std::vector<StoredLater>& writes) noexcept
{
    // Taken before the other two are let go. This makes updates reach the store in the order in
    // which they changed memory; otherwise a later update could overtake this one, and its newer
    // version of a document be overwritten with the older.
    std::unique_lock<std::mutex> hold (storageMutex);
    data.unlock();
    turn.unlock();
    if (writes.empty())
        return;
    try
    {
        storage.begin();
        for (const auto& w : writes)
            storage.putDocument (w.collection, w.seq, w.doc->data(), w.doc->size());
        storage.commit();
    }
    catch (const std::exception& e)
    {
        // Memory and the answers given since hold these writes: stop rather
        // than serve data that a restart would lose.
        logger.log ('F', "STORAGE", std::string ("storing writes failed, stopping: ") + e.what());
        _exit (100);
    }
}

// It also runs in the destructors that end an update or a delete, where an exception could not be
// passed on.
void Engine::commitOrDie()
{
    try
    {
        storage.commit();
    }
    catch (const std::exception& e)
    {
        // Memory now holds writes the disk does not: stop rather than serve
        // data that a restart would lose.
        logger.log ('F', "STORAGE", std::string ("commit failed, stopping: ") + e.what());
        _exit (100);
    }
}

// Stores the cursor under a new id for later getMore calls. The random generator is shared by all
// connections, so the draw happens under cursorMutex as well.
int64_t Engine::registerCursor (Cursor&& cursor)
{
    std::lock_guard<std::mutex> lk (cursorMutex);
    int64_t id;
    do
    {
        // The mask clears the sign bit, which keeps ids positive. Zero is drawn again because a
        // reply uses it to say that a cursor is finished, and so is an id still in use.
        id = (int64_t) (random() & 0x7FFFFFFFFFFFFFFFULL);
    } while (id == 0 || cursors.count (id));
    cursor.id = id;
    cursors[id] = std::make_shared<Cursor> (std::move (cursor));
    return id;
}

// Picks the cheapest list for a sort on an indexed field: the whole order if one is kept, else its
// first documents from the index. In the second case it sets restNatural and restOrder, which tell
// pull that the order goes on after the list. When the index cannot serve the order, everything is
// sorted at once. The caller holds the data lock, so that the lists and the version belong to the
// same moment.
std::shared_ptr<const std::vector<Collection::Hit>> Engine::indexOrderedSource (const Collection& c, const SortOrder& order, const std::string& cacheKey,
                                                                                Cursor& cursor)
{
    if (auto kept = c.keptSnapshot (order, cacheKey))
        return kept;
    // No list in this order yet: its first documents come from the index,
    // the rest is sorted only if a cursor walks past them.
    std::shared_ptr<const std::vector<Collection::Hit>> first = c.keptPrefix (cacheKey);
    if (! first)
    {
        auto fresh = std::make_shared<std::vector<Collection::Hit>>();
        bool complete = false;
        if (! c.indexedPrefix (order, kIndexedPrefix, *fresh, complete))
            return c.orderedSnapshot (order, cacheKey);
        // The index gave every document, so the list is the whole order. It can be kept as one,
        // and the cursor needs no rest.
        if (complete)
        {
            c.keepSnapshot (cacheKey, c.currentVersion(), fresh);
            return fresh;
        }
        c.keepPrefix (cacheKey, fresh);
        first = std::move (fresh);
    }
    // The rest must hold the same documents as first. pull later goes on at the same position in
    // the fully sorted list, and a document more or less would make it repeat or miss a result.
    cursor.restNatural = c.naturalSnapshot();
    cursor.restOrder = std::make_shared<const SortOrder> (order);
    sortInBackground (c, order, cacheKey);
    return first;
}

void Engine::sortInBackground (const Collection& c, const SortOrder& order, const std::string& cacheKey)
{
    // The job takes everything it needs while the caller holds the data lock: the list as it is
    // now, its version, and the serial by which the collection is recognised when the sort is
    // done.
    SortJob job { c.db, c.name, cacheKey, c.serial, c.currentVersion(), std::make_shared<const SortOrder> (order), c.naturalSnapshot() };
    std::lock_guard<std::mutex> lk (backgroundMutex);
    // An order stays in sortsPending from being queued until its sort is done, so repeated queries
    // queue it once. backgroundLoop builds the same text to take it out again; if the two
    // differed, the order would not be queued a second time.
    if (backgroundStop || ! sortsPending.insert (std::to_string (c.serial) + ":" + cacheKey).second)
        return;
    // The thread starts with the first job. backgroundMutex is held here, so two queries cannot
    // both start one.
    if (! backgroundThread.joinable())
    {
        try
        {
            backgroundThread = std::thread ([this] { backgroundLoop(); });
        }
        catch (const std::system_error&)
        {
            // No thread: the order is sorted when a query walks past the index.
            sortsPending.clear();
            return;
        }
    }
    sortJobs.push_back (std::move (job));
    backgroundWake.notify_one();
}

// Takes one job at a time in the order queued, and holds backgroundMutex except while it sorts and
// hands over the result.
void Engine::backgroundLoop()
{
    std::unique_lock<std::mutex> lk (backgroundMutex);
    while (true)
    {
        backgroundWake.wait (lk, [&] { return backgroundStop || ! sortJobs.empty(); });
        if (backgroundStop)
            return;
        SortJob job = std::move (sortJobs.front());
        sortJobs.pop_front();
        // Letting the mutex go lets queries queue more work and stopBackground set its flag
        // meanwhile. The flag is looked at again only after this job, so a stop waits for the
        // running sort to finish.
        lk.unlock();
        // Documents are immutable: the sort needs no lock, only keeping it does.
        // It is for later queries in this order: it takes half the scan
        // workers at most and leaves the rest to the queries waiting now.
        auto hits = Collection::sortedCopy (*job.order, *job.natural, true);
        {
            ReadLock data (*this);
            Collection* c = find (job.db, job.name);
            // While the sort ran, the collection may have been dropped, or another may have taken
            // its name. The serial tells them apart, and a list without its collection is simply
            // let go.
            if (c && c->serial == job.serial)
                c->keepSnapshot (job.cacheKey, job.version, std::move (hits));
        }
        lk.lock();
        sortsPending.erase (std::to_string (job.serial) + ":" + job.cacheKey);
    }
}

// Called by close and again by the destructor; the second call finds no thread to join. The flag
// is set under the mutex, so the thread cannot miss it between testing and going to sleep, and the
// join comes after the block because the thread needs the mutex to end.
void Engine::stopBackground()
{
    {
        std::lock_guard<std::mutex> lk (backgroundMutex);
        backgroundStop = true;
        backgroundWake.notify_all();
    }
    if (backgroundThread.joinable())
        backgroundThread.join();
}

Engine::~Engine() { stopBackground(); }

// Fills cursor.hits until want results are waiting, the limit is reached or the list is used up.
// It works on the cursor's own immutable list and takes no data lock. skipLeft, limitLeft and
// sourcePos carry the state from one batch to the next; a negative limitLeft means no limit.
void Engine::pull (Cursor& cursor, size_t want)
{
    // Results already sent are dropped first, so that hits.size() below counts only those still to
    // go out and memory does not grow over a long cursor.
    if (cursor.pos > 0)
    {
        cursor.hits.erase (cursor.hits.begin(), cursor.hits.begin() + (long) cursor.pos);
        cursor.pos = 0;
    }
    want = std::max<size_t> (want, 1);
    const std::vector<Collection::Hit>* src = cursor.source.get();
    // Past the first documents an index gave: the rest of the order.
    auto extend = [&]
    {
        // Goes on only when the first documents are used up and a rest exists. sourcePos is kept
        // as it is: the new list starts with the same documents, so after 16384 of them position
        // 16384 is the next one. The old list may be freed here, which is why src is set again.
        if (! cursor.restNatural || ! src || cursor.sourcePos < src->size())
            return;
        cursor.source = Collection::sortedCopy (*cursor.restOrder, *cursor.restNatural);
        cursor.restNatural.reset();
        cursor.restOrder.reset();
        src = cursor.source.get();
    };
    extend();
    // No matcher: every document of the list is a result.
    const Matcher* m = cursor.matcher.get();
    // Small steps first (a common term fills a batch from the first few
    // thousand documents), growing steps spread over threads for rare ones.
    Deadline deadline = Deadline::after (cursor.timeLeftMs);
    size_t step = 2048, scanned = 0, found = 0;
    while (src && cursor.sourcePos < src->size() && cursor.hits.size() < want && cursor.limitLeft != 0)
    {
        if (found > 0)
        {
            // Size the step to the matches still wanted at the rate seen so
            // far (a quarter more), instead of growing it blindly.
            size_t need = want - cursor.hits.size() + 1 + (size_t) std::max<int64_t> (0, cursor.skipLeft);
            // With 2048 documents scanned, 20 found, 101 wanted and nothing to skip, need is 101 -
            // 20 + 1 = 82 and the step 82 * 2048 / 20 * 1.25 = 10496. The clamp keeps a step
            // between 256 and 65536.
            step = std::clamp<size_t> ((size_t) ((double) need * (double) scanned / (double) found * 1.25), 256, 65536);
        }
        size_t b = cursor.sourcePos, e = std::min (src->size(), b + step);
        // char and not bool: vector<bool> packs its elements into shared bytes, and threads
        // marking neighbouring documents would overwrite each other's results.
        std::vector<char> ok (e - b, 0);
        forEachPart (e - b, scanParts (e - b, 512),
                     [&] (size_t, size_t pb, size_t pe)
                     {
            RegexBudget::Scope scope (cursor.regexBudget.get());
            for (size_t i = b + pb; i < b + pe; ++i)
            {
                // The test is true for one document in 256, which keeps looking at the clock cheap
                // next to the matching.
                if ((i & 255) == 0)
                    deadline.check();
                ok[i - b] = ! m || m->matches (Collection::viewOf ((*src)[i].doc), (*src)[i].seq);
            }
        });
        size_t i = b;
        // The threads only mark matches; this single pass collects them in list order. That keeps
        // the results sorted and lets skip and limit count exactly, whichever thread was done
        // first.
        for (; i < e; ++i)
        {
            if (! ok[i - b])
                continue;
            ++found;
            if (cursor.skipLeft > 0)
            {
                --cursor.skipLeft;
                continue;
            }
            cursor.hits.push_back ((*src)[i]);
            if (cursor.limitLeft > 0 && --cursor.limitLeft == 0)
                break;
        }
        // Matches past the limit are never needed; stop right after the last one.
        cursor.sourcePos = cursor.limitLeft == 0 ? i + 1 : e;
        scanned += e - b;
        // Grows the step while nothing has been found: 2048, 8192, 32768, then 65536. After the
        // first match the estimate at the top of the loop replaces it.
        step = std::min<size_t> (step * 4, 65536);
        // The rest is sorted only when this list ran out before the batch was full. With enough
        // results in hand that work waits for a later call, which may not come.
        if (cursor.limitLeft != 0 && cursor.hits.size() < want)
            extend();
    }
    // The limit covers the time spent working, not the pauses between batches, so what is left
    // goes back into the cursor. While a limit is set this is at least 1, because 0 would mean no
    // limit to the next call.
    cursor.timeLeftMs = deadline.millisLeft();
    // An empty source is also the signal to cursorReply that pull has nothing more to give.
    // Results still waiting in hits stay there and are sent.
    if (cursor.limitLeft == 0 || (cursor.sourcePos >= (src ? src->size() : 0) && ! cursor.restNatural))
    {
        // Nothing more to find: let the snapshot go.
        cursor.source.reset();
        cursor.restNatural.reset();
        cursor.restOrder.reset();
        cursor.matcher.reset();
    }
}

// Builds firstBatch or nextBatch by sending hits from pos on and calling pull when they run out. A
// negative batchSize means that only the size in bytes ends the batch. A cursor without a source
// already has all its results in hits, as for listCollections or a find that collected its
// matches.
BsonPtr Engine::cursorReply (Cursor& cursor, int64_t batchSize, bool first, bool singleBatch)
{
    BsonPtr reply = newBson();
    bson_t cdoc, arr;
    bson_append_document_begin (reply.get(), "cursor", 6, &cdoc);
    bson_append_array_begin (&cdoc, first ? "firstBatch" : "nextBatch", -1, &arr);
    size_t bytes = 0;
    int64_t count = 0;
    char buf[16];
    while (true)
    {
        if (batchSize >= 0 && count >= batchSize)
            break;
        if (cursor.pos >= cursor.hits.size())
        {
            if (! cursor.source)
                break;
            // Asks only for what this batch still lacks: with a batchSize of 101 and 60 sent it
            // wants 41. Without a batchSize it goes on in portions of 101.
            pull (cursor, batchSize >= 0 ? (size_t) (batchSize - count) : 101);
            if (cursor.pos >= cursor.hits.size())
                break;
        }
        const Collection::Hit& h = cursor.hits[cursor.pos];
        // Declared out here because body may point into it until appendRaw has copied the bytes.
        std::string projected;
        std::string_view body = h.doc->view();
        if (cursor.projection)
        {
            Value v = Value::fromDocumentBytes ((const uint8_t*) h.doc->data(), (uint32_t) h.doc->size());
            projected = cursor.projection->apply (v, h.score).toBytes();
            body = projected;
        }
        // The test leaves out the first document, which goes out whatever its size. Otherwise one
        // above kMaxBatchBytes but within the document limit would give empty batches for ever.
        if (count > 0 && bytes + body.size() > kMaxBatchBytes)
            break;
        const char* key;
        bson_uint32_to_string ((uint32_t) count, &key, buf, sizeof buf);
        appendRaw (&arr, key, body);
        bytes += body.size();
        ++count;
        ++cursor.pos;
    }
    bson_append_array_end (&cdoc, &arr);
    int64_t id = 0;
    // Look one result ahead so that a cursor whose last result went out
    // reports id 0 at once.
    if (! singleBatch && cursor.source && cursor.pos >= cursor.hits.size())
        pull (cursor, 1);
    bool more = cursor.pos < cursor.hits.size() && ! singleBatch;
    // Copied because registerCursor moves the cursor away, while the namespace is written to the
    // reply only after that.
    std::string ns = cursor.ns;
    // Only a first reply registers the cursor, and the caller's object must not be used after
    // that. A later reply works on the registered cursor itself and repeats its id.
    if (more)
        id = first ? registerCursor (std::move (cursor)) : cursor.id;
    bson_append_int64 (&cdoc, "id", 2, id);
    bson_append_utf8 (&cdoc, "ns", 2, ns.c_str(), -1);
    bson_append_document_end (reply.get(), &cdoc);
    bson_append_double (reply.get(), "ok", 2, 1.0);
    return reply;
}

// Takes the bytes of the documents a blocking sort keeps; a sum equal to the limit still passes.
// The limit is loaded once, so that the test and the message agree even if setParameter changes it
// in between.
void Engine::checkSortMemory (size_t memory) const
{
    int64_t limit = sortMemoryLimit.load();
    if ((int64_t) memory > limit)
        throw CommandError (96, "Executor error during find command :: caused by :: Sort exceeded memory limit of " + std::to_string (limit)
                                    + " bytes, but did not opt in to external sorting.");
}

void Engine::firstByTextScore (Cursor& cur, const Collection::Selection& selection, const Matcher& m, const BsonView& sort, int64_t skip, int64_t limit,
                               int64_t batchSize, const Deadline& deadline)
{
    // The filter's matches in natural order; a $text search alone matches
    // every document it selected.
    std::shared_ptr<const std::vector<Collection::Hit>> matches = selection.docs;
    if (! selection.textOnly)
        matches = std::make_shared<const std::vector<Collection::Hit>> (Collection::evaluate (selection, m, 0, deadline));
    SortOrder order (sort);
    const size_t n = matches->size();
    // Adds two counts without overflowing, by cutting each to n first: with 100 matches, skip 90
    // and limit 50 give 90 + 50 = 140, cut to 100.
    auto upTo = [n] (int64_t a, int64_t b) { return std::min (n, std::min (n, (size_t) a) + std::min (n, (size_t) b)); };
    if (limit > 0)
    {
        // The sort keeps the first skip + limit: their bytes are its memory.
        cur.hits = Collection::firstByScore (order, *matches, upTo (skip, limit));
        size_t memory = 0;
        for (const auto& h : cur.hits)
            memory += h.doc->size();
        checkSortMemory (memory);
        return;
    }
    // Without a limit the sort keeps every match. Only the first batch (and
    // one more, to tell whether the cursor goes on) is put in order now; a
    // cursor that walks past it sorts all the matches.
    size_t memory = 0;
    // With no skip and a batchSize of 101 this keeps 102. A batchSize of 0 is raised to 1, so
    // there is still a result to look ahead to.
    size_t keep = upTo (skip, std::max<int64_t> (batchSize, 1) + 1);
    std::vector<Collection::Hit> first = Collection::firstByScore (order, *matches, keep, &memory);
    checkSortMemory (memory);
    // The part kept is already every match, so there is nothing left to sort later and the cursor
    // needs no source.
    if (first.size() == n)
    {
        cur.hits = std::move (first);
        return;
    }
    cur.source = std::make_shared<const std::vector<Collection::Hit>> (std::move (first));
    cur.skipLeft = skip;
    cur.limitLeft = -1;
    // The rest is the list of matches, not of the whole collection. The filter has therefore
    // already run, cur.matcher stays unset, and pull takes each document of the list as a result.
    cur.restNatural = std::move (matches);
    cur.restOrder = std::make_shared<const SortOrder> (std::move (order));
}

// Puts hits in order and, when keep is not 0, leaves only the first keep of them. indexed lifts
// the memory check, since a sort on an indexed field does not count as a blocking one. An empty
// sort leaves hits as they are.
void Engine::sortHits (std::vector<Collection::Hit>& hits, const BsonView& sort, size_t keep, bool indexed) const
{
    SortOrder order (sort);
    if (order.empty())
        return;
    size_t n = hits.size();
    size_t retained = keep && keep < n ? keep : n;
    // The memory of a blocking sort is the bytes of the documents it keeps:
    // every match, or with a limit exactly the documents of the first
    // `keep` in the sort's total order. Both depend only on the query and the
    // data, so the same query over the same data always fits or never does.
    int64_t limit = sortMemoryLimit.load();
    auto failIfOver = [&] (size_t memory)
    {
        if (! indexed)
            checkSortMemory (memory);
    };
    size_t memory = 0;
    for (const auto& h : hits)
        memory += h.doc->size();
    // When everything is kept the sum is already final, so a sort that is too big fails before any
    // work is done. With a smaller keep the documents that count are known only after sorting.
    if (retained == n)
        failIfOver (memory);
    size_t nk = order.size();
    // Keys and sorts over the scan workers; the order is total (keys, then
    // sequence), so the result is the one a single sort gives.
    const size_t parts = scanThreads (n, kParallelSort);
    // One flat array with nk keys per document: those of document i start at i * nk, so with two
    // sort fields document 3 has places 6 and 7. The threads below each fill the places of their
    // own documents.
    std::vector<BsonView> sortKeys (n * nk);
    forEachPart (n, parts,
                 [&] (size_t, size_t b, size_t e)
                 {
        for (size_t i = b; i < e; ++i)
            order.keysOf (Collection::viewOf (hits[i].doc), &sortKeys[i * nk]);
    });
    // Positions are sorted instead of the hits, so the keys can stay where they are and a swap
    // moves one number.
    std::vector<size_t> idx (n);
    for (size_t i = 0; i < n; ++i)
        idx[i] = i;
    auto less = [&] (size_t a, size_t b)
    { return order.compare (&sortKeys[a * nk], hits[a].seq, hits[a].score, &sortKeys[b * nk], hits[b].seq, hits[b].score) < 0; };
    // Below a quarter of the matches a partial sort saves ordering the rest: of 40000, a keep of
    // 9999 takes this way and 10000 the other. Both give the same documents because the order has
    // no ties.
    if (retained < n && retained < n / 4)
    {
        std::partial_sort (idx.begin(), idx.begin() + (long) retained, idx.end(), less);
        idx.resize (retained);
    }
    else
    {
        sortInParts (idx, parts, less);
        idx.resize (retained);
    }
    // If the bytes of all matches fit, those of some of them do too, so the kept ones are counted
    // only when the full sum is over the limit.
    if (retained < n && (int64_t) memory > limit)
    {
        size_t kept = 0;
        for (size_t i : idx)
            kept += hits[i].doc->size();
        failIfOver (kept);
    }
    std::vector<Collection::Hit> out;
    out.reserve (idx.size());
    for (size_t i : idx)
        out.push_back (hits[i]);
    hits = std::move (out);
}

// Replaces a full sort by one of just the documents the first batch needs. On success cur has a
// source with that start and all matches as its rest, and hits is empty. It returns false with cur
// unchanged when there is no sort or the start would be a quarter or more of the matches, and the
// caller then uses sortHits.
bool Engine::firstOfBlockingSort (Cursor& cur, const BsonView& sort, int64_t skip, int64_t limit, int64_t batchSize) const
{
    SortOrder order (sort);
    std::vector<Collection::Hit>& hits = cur.hits;
    const size_t n = hits.size();
    // The skipped documents, the batch and one more to tell whether the cursor goes on. With skip
    // 0 and a batchSize of 101 that is 102, so this way is taken from 409 matches on.
    const size_t keep = std::min (n, (size_t) skip + (size_t) std::max<int64_t> (batchSize, 1) + 1);
    if (order.empty() || keep * 4 >= n)
        return false;
    size_t memory = 0;
    for (const auto& h : hits)
        memory += h.doc->size();
    // All matches count, although only a few are sorted now, because the cursor may go on to sort
    // and send the rest.
    checkSortMemory (memory);
    // Each part's first `keep` in the sort's total order over the scan
    // workers, then the first `keep` of those: the start of a whole sort.
    const size_t nk = order.size();
    const size_t parts = scanThreads (n, kParallelSort);
    std::vector<BsonView> sortKeys (n * nk);
    auto less = [&] (size_t a, size_t b)
    { return order.compare (&sortKeys[a * nk], hits[a].seq, hits[a].score, &sortKeys[b * nk], hits[b].seq, hits[b].score) < 0; };
    std::vector<std::vector<size_t>> firsts (parts);
    forEachPart (n, parts,
                 [&] (size_t t, size_t b, size_t e)
                 {
        for (size_t i = b; i < e; ++i)
            order.keysOf (Collection::viewOf (hits[i].doc), &sortKeys[i * nk]);
        auto& mine = firsts[t];
        mine.resize (e - b);
        for (size_t i = b; i < e; ++i)
            mine[i - b] = i;
        // Each part keeps up to the full number, since the first documents of the whole order
        // could all lie in one part.
        const size_t k = std::min (keep, mine.size());
        std::partial_sort (mine.begin(), mine.begin() + (long) k, mine.end(), less);
        mine.resize (k);
    });
    std::vector<size_t> idx;
    for (const auto& f : firsts)
        idx.insert (idx.end(), f.begin(), f.end());
    // idx holds at least keep entries, which partial_sort relies on: a part either gives keep of
    // its own or all it has, and keep is not more than n.
    std::partial_sort (idx.begin(), idx.begin() + (long) keep, idx.end(), less);
    idx.resize (keep);
    std::vector<Collection::Hit> first;
    first.reserve (keep);
    for (size_t i : idx)
        first.push_back (hits[i]);
    cur.source = std::make_shared<const std::vector<Collection::Hit>> (std::move (first));
    cur.sourcePos = 0;
    cur.skipLeft = skip;
    cur.limitLeft = limit > 0 ? limit : -1;
    // hits is moved away here, so the start had to be copied out of it before. The matches stay in
    // natural order for the later sort.
    cur.restNatural = std::make_shared<const std::vector<Collection::Hit>> (std::move (hits));
    cur.restOrder = std::make_shared<const SortOrder> (std::move (order));
    // A moved-from vector has no promised content, and pull appends to hits, so it is emptied
    // explicitly.
    hits.clear();
    return true;
}

// ---------------------------------------------------------------- admin

BsonPtr Engine::cmdHello (const std::string&, const BsonView& cmd, int64_t conn)
{
    bson_iter_t it;
    cmd.initIter (&it);
    bson_iter_next (&it);
    // The reply follows the name the client used: hello gets isWritablePrimary, the two older
    // spellings get ismaster.
    bool hello = strcmp (bson_iter_key (&it), "hello") == 0;
    BsonPtr r = newBson();
    if (hello)
        bson_append_bool (r.get(), "isWritablePrimary", -1, true);
    else
        bson_append_bool (r.get(), "ismaster", -1, true);
    bson_append_bool (r.get(), "helloOk", -1, true);
    bson_append_int32 (r.get(), "maxBsonObjectSize", -1, 16777216);
    bson_append_int32 (r.get(), "maxMessageSizeBytes", -1, 48000000);
    bson_append_int32 (r.get(), "maxWriteBatchSize", -1, 100000);
    bson_append_date_time (r.get(), "localTime", -1, nowMillis());
    bson_append_int32 (r.get(), "connectionId", -1, (int32_t) conn);
    bson_append_int32 (r.get(), "minWireVersion", -1, 0);
    bson_append_int32 (r.get(), "maxWireVersion", -1, 9);
    bson_append_bool (r.get(), "readOnly", -1, false);
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdPing (const std::string&, const BsonView&, int64_t) { return okReply(); }
BsonPtr Engine::cmdEndSessions (const std::string&, const BsonView&, int64_t) { return okReply(); }

BsonPtr Engine::cmdBuildInfo (const std::string&, const BsonView&, int64_t)
{
    BsonPtr r = newBson();
    // The same text stands in cmdServerStatus, and versionArray repeats it as numbers, so the
    // three have to change together.
    bson_append_utf8 (r.get(), "version", -1, "4.4.18", -1);
    bson_t arr;
    bson_append_array_begin (r.get(), "versionArray", -1, &arr);
    int parts[4] = { 4, 4, 18, 0 };
    for (int i = 0; i < 4; ++i)
    {
        // BSON arrays are documents with the keys "0", "1" and so on. One digit and a zero byte
        // are enough for four entries.
        char k[2] = { (char) ('0' + i), 0 };
        bson_append_int32 (&arr, k, -1, parts[i]);
    }
    bson_append_array_end (r.get(), &arr);
    bson_append_int32 (r.get(), "bits", -1, 64);
    bson_append_bool (r.get(), "debug", -1, false);
    bson_append_int32 (r.get(), "maxBsonObjectSize", -1, 16777216);
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdServerStatus (const std::string&, const BsonView&, int64_t)
{
    BsonPtr r = newBson();
    char host[256] = { 0 };
    // The buffer is zeroed and its last byte kept out of the call, so a host name that had to be
    // cut off still ends in a zero.
    gethostname (host, sizeof host - 1);
    bson_append_utf8 (r.get(), "host", -1, host, -1);
    bson_append_utf8 (r.get(), "version", -1, "4.4.18", -1);
    bson_append_utf8 (r.get(), "process", -1, "mongod", -1);
    bson_append_int64 (r.get(), "pid", -1, (int64_t) getpid());
    int64_t up = nowMillis() - startMillis;
    // The integer division cuts to whole seconds: 1999 ms show as 1, with the exact value beside
    // it in uptimeMillis.
    bson_append_double (r.get(), "uptime", -1, (double) (up / 1000));
    bson_append_int64 (r.get(), "uptimeMillis", -1, up);
    bson_append_date_time (r.get(), "localTime", -1, nowMillis());
    bson_t c;
    bson_append_document_begin (r.get(), "connections", -1, &c);
    bson_append_int32 (&c, "current", -1, currentConnections.load());
    bson_append_int32 (&c, "available", -1, 1000000);
    bson_append_int32 (&c, "totalCreated", -1, (int32_t) totalConnections.load());
    bson_append_document_end (r.get(), &c);
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdGetCmdLineOpts (const std::string&, const BsonView&, int64_t)
{
    BsonPtr r = newBson();
    bson_t arr, parsed, net, st, log;
    bson_append_array_begin (r.get(), "argv", -1, &arr);
    char buf[16];
    for (size_t i = 0; i < options.argv.size(); ++i)
    {
        const char* key;
        bson_uint32_to_string ((uint32_t) i, &key, buf, sizeof buf);
        bson_append_utf8 (&arr, key, -1, options.argv[i].c_str(), -1);
    }
    bson_append_array_end (r.get(), &arr);
    // libbson writes an open child into its parent's buffer, so net, storage and systemLog are
    // opened and closed one after another, and parsed is closed last.
    bson_append_document_begin (r.get(), "parsed", -1, &parsed);
    bson_append_document_begin (&parsed, "net", -1, &net);
    bson_append_utf8 (&net, "bindIp", -1, options.bindIp.c_str(), -1);
    bson_append_int32 (&net, "port", -1, options.port);
    bson_append_document_end (&parsed, &net);
    bson_append_document_begin (&parsed, "storage", -1, &st);
    bson_append_utf8 (&st, "dbPath", -1, options.dbPath.c_str(), -1);
    bson_append_document_end (&parsed, &st);
    if (! options.logPath.empty())
    {
        bson_append_document_begin (&parsed, "systemLog", -1, &log);
        bson_append_utf8 (&log, "destination", -1, "file", -1);
        if (options.logAppend)
            bson_append_bool (&log, "logAppend", -1, true);
        bson_append_utf8 (&log, "path", -1, options.logPath.c_str(), -1);
        if (options.quiet)
            bson_append_bool (&log, "quiet", -1, true);
        if (options.verbosity)
            bson_append_int32 (&log, "verbosity", -1, options.verbosity);
        bson_append_document_end (&parsed, &log);
    }
    bson_append_document_end (r.get(), &parsed);
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdSetParameter (const std::string&, const BsonView& cmd, int64_t)
{
    BsonPtr r = newBson();
    bson_iter_t it;
    cmd.initIter (&it);
    bson_iter_next (&it);
    bool any = false;
    while (bson_iter_next (&it))
    {
        std::string k = bson_iter_key (&it);
        // Skips fields that clients may attach to a command besides its own, which would otherwise
        // be refused as unknown parameters.
        if (k[0] == '$' || k == "lsid" || k == "comment" || k == "writeConcern" || k == "apiVersion" || k == "apiStrict" || k == "apiDeprecationErrors")
            continue;
        if (k != "internalQueryMaxBlockingSortMemoryUsageBytes")
        {
            throw CommandError (72, "attempted to set unrecognized parameter [" + k + "], use help:true to see options ");
        }
        BsonView v = BsonView::fromIter (&it);
        if (! v.isNumber())
        {
            throw CommandError (2, "internalQueryMaxBlockingSortMemoryUsageBytes must be a number");
        }
        // The old value has to be written to the reply before the new one replaces it. Finds read
        // the limit without a lock, so it applies to whichever sort checks it next.
        bson_append_int64 (r.get(), "was", 3, sortMemoryLimit.load());
        sortMemoryLimit = (int64_t) v.asDouble();
        any = true;
    }
    if (! any)
    {
        throw CommandError (2, "no option found to set, use help:true to see options ");
    }
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdGetParameter (const std::string&, const BsonView& cmd, int64_t)
{
    BsonPtr r = newBson();
    bson_iter_t it;
    cmd.initIter (&it);
    bson_iter_next (&it);
    BsonView first = BsonView::fromIter (&it);
    // The command either asks for "*" or names the parameter as a field of its own, whose value is
    // not looked at. There is one parameter to report, so both forms get the same reply.
    bool all = first.type == BSON_TYPE_UTF8 && first.str() == "*";
    bool any = all;
    while (! all && bson_iter_next (&it))
        if (strcmp (bson_iter_key (&it), "internalQueryMaxBlockingSortMemoryUsageBytes") == 0)
            any = true;
    if (! any)
    {
        throw CommandError (72, "no option found to get");
    }
    bson_append_int64 (r.get(), "internalQueryMaxBlockingSortMemoryUsageBytes", -1, sortMemoryLimit.load());
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdLogRotate (const std::string&, const BsonView&, int64_t)
{
    std::string err;
    if (! logger.rotate (err))
        throw CommandError (1, err);
    logger.log ('I', "CONTROL", "log rotated");
    return okReply();
}

BsonPtr Engine::cmdShutdown (const std::string&, const BsonView&, int64_t)
{
    logger.log ('I', "CONTROL", "shutdown requested");
    // The callback may be unset, and the command then only answers ok. When set, it runs on this
    // command's thread, and the reply is made once it returns.
    if (onShutdown)
        onShutdown();
    return okReply();
}

BsonPtr Engine::cmdListDatabases (const std::string&, const BsonView& cmd, int64_t)
{
    bool nameOnly = getBool (cmd, "nameOnly", false);
    BsonView filter = docOrEmpty (get (cmd, "filter"), "filter");
    // Built before the lock is taken, so a filter that cannot be parsed fails without holding up
    // any writer.
    Matcher m (filter.raw, filter.rawLen);
    ReadLock lock (*this);
    BsonPtr r = newBson();
    bson_t arr;
    bson_append_array_begin (r.get(), "databases", -1, &arr);
    int64_t total = 0;
    int n = 0;
    char buf[16];
    for (const auto& db : databases)
    {
        int64_t size = 0;
        // Adds 4096 bytes for each collection on top of its documents, so a database with only
        // empty collections does not show a size of 0.
        for (const auto& c : db.second)
            size += (int64_t) c.second->dataSize() + 4096;
        // The filter runs over the entry as the client will see it. With nameOnly there are no
        // sizeOnDisk and empty fields for it to test.
        Value entry = Value::emptyDocument();
        entry.append ("name", Value::fromString (db.first));
        if (! nameOnly)
        {
            entry.append ("sizeOnDisk", Value::fromInt64 (size));
            entry.append ("empty", Value::fromBool (false));
        }
        std::string eb = entry.toBytes();
        if (! m.matchesBytes ((const uint8_t*) eb.data(), (uint32_t) eb.size()))
            continue;
        // Counted after the filter, so totalSize covers just the databases listed.
        total += size;
        const char* key;
        bson_uint32_to_string ((uint32_t) n++, &key, buf, sizeof buf);
        appendRaw (&arr, key, eb);
    }
    bson_append_array_end (r.get(), &arr);
    if (! nameOnly)
        bson_append_int64 (r.get(), "totalSize", -1, total);
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

// Cuts at the first dot, because a collection name may contain dots and a database name may not:
// "a.b.c" gives database a and collection b.c.
static void splitNs (const std::string& ns, std::string& db, std::string& coll)
{
    size_t dot = ns.find ('.');
    if (dot == std::string::npos)
        throw CommandError (73, "Invalid namespace specified '" + ns + "'");
    db = ns.substr (0, dot);
    coll = ns.substr (dot + 1);
}

BsonPtr Engine::cmdRenameCollection (const std::string&, const BsonView& cmd, int64_t)
{
    std::string from = getString (cmd, "renameCollection"), to = getString (cmd, "to");
    if (from.empty() || to.empty())
        throw CommandError (2, "renameCollection needs 'renameCollection' and 'to' namespaces");
    bool dropTarget = getBool (cmd, "dropTarget", false);
    std::string fdb, fcoll, tdb, tcoll;
    splitNs (from, fdb, fcoll);
    splitNs (to, tdb, tcoll);
    validateCollectionName (tdb, tcoll);
    WriteLock lock (*this);
    Collection* src = find (fdb, fcoll);
    if (! src)
        throw CommandError (26, "Source collection " + from + " does not exist");
    if (from == to)
        throw CommandError (20, "Can't rename a collection to itself");
    Collection* dst = find (tdb, tcoll);
    storage.begin();
    try
    {
        if (dst)
        {
            if (! dropTarget)
                throw CommandError (48, "target namespace exists");
            dropCollection (dst);
        }
        storage.renameCollection (src->id, tdb, tcoll);
    }
    catch (const CommandError&)
    {
        storage.rollback();
        throw;
    }
    catch (const std::exception& e)
    {
        storage.rollback();
        throw CommandError (1, e.what());
    }
    // The object itself moves to its new name, so its documents and indexes are not touched. The
    // emptied source database goes before the target is looked up: renaming the only collection of
    // a within a removes that entry, and operator[] below makes it again.
    std::unique_ptr<Collection> moved = std::move (databases[fdb][fcoll]);
    databases[fdb].erase (fcoll);
    if (databases[fdb].empty())
        databases.erase (fdb);
    moved->db = tdb;
    moved->name = tcoll;
    databases[tdb][tcoll] = std::move (moved);
    commitOrDie();
    return okReply();
}

BsonPtr Engine::cmdCreate (const std::string& db, const BsonView& cmd, int64_t)
{
    std::string name = getString (cmd, "create");
    validateCollectionName (db, name);
    WriteLock lock (*this);
    // Looked up under the write lock, so no other create can come between this test and the
    // creation.
    if (find (db, name))
        throw CommandError (48, "Collection already exists. NS: " + db + "." + name);
    storage.begin();
    createCollection (db, name, Value::emptyDocument());
    commitOrDie();
    return okReply();
}

BsonPtr Engine::cmdDrop (const std::string& db, const BsonView& cmd, int64_t)
{
    std::string name = getString (cmd, "drop");
    WriteLock lock (*this);
    Collection* c = find (db, name);
    if (! c)
        throw CommandError (26, "ns not found");
    // Taken now, because c is destroyed by the drop and the reply still needs the number.
    int n = (int) c->indexes.size();
    storage.begin();
    dropCollection (c);
    commitOrDie();
    BsonPtr r = newBson();
    bson_append_int32 (r.get(), "nIndexesWas", -1, n);
    bson_append_utf8 (r.get(), "ns", -1, (db + "." + name).c_str(), -1);
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdDropDatabase (const std::string& db, const BsonView&, int64_t)
{
    WriteLock lock (*this);
    auto d = databases.find (db);
    BsonPtr r = newBson();
    if (d != databases.end())
    {
        storage.begin();
        // The pointers are collected first because dropCollection erases from the very map being
        // walked. The last drop also erases the database's entry, so d must not be used after it.
        // A database that does not exist is answered with ok and no dropped field.
        std::vector<Collection*> all;
        for (auto& c : d->second)
            all.push_back (c.second.get());
        for (Collection* c : all)
            dropCollection (c);
        commitOrDie();
        bson_append_utf8 (r.get(), "dropped", -1, db.c_str(), -1);
    }
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdListCollections (const std::string& db, const BsonView& cmd, int64_t conn)
{
    bool nameOnly = getBool (cmd, "nameOnly", false);
    BsonView filter = docOrEmpty (get (cmd, "filter"), "filter");
    Matcher m (filter.raw, filter.rawLen);
    Cursor cur;
    cur.ns = db + ".$cmd.listCollections";
    cur.connection = conn;
    {
        ReadLock lock (*this);
        auto d = databases.find (db);
        if (d != databases.end())
        {
            for (const auto& c : d->second)
            {
                Value e = Value::emptyDocument();
                e.append ("name", Value::fromString (c.first));
                e.append ("type", Value::fromString ("collection"));
                if (! nameOnly)
                {
                    e.append ("options", Value::emptyDocument());
                    Value info = Value::emptyDocument();
                    info.append ("readOnly", Value::fromBool (false));
                    Value uuid;
                    uuid.type = BSON_TYPE_BINARY;
                    uuid.subtype = BSON_SUBTYPE_UUID;
                    // The id shown is derived, not stored: 8 bytes from the storage id and 8 from
                    // a hash of the namespace. Sizing the string to 16 first gives both copies
                    // their room. A rename changes the namespace and with it the second half.
                    uuid.s.assign (16, '\0');
                    int64_t id = c.second->id;
                    memcpy (&uuid.s[0], &id, 8);
                    uint64_t h = std::hash<std::string>() (c.second->ns());
                    memcpy (&uuid.s[8], &h, 8);
                    info.append ("uuid", uuid);
                    e.append ("info", info);
                    Value idIndex = Value::emptyDocument();
                    idIndex.append ("v", Value::fromInt32 (2));
                    Value key = Value::emptyDocument();
                    key.append ("_id", Value::fromInt32 (1));
                    idIndex.append ("key", key);
                    idIndex.append ("name", Value::fromString ("_id_"));
                    e.append ("idIndex", idIndex);
                }
                auto bytes = DocPtr::copyOf (e.toBytes());
                // The entries are complete documents put straight into hits, so the cursor needs
                // no source. Sequence and score have no meaning for them and are 0.
                if (m.matchesBytes ((const uint8_t*) bytes->data(), (uint32_t) bytes->size()))
                    cur.hits.push_back ({ 0, bytes, 0.0 });
            }
        }
    }
    // Without a cursor document or a batchSize in it, -1 leaves the batch bounded by its size in
    // bytes alone.
    BsonView cursorOpts = get (cmd, "cursor");
    int64_t batch = cursorOpts.type == BSON_TYPE_DOCUMENT ? getInt (cursorOpts, "batchSize", -1) : -1;
    return cursorReply (cur, batch, true, false);
}

BsonPtr Engine::cmdCreateIndexes (const std::string& db, const BsonView& cmd, int64_t)
{
    std::string name = getString (cmd, "createIndexes");
    BsonView specs = get (cmd, "indexes");
    if (specs.type != BSON_TYPE_ARRAY)
        throw CommandError (2, "BSON field 'createIndexes.indexes' is missing but a required field");
    // wanted and rawSpecs run in parallel: the built index goes into memory, the spec as the
    // client gave it into the store. All specs are parsed before the lock, so a malformed one
    // changes nothing.
    std::vector<std::unique_ptr<Index>> wanted;
    std::vector<Value> rawSpecs;
    bson_iter_t it;
    specs.initIter (&it);
    while (bson_iter_next (&it))
    {
        if (! BSON_ITER_HOLDS_DOCUMENT (&it))
            throw CommandError (2, "index spec must be an object");
        Value spec = Value::fromIter (&it);
        if (! spec.find ("name"))
            throw CommandError (9, "Error in spec " + JsonWriter::value (BsonView::fromIter (&it))
                                       + " :: caused by :: The 'name' field is a required property of an index spec");
        wanted.push_back (std::make_unique<Index> (spec));
        rawSpecs.push_back (spec);
    }
    if (wanted.empty())
        throw CommandError (2, "Must specify at least one index to create");
    validateCollectionName (db, name);
    WriteLock lock (*this);
    storage.begin();
    Collection* c = find (db, name);
    bool created = false;
    if (! c)
    {
        c = createCollection (db, name, Value::emptyDocument());
        created = true;
    }
    int before = (int) c->indexes.size();
    try
    {
        for (size_t i = 0; i < wanted.size(); ++i)
        {
            std::unique_ptr<Index>& w = wanted[i];
            bool exists = false;
            for (const auto& e : c->indexes)
            {
                // The walk also meets indexes added by earlier specs of this command. The same
                // name with the same key and options is accepted as already there; the same name
                // with anything else, the same key under another name, or a second text index is
                // an error.
                if (e->name == w->name)
                {
                    if (e->sameKey (*w) && e->sameOptions (*w))
                    {
                        exists = true;
                        break;
                    }
                    if (e->sameKey (*w))
                        throw CommandError (85, "Index with name: " + w->name + " already exists with different options");
                    throw CommandError (86, "Index with name: " + w->name + " already exists with a different key spec");
                }
                if (e->sameKey (*w))
                {
                    if (e->sameOptions (*w))
                        throw CommandError (85, "Index already exists with a different name: " + e->name);
                    throw CommandError (85, "An equivalent index already exists with a different name and options. Requested index: " + w->name
                                                + ", existing index: " + e->name);
                }
                if (e->text && w->text)
                    throw CommandError (85, "only one text index per collection allowed, found existing text index \"" + e->name + "\"");
            }
            if (exists)
                continue;
            Value stored = rawSpecs[i];
            stored.remove ("ns");
            // Copied because w is moved into the collection before the store needs the name.
            std::string indexName = w->name;
            // Build first: a unique clash must leave no stored index behind.
            c->addIndex (std::move (w));
            try
            {
                storage.putIndex (c->id, indexName, stored.toBytes());
            }
            catch (...)
            {
                // Takes back the index just added when the store refuses it, so that memory and
                // store list the same ones. It relies on addIndex putting the new index at the
                // end.
                c->indexes.pop_back();
                throw;
            }
        }
    }
    catch (const CommandError&)
    {
        // A commit and not a rollback: the indexes made before the failing one are already in
        // memory and stay, as does a collection created by this command.
        commitOrDie();
        throw;
    }
    catch (const std::exception& e)
    {
        commitOrDie();
        throw CommandError (1, e.what());
    }
    commitOrDie();
    int after = (int) c->indexes.size();
    BsonPtr r = newBson();
    bson_append_bool (r.get(), "createdCollectionAutomatically", -1, created);
    bson_append_int32 (r.get(), "numIndexesBefore", -1, before);
    bson_append_int32 (r.get(), "numIndexesAfter", -1, after);
    if (before == after)
        bson_append_utf8 (r.get(), "note", -1, "all indexes already exist", -1);
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdDropIndexes (const std::string& db, const BsonView& cmd, int64_t)
{
    bson_iter_t it;
    cmd.initIter (&it);
    bson_iter_next (&it);
    std::string name = BSON_ITER_HOLDS_UTF8 (&it) ? bson_iter_utf8 (&it, nullptr) : "";
    BsonView which = get (cmd, "index");
    WriteLock lock (*this);
    Collection* c = find (db, name);
    if (! c)
        throw CommandError (26, "ns not found " + db + "." + name);
    int was = (int) c->indexes.size();
    std::vector<std::string> names;
    // The star stands for the indexes that may be dropped, so _id_ is passed over silently here,
    // while naming it outright is refused below.
    if (which.type == BSON_TYPE_UTF8 && which.str() == "*")
    {
        for (const auto& i : c->indexes)
            if (i->name != "_id_")
                names.push_back (i->name);
    }
    else if (which.type == BSON_TYPE_UTF8)
    {
        names.push_back (which.str());
    }
    else if (which.type == BSON_TYPE_ARRAY)
    {
        bson_iter_t ai;
        which.initIter (&ai);
        while (bson_iter_next (&ai))
            if (BSON_ITER_HOLDS_UTF8 (&ai))
                names.push_back (bson_iter_utf8 (&ai, nullptr));
    }
    else if (which.type == BSON_TYPE_DOCUMENT)
    {
        // The key pattern is made into an index of its own only so that sameKey can compare it
        // with the existing ones. The probe is not added to the collection, and its name is a
        // filler.
        Value keySpec = Value::emptyDocument();
        keySpec.append ("key", Value::fromView (which));
        keySpec.append ("name", Value::fromString ("probe"));
        Index probe (keySpec);
        std::string found;
        for (const auto& i : c->indexes)
            if (i->sameKey (probe))
                found = i->name;
        if (found.empty())
            throw CommandError (27, "can't find index with key: " + JsonWriter::value (which));
        names.push_back (found);
    }
    else
    {
        throw CommandError (2, "dropIndexes needs an index name, key pattern or array of names");
    }
    // Every name is checked before the first index goes, so one wrong name leaves them all in
    // place.
    for (const std::string& n : names)
    {
        if (n == "_id_")
            throw CommandError (72, "cannot drop _id index");
        if (! c->findIndex (n))
            throw CommandError (27, "index not found with name [" + n + "]");
    }
    storage.begin();
    for (const std::string& n : names)
    {
        storage.dropIndex (c->id, n);
        auto& v = c->indexes;
        v.erase (std::remove_if (v.begin(), v.end(), [&] (const std::unique_ptr<Index>& i) { return i->name == n; }), v.end());
    }
    commitOrDie();
    BsonPtr r = newBson();
    bson_append_int32 (r.get(), "nIndexesWas", -1, was);
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdListIndexes (const std::string& db, const BsonView& cmd, int64_t conn)
{
    std::string name = getString (cmd, "listIndexes");
    Cursor cur;
    cur.ns = db + ".$cmd.listIndexes." + name;
    cur.connection = conn;
    {
        ReadLock lock (*this);
        Collection* c = find (db, name);
        if (! c)
            throw CommandError (26, "ns does not exist: " + db + "." + name);
        // The listings are copied under the lock, so a cursor on them goes on working when an
        // index is dropped later.
        for (const auto& i : c->indexes)
            cur.hits.push_back ({ 0, DocPtr::copyOf (i->listing().toBytes()), 0.0 });
    }
    BsonView cursorOpts = get (cmd, "cursor");
    int64_t batch = cursorOpts.type == BSON_TYPE_DOCUMENT ? getInt (cursorOpts, "batchSize", -1) : -1;
    return cursorReply (cur, batch, true, false);
}

// ---------------------------------------------------------------- reads

BsonPtr Engine::cmdFind (const std::string& db, const BsonView& cmd, int64_t conn)
{
    // A find goes one of two ways. A large one in natural order, or sorted on an indexed field,
    // gets cur.source under the lock, and its filter runs batch by batch. Any other takes a
    // selection under the lock, and the filter, sort, skip and limit are applied after it. A
    // blocking sort may still be turned into a source holding just its start.
    BsonView collName = get (cmd, "find");
    if (collName.type != BSON_TYPE_UTF8)
        throw CommandError (2, "collection name has invalid type " + std::string (typeAlias (collName.type)));
    std::string name = collName.str();
    BsonView filter = docOrEmpty (get (cmd, "filter"), "filter");
    BsonView sort = docOrEmpty (get (cmd, "sort"), "sort");
    BsonView projection = docOrEmpty (get (cmd, "projection"), "projection");
    int64_t skip = getInt (cmd, "skip", 0);
    int64_t limit = getInt (cmd, "limit", 0);
    int64_t batchSize = getInt (cmd, "batchSize", 101);
    bool singleBatch = getBool (cmd, "singleBatch", false);
    if (skip < 0)
        throw CommandError (2, "skip value must be non-negative, but received: " + std::to_string (skip));
    if (batchSize < 0)
        throw CommandError (2, "batchSize value must be non-negative, but received: " + std::to_string (batchSize));
    // A negative limit asks for that many results in a single batch: -5 becomes a limit of 5 and
    // no cursor stays open.
    if (limit < 0)
    {
        limit = -limit;
        singleBatch = true;
    }
    int64_t maxTimeMs = maxTimeOf (cmd);
    Deadline deadline = Deadline::after (maxTimeMs);
    // Shared, because a cursor that filters as it goes keeps the matcher for getMore calls that
    // come after this command has ended.
    auto matcher = std::make_shared<Matcher> (filter.raw, filter.rawLen);
    Matcher& m = *matcher;
    // run has waited only for the documents, as find is among the reads, so a $text filter has to
    // wait for its index here.
    if (m.hasText())
        waitTextReady();
    Cursor cur;
    cur.ns = db + "." + name;
    cur.connection = conn;
    Value projSpec = Value::fromView (projection);
    if (! projSpec.items.empty())
        cur.projection = std::make_shared<Projection> (projSpec, false);
    bson_iter_t sit;
    sort.initIter (&sit);
    bool hasSort = bson_iter_next (&sit);
    bool indexedSort = false;
    Collection::Selection selection;
    {
        ReadLock lock (*this);
        Collection* c = find (db, name);
        uint64_t builtBefore = c ? c->snapshotsBuilt() : 0;
        if (c && ! m.hasText())
        {
            // Natural order, or a sort on an indexed field, is served by
            // walking the documents in that order over a snapshot: the filter
            // is evaluated lazily and the first batch returns as soon as it
            // is full. Filters that the indexes narrow to a few documents
            // are cheaper to collect (and sort) at once.
            SortOrder order (sort);
            std::string lead = order.leadingField();
            indexedSort = ! order.usesTextScore() && ! lead.empty() && c->hasIndexLeading (lead);
            if ((indexedSort || order.empty()) && c->candidateEstimate (m) > kOrderedScanMin)
            {
                // The raw bytes of the sort are the cache key, so {a: 1} and {a: -1} have separate
                // lists. indexOrderedSource may return only the start of the order, and then
                // leaves the rest in cur.
                cur.source = order.empty() ? c->naturalSnapshot() : indexOrderedSource (*c, order, std::string ((const char*) sort.raw, sort.rawLen), cur);
                cur.matcher = matcher;
                cur.skipLeft = skip;
                // No limit is passed on as -1, because pull takes 0 to mean that the limit has
                // been reached.
                cur.limitLeft = limit > 0 ? limit : -1;
                cur.timeLeftMs = maxTimeMs;
            }
        }
        // Without a collection neither source nor selection is set and the reply is empty, except
        // that a $text filter is an error because it has no index.
        if (! cur.source && c)
            selection = c->select (m);
        else if (! c && m.hasText())
            throw CommandError (27, "text index required for $text query");
        if (c && logger.verbose && c->snapshotsBuilt() != builtBefore)
            logger.log ('D', "QUERY", "[conn" + std::to_string (conn) + "] " + c->ns() + ": ordered snapshot built on first use");
    }
    // Evaluated outside the lock: writers do not wait for the filter. A
    // sort on the text score first puts only the first results in order.
    const bool byScore = selection.docs && m.hasText() && leadsWithTextScore (sort);
    // firstByTextScore runs the filter itself. In the other branch, an unsorted find with a limit
    // can stop at skip + limit matches, whereas a sort has to see them all.
    if (byScore)
        firstByTextScore (cur, selection, m, sort, skip, limit, batchSize, deadline);
    else if (selection.docs)
        cur.hits = Collection::evaluate (selection, m, (! hasSort && limit > 0) ? (size_t) (skip + limit) : 0, deadline);
    // A blocking sort of every match puts only the first batch in order.
    // A limit that keeps every match (the application's 100,000) is the same.
    if (selection.docs && ! byScore && hasSort && ! indexedSort && ! singleBatch && (limit == 0 || (size_t) (skip + limit) >= cur.hits.size()))
        firstOfBlockingSort (cur, sort, skip, limit, batchSize);
    // skipLeft and limitLeft already carry skip and limit here, so the cuts further down must not
    // be made a second time.
    if (cur.source)
    {
        if (limit > 0 && batchSize > limit)
            batchSize = limit;
        return cursorReply (cur, batchSize, true, singleBatch);
    }
    // hits now has the matches, and the order of steps matters: sort, then skip, then limit. With
    // skip 20 and limit 10 the sort keeps 30, the skip takes 20 off the front and 10 are left. A
    // sort led by the text score is already done.
    if (hasSort && ! byScore)
        sortHits (cur.hits, sort, limit > 0 ? (size_t) (skip + limit) : 0, indexedSort);
    if (skip > 0)
    {
        if ((size_t) skip >= cur.hits.size())
            cur.hits.clear();
        else
            cur.hits.erase (cur.hits.begin(), cur.hits.begin() + skip);
    }
    if (limit > 0 && cur.hits.size() > (size_t) limit)
        cur.hits.resize ((size_t) limit);
    if (limit > 0 && batchSize > limit)
        batchSize = limit;
    return cursorReply (cur, batchSize, true, singleBatch);
}

BsonPtr Engine::cmdGetMore (const std::string&, const BsonView& cmd, int64_t)
{
    BsonView idv = get (cmd, "getMore");
    if (idv.type != BSON_TYPE_INT64 && idv.type != BSON_TYPE_INT32)
        throw CommandError (2, "getMore cursor id must be a long");
    int64_t id = idv.i;
    int64_t batchSize = getInt (cmd, "batchSize", -1);
    // The copy of the pointer keeps the cursor alive if killCursors or a closing connection
    // removes it meanwhile, and lets the filter run without holding up other cursors.
    std::shared_ptr<Cursor> c;
    {
        std::lock_guard<std::mutex> lk (cursorMutex);
        auto it = cursors.find (id);
        if (it == cursors.end())
            throw CommandError (43, "cursor id " + std::to_string (id) + " not found");
        c = it->second;
    }
    // An absent batchSize and a batchSize of 0 both become -1, which fills the batch up to its
    // size in bytes.
    BsonPtr r = cursorReply (*c, batchSize <= 0 ? -1 : batchSize, false, false);
    // cursorReply has already looked one result ahead, so nothing after pos means that the cursor
    // is finished and can be removed.
    if (c->pos >= c->hits.size())
    {
        std::lock_guard<std::mutex> lk (cursorMutex);
        cursors.erase (id);
        // The reply carried the cursor's id; an exhausted cursor reports 0.
        bson_iter_t it;
        if (bson_iter_init_find (&it, r.get(), "cursor"))
        {
            // The id can be overwritten in place because cursorReply appends it as an int64, which
            // has the same length whatever its value.
            bson_iter_t inner;
            if (bson_iter_recurse (&it, &inner) && bson_iter_find (&inner, "id"))
                bson_iter_overwrite_int64 (&inner, 0);
        }
    }
    return r;
}

BsonPtr Engine::cmdKillCursors (const std::string&, const BsonView& cmd, int64_t)
{
    BsonView list = get (cmd, "cursors");
    if (list.type != BSON_TYPE_ARRAY)
        throw CommandError (2, "killCursors needs an array of cursor ids");
    std::vector<int64_t> killed, notFound;
    {
        std::lock_guard<std::mutex> lk (cursorMutex);
        bson_iter_t it;
        list.initIter (&it);
        while (bson_iter_next (&it))
        {
            int64_t id = BsonView::fromIter (&it).i;
            if (cursors.erase (id))
                killed.push_back (id);
            else
                notFound.push_back (id);
        }
    }
    BsonPtr r = newBson();
    auto appendList = [&] (const char* key, const std::vector<int64_t>& ids)
    {
        bson_t arr;
        bson_append_array_begin (r.get(), key, -1, &arr);
        char buf[16];
        for (size_t i = 0; i < ids.size(); ++i)
        {
            const char* k;
            bson_uint32_to_string ((uint32_t) i, &k, buf, sizeof buf);
            bson_append_int64 (&arr, k, -1, ids[i]);
        }
        bson_append_array_end (r.get(), &arr);
    };
    appendList ("cursorsKilled", killed);
    appendList ("cursorsNotFound", notFound);
    // An id was either erased or not there, so the other two lists stay empty, but the reply still
    // has them.
    appendList ("cursorsAlive", {});
    appendList ("cursorsUnknown", {});
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdCount (const std::string& db, const BsonView& cmd, int64_t)
{
    std::string name = getString (cmd, "count");
    BsonView q = docOrEmpty (get (cmd, "query"), "query");
    int64_t skip = getInt (cmd, "skip", 0), limit = getInt (cmd, "limit", 0);
    if (limit < 0)
        limit = -limit;
    Matcher m (q.raw, q.rawLen);
    if (m.hasText())
        waitTextReady();
    Deadline deadline = Deadline::after (maxTimeOf (cmd));
    int64_t n = 0;
    Collection::Selection selection;
    {
        ReadLock lock (*this);
        Collection* c = find (db, name);
        // An empty filter needs no walk over the documents, since the table keeps its own count.
        if (c && m.isEmpty())
            n = (int64_t) c->docs.size();
        else if (c)
            selection = c->select (m);
    }
    if (selection.docs)
        n = (int64_t) Collection::evaluate (selection, m, 0, deadline).size();
    // skip and limit work on the number alone: 120 matches with skip 100 and limit 50 give 20. A
    // skip past the end would go below zero, which the max prevents.
    n = std::max<int64_t> (0, n - skip);
    if (limit > 0)
        n = std::min (n, limit);
    BsonPtr r = newBson();
    bson_append_int32 (r.get(), "n", 1, (int32_t) n);
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

// ---------------------------------------------------------------- writes

BsonPtr Engine::cmdInsert (const std::string& db, const BsonView& cmd, int64_t)
{
    // An ordered insert stops at the first document refused; an unordered one goes on and reports
    // each. Refusals go into writeErrors by their position in the command, and n counts the
    // documents placed.
    std::string name = getString (cmd, "insert");
    BsonView docs = get (cmd, "documents");
    if (docs.type != BSON_TYPE_ARRAY)
        throw CommandError (2, "BSON field 'insert.documents' is missing but a required field");
    bool ordered = getBool (cmd, "ordered", true);
    validateCollectionName (db, name);
    BsonPtr r = newBson();
    ScopedBson errors;
    int nErrors = 0, n = 0, index = 0;
    {
        WriteLock lock (*this);
        storage.begin();
        // Each document as it is stored (or why it cannot be); then its
        // index work, all of them at once over the scan workers, while the
        // documents are written to the store beside it (BatchStorer); then,
        // in order, each one's unique checks and its placing with its keys
        // in the unique indexes; then the commit, and meanwhile the rest of
        // each placed document's index work.
        struct Item
        {
            std::string bytes;
            std::unique_ptr<CommandError> error;
        };
        std::vector<Item> items;
        std::vector<BsonView> views;
        std::vector<std::vector<Index::Prepared>> prepared;
        std::vector<char> placed;
        Collection* c = nullptr;
        std::optional<BatchStorer> storer;
        // The index work of the placed documents that their unique checks
        // did not need. Memory holds them, and the commit may already have
        // stored them: a failure here stops the server.
        const auto completePlacing = [&]
        {
            try
            {
                for (size_t at = 0; at < placed.size(); ++at)
                    if (placed[at])
                        c->completePlacing (storer->seqOf (at), prepared[at]);
            }
            catch (const std::exception& e)
            {
                logger.log ('F', "STORAGE", std::string ("placing an insert's documents failed, stopping: ") + e.what());
                _exit (100);
            }
        };
        // Ends the transaction with what memory holds of the batch.
        const auto finishStoring = [&] (const std::function<void()>& meanwhile)
        {
            // Without a storer the command failed before any document was handed over, for
            // instance while creating the collection, so a plain commit ends the transaction.
            if (! storer)
            {
                commitOrDie();
                meanwhile();
                return;
            }
            std::string error = storer->finish (
                placed, [this] { commitOrDie(); }, meanwhile);
            if (! error.empty())
            {
                // The transaction holds a document memory does not: stop
                // before it is committed (nothing of it was acknowledged).
                logger.log ('F', "STORAGE", "taking back a refused document failed, stopping: " + error);
                _exit (100);
            }
        };
        try
        {
            c = find (db, name);
            if (! c)
                c = createCollection (db, name, Value::emptyDocument());
            bson_iter_t it;
            docs.initIter (&it);
            while (bson_iter_next (&it))
            {
                Item item;
                try
                {
                    if (! BSON_ITER_HOLDS_DOCUMENT (&it))
                        throw CommandError (2, "documents to insert must be objects");
                    BsonView d = BsonView::fromIter (&it);
                    if (d.rawLen > kMaxBsonSize)
                        throw CommandError (2, "object to insert too large. size in bytes: " + std::to_string (d.rawLen) + ", max size: 16777216");
                    bool changed = false;
                    item.bytes = withIdFirst (d, changed);
                    BsonView v = BsonView::document ((const uint8_t*) item.bytes.data(), (uint32_t) item.bytes.size());
                    if (get (v, "_id").type == BSON_TYPE_ARRAY)
                        throw CommandError (2, "can't use an array for _id");
                }
                catch (const CommandError& e)
                {
                    // The error is kept with its document instead of being thrown, so that it is
                    // reported only after the documents before it have had their turn.
                    item.error = std::make_unique<CommandError> (e);
                }
                const bool failed = item.error != nullptr;
                items.push_back (std::move (item));
                // An ordered insert does not get past this document, so those after it are not
                // even prepared.
                if (failed && ordered)
                    break;
            }
            // Each document is written under the sequence it gets in memory
            // if every one before it is placed; one that is not leaves its
            // sequence unused.
            int64_t seq = c->nextSeq;
            std::vector<BatchStorer::Document> toStore;
            for (const Item& item : items)
            {
                if (item.error)
                    continue;
                // Views and pointers to the bytes are taken only now that items has its final
                // size. Growing the vector moves the strings, and short ones carry their
                // characters inside, so earlier pointers would be left dangling.
                views.push_back (BsonView::document ((const uint8_t*) item.bytes.data(), (uint32_t) item.bytes.size()));
                toStore.push_back ({ seq++, &item.bytes });
            }
            placed.assign (toStore.size(), 0);
            storer.emplace (storage, c->id, std::move (toStore));
            prepared = c->prepare (views);
            size_t next = 0;
            for (; index < (int) items.size(); ++index)
            {
                Item& item = items[(size_t) index];
                try
                {
                    if (item.error)
                        throw *item.error;
                    // placed, prepared and the storer count only documents without an error,
                    // unlike index. If the second of three is malformed in an unordered insert,
                    // the third has index 2 but at 1.
                    const size_t at = next++;
                    const std::vector<Index::Prepared>& work = prepared[at];
                    BsonView v = BsonView::document ((const uint8_t*) item.bytes.data(), (uint32_t) item.bytes.size());
                    // The sequence -1 belongs to no document, so a match on a unique key is a
                    // clash. Checking one by one, after the earlier ones are placed, also finds
                    // two documents of the same batch with the same key: the second is refused.
                    c->checkUnique (v, -1, nullptr, &work);
                    // Asked before the document is placed, so that memory does not take one the
                    // store could not write. An empty text means that it was stored.
                    std::string notStored = storer->stored (at);
                    if (! notStored.empty())
                        throw CommandError (1, "storage failure: " + notStored);
                    c->placeWithUniqueKeys (storer->seqOf (at), DocPtr::copyOf (item.bytes), work);
                    placed[at] = 1;
                    ++n;
                }
                catch (const CommandError& e)
                {
                    appendWriteError (errors.get(), nErrors, index, e);
                    if (ordered)
                        break;
                }
            }
        }
        catch (...)
        {
            // Something other than a refused document ended the batch. Those already placed are in
            // memory, so their index work is finished and the transaction committed before the
            // exception goes on.
            finishStoring (completePlacing);
            throw;
        }
        // The placing is completed, and the batch's own copies let go,
        // while it commits.
        finishStoring (
            [&]
            {
            completePlacing();
            // Swapping with an empty vector gives the memory back at once, which clear would not
            // do. prepared may go only after completePlacing has read it.
            std::vector<std::vector<Index::Prepared>>().swap (prepared);
            std::vector<Item>().swap (items);
        });
    }
    bson_append_int32 (r.get(), "n", 1, n);
    if (nErrors)
        bson_append_array (r.get(), "writeErrors", -1, errors.get());
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdUpdate (const std::string& db, const BsonView& cmd, int64_t)
{
    std::string name = getString (cmd, "update");
    BsonView updates = get (cmd, "updates");
    if (updates.type != BSON_TYPE_ARRAY)
        throw CommandError (2, "BSON field 'update.updates' is missing but a required field");
    bool ordered = getBool (cmd, "ordered", true);
    BsonPtr r = newBson();
    ScopedBson errors, upserted;
    int nErrors = 0, nUpserted = 0, index = 0;
    int64_t n = 0, nModified = 0;
    {
        // The statements are applied in memory under the data lock, and
        // their documents stored and committed after it is let go: reads,
        // and the next write's statements, go on while this one's reach the
        // disk. The reply still waits for the commit. A command that creates
        // its collection stores as it goes, the storage held throughout.
        std::unique_lock<std::mutex> turn (writerMutex);
        std::unique_lock<std::shared_mutex> lock (dataMutex);
        std::vector<StoredLater> later;
        std::unique_lock<std::mutex> storageHeld;
        if (find (db, name) == nullptr)
        {
            storageHeld = std::unique_lock<std::mutex> (storageMutex);
            storage.begin();
        }
        // Whatever ends the command, what it wrote is in memory: it goes to
        // disk too, and the transaction ends.
        struct Commit
        {
            // The object holds references to the locks and the list. It is declared after them, so
            // it is destroyed before them and can still store the writes and let the locks go.
            Engine& engine;
            std::unique_lock<std::mutex>& turn;
            std::unique_lock<std::shared_mutex>& data;
            std::vector<StoredLater>& writes;
            bool storing;
            ~Commit()
            {
                if (storing)
                    engine.commitOrDie();
                else
                    engine.storeAfterUnlock (turn, data, writes);
            }
        } commit { *this, turn, lock, later, storageHeld.owns_lock() };
        // Both ways change memory at once, so the next statement sees the result. They differ in
        // when the store gets the document: now, within the open transaction, or from the list
        // once the locks are let go.
        const auto write = [&] (Collection* c, int64_t seq, std::string&& bytes, bool isNew)
        {
            if (commit.storing)
                writeDocument (c, seq, std::move (bytes), isNew);
            else
                later.push_back ({ c->id, seq, placeDocument (c, seq, bytes, isNew) });
        };
        bson_iter_t it;
        updates.initIter (&it);
        for (; bson_iter_next (&it); ++index)
        {
            // At the start of a statement nothing looked up in a collection is being held, so this
            // is the place where the data lock can be dropped for a moment.
            if (! commit.storing)
                letReadersIn (lock);
            try
            {
                if (! BSON_ITER_HOLDS_DOCUMENT (&it))
                    throw CommandError (2, "update statements must be objects");
                BsonView stmt = BsonView::fromIter (&it);
                BsonView q = docOrEmpty (get (stmt, "q"), "q");
                BsonView u = get (stmt, "u");
                if (u.type == BSON_TYPE_ARRAY)
                    throw CommandError (2, "pipeline-style updates are not supported");
                if (u.type != BSON_TYPE_DOCUMENT)
                    throw CommandError (2, "BSON field 'update.updates.u' is missing but a required field");
                bool upsert = getBool (stmt, "upsert", false);
                bool multi = getBool (stmt, "multi", false);
                Updater up (u);
                if (multi && up.isReplacement())
                    throw CommandError (9, "multi update is not supported for replacement-style update");
                Matcher m (q.raw, q.rawLen);
                Collection* c = find (db, name);
                std::vector<Collection::Hit> hits;
                // Without multi only the first match in natural order is taken. The hits hold on
                // to their documents, so replacing these in the collection does not disturb the
                // walk over the list.
                if (c)
                    hits = c->query (m, multi ? 0 : 1);
                if (hits.empty() && upsert)
                {
                    validateCollectionName (db, name);
                    if (! c)
                        c = createCollection (db, name, Value::emptyDocument());
                    // The new document starts from what the filter fixes. Operators work on top of
                    // all of it, while a replacement takes over only the _id.
                    Value seed = Updater::upsertSeed (q);
                    Value doc = seed;
                    if (up.isReplacement())
                    {
                        doc = Value::emptyDocument();
                        if (const Value* id = seed.find ("_id"))
                            doc.append ("_id", *id);
                    }
                    up.apply (doc, true);
                    // An _id that comes from the filter must survive the update: if the seed has 1
                    // and the update makes it 2, the upsert is refused.
                    if (const Value* sid = seed.find ("_id"))
                    {
                        const Value* nid = doc.find ("_id");
                        if (nid && compareValues (*sid, *nid) != 0)
                            throw CommandError (66, "Performing an update on the path '_id' would modify the immutable field '_id'");
                    }
                    idFirst (doc);
                    std::string bytes = doc.toBytes();
                    if (bytes.size() > kMaxBsonSize)
                        throw CommandError (17419, "Resulting document after update is larger than 16777216");
                    c->checkUnique (BsonView::document ((const uint8_t*) bytes.data(), (uint32_t) bytes.size()), -1);
                    write (c, c->nextSeq, std::move (bytes), true);
                    ++n;
                    bson_t ud;
                    char buf[16];
                    const char* key;
                    bson_uint32_to_string ((uint32_t) nUpserted++, &key, buf, sizeof buf);
                    bson_append_document_begin (upserted.get(), key, -1, &ud);
                    bson_append_int32 (&ud, "index", 5, index);
                    // idFirst has made sure that there is an _id, so find cannot give null here.
                    // The reply carries it because the client may not know an id that was made on
                    // the server.
                    doc.find ("_id")->appendTo (&ud, "_id", 3);
                    bson_append_document_end (upserted.get(), &ud);
                    continue;
                }
                for (const auto& h : hits)
                {
                    // Setting top-level fields rewrites the bytes directly.
                    std::string bytes;
                    // When the change cannot be made on the bytes, the document is decoded,
                    // updated and encoded again. The check on _id belongs to this slower way.
                    if (! up.applyToBytes (h.doc->view(), bytes))
                    {
                        Value doc = Value::fromDocumentBytes ((const uint8_t*) h.doc->data(), (uint32_t) h.doc->size());
                        Value oldId = doc.find ("_id") ? *doc.find ("_id") : Value();
                        up.apply (doc, false);
                        const Value* newId = doc.find ("_id");
                        // The type is compared as well as the value, so that turning an int32 1
                        // into a double 1.0 is refused even if the two compare as equal.
                        if (! oldId.isMissing() && (! newId || compareValues (oldId, *newId) != 0 || oldId.type != newId->type))
                            throw CommandError (66, "Performing an update on the path '_id' would modify the immutable field '_id'");
                        bytes = doc.toBytes();
                    }
                    // An update that leaves the bytes as they were counts as matched but not as
                    // modified, and nothing is written for it.
                    if (bytes == *h.doc)
                    {
                        ++n;
                        continue;
                    }
                    if (bytes.size() > kMaxBsonSize)
                        throw CommandError (17419, "Resulting document after update is larger than 16777216");
                    BsonView previous = Collection::viewOf (h.doc);
                    // The document's own sequence is passed so that it does not clash with the
                    // version of itself that is still in the indexes.
                    c->checkUnique (BsonView::document ((const uint8_t*) bytes.data(), (uint32_t) bytes.size()), h.seq, &previous);
                    write (c, h.seq, std::move (bytes), false);
                    // Counted only once written: a statement that fails
                    // (e.g. on a unique key) matched nothing for the reply.
                    ++n;
                    ++nModified;
                }
            }
            catch (const CommandError& e)
            {
                appendWriteError (errors.get(), nErrors, index, e);
                if (ordered)
                    break;
            }
        }
    }
    // The counts are put into the reply after the block, whose end has stored and committed the
    // writes.
    bson_append_int32 (r.get(), "n", 1, (int32_t) n);
    bson_append_int32 (r.get(), "nModified", -1, (int32_t) nModified);
    if (nUpserted)
        bson_append_array (r.get(), "upserted", -1, upserted.get());
    if (nErrors)
        bson_append_array (r.get(), "writeErrors", -1, errors.get());
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

BsonPtr Engine::cmdDelete (const std::string& db, const BsonView& cmd, int64_t)
{
    std::string name = getString (cmd, "delete");
    BsonView deletes = get (cmd, "deletes");
    if (deletes.type != BSON_TYPE_ARRAY)
        throw CommandError (2, "BSON field 'delete.deletes' is missing but a required field");
    bool ordered = getBool (cmd, "ordered", true);
    BsonPtr r = newBson();
    ScopedBson errors;
    int nErrors = 0, index = 0;
    int64_t n = 0;
    {
        WriteLock lock (*this);
        storage.begin();
        // As for updates: whatever ends the command, the transaction ends.
        struct Commit
        {
            // Declared after the lock, so it is destroyed first and the commit is made while the
            // lock is still held.
            Engine& engine;
            ~Commit() { engine.commitOrDie(); }
        } commit { *this };
        bson_iter_t it;
        deletes.initIter (&it);
        for (; bson_iter_next (&it); ++index)
        {
            try
            {
                if (! BSON_ITER_HOLDS_DOCUMENT (&it))
                    throw CommandError (2, "delete statements must be objects");
                BsonView stmt = BsonView::fromIter (&it);
                BsonView q = docOrEmpty (get (stmt, "q"), "q");
                // 0, the default, deletes every match and 1 only the first in natural order; other
                // numbers are refused.
                int64_t limit = getInt (stmt, "limit", 0);
                if (limit != 0 && limit != 1)
                    throw CommandError (9, "The limit field in delete objects must be 0 or 1. Got " + std::to_string (limit));
                Matcher m (q.raw, q.rawLen);
                Collection* c = find (db, name);
                // Deleting from a collection that does not exist is no error: the statement counts
                // nothing and the next one follows.
                if (! c)
                    continue;
                // query returns a list of its own, so erasing from the collection inside the loop
                // does not disturb the walk.
                for (const auto& h : c->query (m, limit == 1 ? 1 : 0))
                {
                    try
                    {
                        // The store comes first, so when it fails the document is still in memory.
                        // Documents this statement deleted before the failure stay deleted and are
                        // counted in n.
                        storage.deleteDocument (c->id, h.seq);
                    }
                    catch (const std::exception& e)
                    {
                        throw CommandError (1, std::string ("storage failure: ") + e.what());
                    }
                    c->erase (h.seq);
                    ++n;
                }
            }
            catch (const CommandError& e)
            {
                appendWriteError (errors.get(), nErrors, index, e);
                if (ordered)
                    break;
            }
        }
    }
    bson_append_int32 (r.get(), "n", 1, (int32_t) n);
    if (nErrors)
        bson_append_array (r.get(), "writeErrors", -1, errors.get());
    bson_append_double (r.get(), "ok", 2, 1.0);
    return r;
}

} // namespace mongod
