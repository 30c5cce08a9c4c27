#pragma once

#include "Collection.h"
#include "Logger.h"
#include "OwnedBson.h"
#include "Projection.h"
#include "Regex.h"
#include "ServerOptions.h"
#include "Storage.h"

#include <bson/bson.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>

namespace mongod
{

struct MergeOptions;
struct OutputTarget;

// The database engine: the catalogue of collections held in memory and
// written through to storage, the cursors, and every command.
class Engine
{
public:
    Engine (const ServerOptions& options, Logger& logger);

    // Opens the store and reads its catalogue; false when it cannot be used.
    bool open (std::string& error);
    // Loads every document and builds the indexes; commands that need data
    // wait for it.
    void load();
    // Runs one command and gives its reply.
    BsonPtr run (const std::string& db, const bson_t* command, int64_t connectionId);
    void connectionClosed (int64_t connectionId);
    void close();
    ~Engine();
    std::function<void()> onShutdown;
    std::atomic<int> currentConnections { 0 };
    std::atomic<int64_t> totalConnections { 0 };

private:
    // At a clean stop: writes the built indexes (text postings, order keys)
    // to their kept files and their tokens to the store.
    void keepIndexes();
    struct Cursor
    {
        int64_t id = 0;
        std::string ns;
        std::vector<Collection::Hit> hits;
        size_t pos = 0;
        std::shared_ptr<Projection> projection;
        int64_t connection = 0;
        // A cursor served in index order: the filter runs lazily over a
        // snapshot of the collection in that order, batch by batch.
        std::shared_ptr<const std::vector<Collection::Hit>> source;
        size_t sourcePos = 0;
        // When the snapshot is only the first documents of the order (taken
        // from an index), the documents of the moment the query ran in
        // natural order: sorted when the walk gets past those first ones.
        std::shared_ptr<const std::vector<Collection::Hit>> restNatural;
        std::shared_ptr<const SortOrder> restOrder;
        std::shared_ptr<Matcher> matcher;
        int64_t skipLeft = 0;
        int64_t limitLeft = -1; // -1: no limit
        int64_t timeLeftMs = 0; // what maxTimeMS leaves for later batches; 0: no limit
        std::shared_ptr<RegexBudget> regexBudget = std::make_shared<RegexBudget>();
    };
    using Handler = BsonPtr (Engine::*) (const std::string& db, const BsonView& cmd, int64_t conn);

    void waitReady();
    // Waits until the text indexes are built as well (a start builds them
    // after the other reads can be answered).
    void waitTextReady();
    Collection* find (const std::string& db, const std::string& name) const;
    Collection* createCollection (const std::string& db, const std::string& name, const Value& options);
    void dropCollection (Collection* c);
    static void validateCollectionName (const std::string& db, const std::string& name);
    BsonPtr cursorReply (Cursor& cursor, int64_t batchSize, bool first, bool singleBatch);
    int64_t registerCursor (Cursor&& cursor);
    // Runs a lazy cursor's filter until it holds at least want unsent
    // results or its snapshot is exhausted.
    static void pull (Cursor& cursor, size_t want);
    // The documents a find sorted on an indexed field walks: the kept list
    // in that order, else the first documents from the index (the cursor
    // keeps what sorting the rest needs), else a new list of all of them.
    std::shared_ptr<const std::vector<Collection::Hit>> indexOrderedSource (const Collection& c, const SortOrder& order, const std::string& cacheKey,
                                                                            Cursor& cursor);
    // Sorts a natural-order list on the background thread (started on first
    // use) and keeps the result in its collection, so that the next query in
    // that order finds it ready; an order already being sorted is skipped.
    void sortInBackground (const Collection& c, const SortOrder& order, const std::string& cacheKey);
    void backgroundLoop();
    void stopBackground();
    // indexed: an index provides the order, so the sort is not a blocking
    // one and the sort memory limit does not apply.
    void sortHits (std::vector<Collection::Hit>& hits, const BsonView& sort, size_t keep, bool indexed = false) const;
    // A blocking sort of all the cursor's matches (in natural order; no
    // limit, or one that keeps every match): only the first batch (and one
    // more) is put in order, and the cursor sorts all of them when it walks
    // past it. The sort memory is that of all the matches, as for a whole
    // sort. False (nothing done) when the first batch is most of them.
    bool firstOfBlockingSort (Cursor& cur, const BsonView& sort, int64_t skip, int64_t limit, int64_t batchSize) const;
    // Error 96 when a blocking sort keeps more than the sort memory limit.
    void checkSortMemory (size_t memory) const;
    // A find with $text sorted on the text score first: the cursor gets the
    // first results in order, and what sorting the rest needs when it walks
    // past them (the sort's memory counted as sortHits counts it).
    void firstByTextScore (Cursor& cur, const Collection::Selection& selection, const Matcher& m, const BsonView& sort, int64_t skip, int64_t limit,
                           int64_t batchSize, const Deadline& deadline);
    // Aggregation: the input documents (through the indexes when a filter
    // leads), and the writes of an output stage, in one transaction.
    std::vector<Collection::Hit> aggregateInput (const std::string& db, const std::string& name, const Matcher* filter, const Deadline& deadline);
    void writeOutput (const OutputTarget& target, const Value& spec, std::vector<Value>& results);
    void replaceContents (const OutputTarget& target, Collection* existing, std::vector<Value>& results);
    void mergeInto (const OutputTarget& target, Collection* existing, const MergeOptions& merge, std::vector<Value>& results);
    void writeDocument (Collection* c, int64_t seq, const std::string& bytes, bool isNew);
    // The document in memory only (writeDocument stores it first; an update
    // stores it after, see storeAfterUnlock).
    DocPtr placeDocument (Collection* c, int64_t seq, const std::string& bytes, bool isNew);
    void commitOrDie();

