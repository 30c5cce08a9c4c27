#pragma once

#include "Collection.h"
#include "Logger.h"
#include "Projection.h"
#include "ServerOptions.h"
#include "Storage.h"

#include <bson/bson.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>

namespace mongod
{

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
    // Runs one command; the reply is a new document owned by the caller.
    bson_t* run (const std::string& db, const bson_t* command, int64_t connectionId);
    void connectionClosed (int64_t connectionId);
    void close();
    std::function<void()> onShutdown;
    std::atomic<int> currentConnections { 0 };
    std::atomic<int64_t> totalConnections { 0 };

private:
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
        std::shared_ptr<Matcher> matcher;
        int64_t skipLeft = 0;
        int64_t limitLeft = -1; // -1: no limit
    };
    using Handler = bson_t* (Engine::*) (const std::string& db, const BsonView& cmd, int64_t conn);

    void waitReady();
    Collection* find (const std::string& db, const std::string& name) const;
    Collection* createCollection (const std::string& db, const std::string& name, const Value& options);
    void dropCollection (Collection* c);
    static void validateCollectionName (const std::string& db, const std::string& name);
    bson_t* cursorReply (Cursor& cursor, int64_t batchSize, bool first, bool singleBatch);
    int64_t registerCursor (Cursor&& cursor);
    // Runs a lazy cursor's filter until it holds at least want unsent
    // results or its snapshot is exhausted.
    static void pull (Cursor& cursor, size_t want);
    // indexed: an index provides the order, so the sort is not a blocking
    // one and the sort memory limit does not apply.
    void sortHits (std::vector<Collection::Hit>& hits, const BsonView& sort, size_t keep, bool indexed = false) const;
    std::vector<Collection::Hit> runPipeline (const std::string& db, Collection* source, const Value& pipeline);
    void writeDocument (Collection* c, int64_t seq, const std::string& bytes, bool isNew);
    void writeDocument (Collection* c, int64_t seq, std::string&& bytes, bool isNew);
    void commitOrDie();

    bson_t* cmdHello (const std::string&, const BsonView&, int64_t);
    bson_t* cmdPing (const std::string&, const BsonView&, int64_t);
    bson_t* cmdBuildInfo (const std::string&, const BsonView&, int64_t);
    bson_t* cmdServerStatus (const std::string&, const BsonView&, int64_t);
    bson_t* cmdGetCmdLineOpts (const std::string&, const BsonView&, int64_t);
    bson_t* cmdSetParameter (const std::string&, const BsonView&, int64_t);
    bson_t* cmdGetParameter (const std::string&, const BsonView&, int64_t);
    bson_t* cmdLogRotate (const std::string&, const BsonView&, int64_t);
    bson_t* cmdShutdown (const std::string&, const BsonView&, int64_t);
    bson_t* cmdListDatabases (const std::string&, const BsonView&, int64_t);
    bson_t* cmdRenameCollection (const std::string&, const BsonView&, int64_t);
    bson_t* cmdCreate (const std::string&, const BsonView&, int64_t);
    bson_t* cmdDrop (const std::string&, const BsonView&, int64_t);
    bson_t* cmdDropDatabase (const std::string&, const BsonView&, int64_t);
    bson_t* cmdListCollections (const std::string&, const BsonView&, int64_t);
    bson_t* cmdCreateIndexes (const std::string&, const BsonView&, int64_t);
    bson_t* cmdDropIndexes (const std::string&, const BsonView&, int64_t);
    bson_t* cmdListIndexes (const std::string&, const BsonView&, int64_t);
    bson_t* cmdFind (const std::string&, const BsonView&, int64_t);
    bson_t* cmdGetMore (const std::string&, const BsonView&, int64_t);
    bson_t* cmdKillCursors (const std::string&, const BsonView&, int64_t);
    bson_t* cmdInsert (const std::string&, const BsonView&, int64_t);
    bson_t* cmdUpdate (const std::string&, const BsonView&, int64_t);
    bson_t* cmdDelete (const std::string&, const BsonView&, int64_t);
    bson_t* cmdCount (const std::string&, const BsonView&, int64_t);
    bson_t* cmdAggregate (const std::string&, const BsonView&, int64_t);
    bson_t* cmdEndSessions (const std::string&, const BsonView&, int64_t);

    const ServerOptions& options;
    Logger& logger;
    Storage storage;
    std::map<std::string, std::map<std::string, std::unique_ptr<Collection>>> databases;
    mutable std::shared_mutex dataMutex;
    std::mutex readyMutex;
    std::condition_variable readyCondition;
    bool ready = false;
    std::mutex cursorMutex;
    std::map<int64_t, std::shared_ptr<Cursor>> cursors;
    std::mt19937_64 random;
    std::atomic<int64_t> sortMemoryLimit { 104857600 };
    struct HandlerEntry
    {
        Handler handler;
        bool needsData;
    };
    std::map<std::string, HandlerEntry> handlers;
    int64_t startMillis;
};

} // namespace mongod