    // The writes of a command made in memory under the data lock and stored
    // after it is let go (see cmdUpdate).
    struct StoredLater
    {
        int64_t collection;
        int64_t seq;
        DocPtr doc;
    };
    // Stores them in one transaction and commits. Takes the storage while
    // the data lock and the writers' turn are still held (so transactions
    // reach the disk in the order their writes reached memory), then lets
    // both go. Memory already holds the writes: a failure stops the server.
    void storeAfterUnlock (std::unique_lock<std::mutex>& turn, std::unique_lock<std::shared_mutex>& data, std::vector<StoredLater>& writes) noexcept;

    // Every write but an update's: the writers' turn, the data exclusively,
    // then the storage's write connection.
    struct WriteLock
    {
        explicit WriteLock (Engine& e)
            : turn (e.writerMutex)
            , data (e.dataMutex)
            , storage (e.storageMutex)
        {
        }
        std::unique_lock<std::mutex> turn;
        std::unique_lock<std::shared_mutex> data;
        std::unique_lock<std::mutex> storage;
    };
    // Every read: the data shared, counted while it waits (see letReadersIn).
    struct ReadLock
    {
        explicit ReadLock (const Engine& e)
            : data ((++e.readersWaiting, e.dataMutex))
        {
            --e.readersWaiting;
        }
        std::shared_lock<std::shared_mutex> data;
    };
    // Between two statements of a write: lets the reads waiting for the data
    // go first. The writers' turn is kept, so no other write comes between.
    void letReadersIn (std::unique_lock<std::shared_mutex>& data) const;

    BsonPtr cmdHello (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdPing (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdBuildInfo (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdServerStatus (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdGetCmdLineOpts (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdSetParameter (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdGetParameter (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdLogRotate (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdShutdown (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdListDatabases (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdRenameCollection (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdCreate (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdDrop (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdDropDatabase (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdListCollections (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdCreateIndexes (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdDropIndexes (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdListIndexes (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdFind (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdGetMore (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdKillCursors (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdInsert (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdUpdate (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdDelete (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdCount (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdAggregate (const std::string&, const BsonView&, int64_t);
    BsonPtr cmdEndSessions (const std::string&, const BsonView&, int64_t);

    const ServerOptions& options;
    Logger& logger;
    Storage storage;
    std::map<std::string, std::map<std::string, std::unique_ptr<Collection>>> databases;
    mutable std::shared_mutex dataMutex;
    // The storage's one write connection, from a transaction's begin to its
    // commit. Taken only by a holder of the data lock (exclusively), and
    // kept by a command that stores its writes after letting the data lock
    // go; never the other way round.
    std::mutex storageMutex;
    // The writers' turn, taken before the data lock: one write at a time
    // from its first statement until its storage is taken.
    std::mutex writerMutex;
    mutable std::atomic<int> readersWaiting { 0 };
    std::mutex readyMutex;
    std::condition_variable readyCondition;
    bool ready = false; // documents and plain indexes loaded
    bool textReady = false; // text indexes built too
    std::mutex cursorMutex;
    std::map<int64_t, std::shared_ptr<Cursor>> cursors;
    std::mt19937_64 random;
    std::atomic<int64_t> sortMemoryLimit { 104857600 };
    // What a command waits for after a start: nothing, the documents and
    // plain indexes (reads that use no text index), or everything.
    enum class Needs
    {
        nothing,
        documents,
        everything
    };
    struct HandlerEntry
    {
        Handler handler;
        Needs needs;
    };
    std::map<std::string, HandlerEntry> handlers;
    int64_t startMillis;
    struct SortJob
    {
        std::string db, name, cacheKey;
        uint64_t serial = 0, version = 0;
        std::shared_ptr<const SortOrder> order;
        std::shared_ptr<const std::vector<Collection::Hit>> natural;
    };
    std::mutex backgroundMutex;
    std::condition_variable backgroundWake;
    std::deque<SortJob> sortJobs;
    std::set<std::string> sortsPending; // collection serial and cache key
    std::thread backgroundThread;
    bool backgroundStop = false;
};

} // namespace mongod
