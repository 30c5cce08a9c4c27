// Handshake, administrative and catalogue commands, indexes, cursors and
// their error codes.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{

// Follows a dotted path in which a number is an array position, so "cursor.firstBatch.9.n" is
// field n of the tenth document. A path that isn't there gives -12345, a value no test expects, so
// a missing field fails the comparison instead of passing as 0.
int32_t intAt (const bson_t* doc, const char* path)
{
    bson_iter_t it;
    if (! bson_iter_init (&it, doc) || ! bson_iter_find_descendant (&it, path, &it))
        return -12345;
    // The conversion accepts other numeric types and booleans (true becomes 1), while a string or
    // document reads as 0. The cast keeps only 32 bits, so a full cursor id has to be read as
    // int64 instead.
    return (int32_t) bson_iter_as_int64 (&it);
}

std::string stringAt (const bson_t* doc, const char* path)
{
    bson_iter_t it;
    if (! bson_iter_init (&it, doc) || ! bson_iter_find_descendant (&it, path, &it) || ! BSON_ITER_HOLDS_UTF8 (&it))
        return "<none>";
    return bson_iter_utf8 (&it, nullptr);
}

// Tells only whether the path exists: a field that holds null or false counts as present.
bool has (const bson_t* doc, const char* path)
{
    bson_iter_t it;
    return bson_iter_init (&it, doc) && bson_iter_find_descendant (&it, path, &it);
}

TEST (AdminCommandTest, HandshakeAndServerInformation)
{
    MongodTestServer server;
    for (const char* cmd : { R"({"hello": 1})", R"({"isMaster": 1})", R"({"ismaster": 1})" })
    {
        SCOPED_TRACE (cmd);
        bson_t* r = server.commandReply ("admin", cmd);
        EXPECT_EQ (intAt (r, "maxBsonObjectSize"), 16777216);
        EXPECT_EQ (intAt (r, "maxMessageSizeBytes"), 48000000);
        EXPECT_EQ (intAt (r, "maxWriteBatchSize"), 100000);
        // Drivers choose their protocol features from this range; 9 is the wire version of the 4.4
        // series, in step with the version strings checked further down.
        EXPECT_EQ (intAt (r, "maxWireVersion"), 9);
        EXPECT_EQ (intAt (r, "minWireVersion"), 0);
        EXPECT_TRUE (has (r, "localTime") && has (r, "connectionId") && has (r, "helloOk") && has (r, "readOnly"));
        // The reply names its primary flag after the spelling of the request: "hello" gets
        // isWritablePrimary, while both isMaster spellings get ismaster.
        EXPECT_TRUE (has (r, std::string (cmd).find ("hello") != std::string::npos ? "isWritablePrimary" : "ismaster"));
        // These fields must stay absent: a driver that sees setName treats the server as a replica
        // set member, and one that sees logicalSessionTimeoutMinutes starts to use sessions.
        EXPECT_FALSE (has (r, "setName") || has (r, "logicalSessionTimeoutMinutes") || has (r, "topologyVersion"));
        bson_destroy (r);
    }
    bson_t* r = server.commandReply ("admin", R"({"buildInfo": 1})");
    EXPECT_EQ (stringAt (r, "version"), "4.4.18");
    bson_destroy (r);
    r = server.commandReply ("admin", R"({"serverStatus": 1})");
    EXPECT_EQ (stringAt (r, "version"), "4.4.18");
    bson_destroy (r);
    r = server.commandReply ("admin", R"({"getCmdLineOpts": 1})");
    EXPECT_EQ (stringAt (r, "parsed.storage.dbPath"), server.dbPath);
    EXPECT_EQ (intAt (r, "parsed.net.port"), server.port);
    EXPECT_EQ (stringAt (r, "parsed.net.bindIp"), "127.0.0.1");
    EXPECT_EQ (stringAt (r, "parsed.systemLog.path"), server.logPath);
    EXPECT_EQ (stringAt (r, "argv.1"), "--dbpath");
    bson_destroy (r);
    // An unknown command still yields a reply document, so the error is read from its code and
    // codeName fields.
    r = server.commandReply ("admin", R"({"frobnicate": 1})");
    EXPECT_EQ (intAt (r, "code"), 59);
    EXPECT_EQ (stringAt (r, "codeName"), "CommandNotFound");
    bson_destroy (r);
}

TEST (AdminCommandTest, CatalogueCommandsAndTheirErrors)
{
    MongodTestServer server;
    // The steps run in order on one server and build on each other. The first create makes the
    // second one fail with 48, and the insert into a.c2 supplies the source of the renames: onto
    // b.c1 it fails with 48 until dropTarget is set. For c3, repeating an index with the same key
    // and name succeeds, the same name with another key gives 86, and the same key under another
    // name gives 85. Moving or inserting a step changes what later steps and the checks after the
    // loop find.
    struct Step
    {
        const char* db;
        const char* command;
        int code; // 0: success
    } steps[] = {
        { "b", R"({"create": "c1"})", 0 },
        { "b", R"({"create": "c1"})", 48 },
        { "b", R"({"drop": "nothere"})", 26 },
        { "b", R"({"create": "system.x"})", 73 },
        { "b", R"({"create": "a$b"})", 73 },
        { "b", R"({"insert": "", "documents": [{"a": 1}]})", 73 },
        { "a", R"({"insert": "c2", "documents": [{"a": 1}]})", 0 },
        { "admin", R"({"renameCollection": "b.missing", "to": "b.x"})", 26 },
        { "admin", R"({"renameCollection": "a.c2", "to": "b.c1"})", 48 },
        { "admin", R"({"renameCollection": "a.c2", "to": "b.c1", "dropTarget": true})", 0 },
        { "b", R"({"dropIndexes": "c1", "index": "nope_1"})", 27 },
        { "b", R"({"createIndexes": "c3", "indexes": [{"key": {"filePath": 1}, "name": "filePath_1"}]})", 0 },
        { "b", R"({"createIndexes": "c3", "indexes": [{"key": {"filePath": 1}, "name": "filePath_1"}]})", 0 },
        { "b", R"({"createIndexes": "c3", "indexes": [{"key": {"filePath": -1}, "name": "filePath_1"}]})", 86 },
        { "b", R"({"createIndexes": "c3", "indexes": [{"key": {"filePath": 1}, "name": "other"}]})", 85 },
        { "b", R"({"createIndexes": "c3", "indexes": [{"key": {"veskUUID": -1, "userId": -1}, "name": "veskUUID_-1_userId_-1", "unique": true}]})", 0 },
        { "b", R"({"dropIndexes": "c3", "index": "_id_"})", 72 },
        { "b", R"({"dropIndexes": "c3", "index": "filePath_1"})", 0 },
        { "b", R"({"setParameter": 1, "internalQueryMaxBlockingSortMemoryUsageBytes": {"$numberLong": "2000"}})", 0 },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.command);
        bson_t* r = server.commandReply (s.db, s.command);
        // Success needs both fields to be absent, because a write that failed for a document is
        // reported in writeErrors of a reply that otherwise looks successful.
        if (s.code == 0)
        {
            EXPECT_TRUE (! has (r, "code") && ! has (r, "writeErrors")) << toJson (r);
        }
        else
        {
            // The expected code may sit in either of two places: in the first write error, or at
            // the top level when the whole command was refused.
            EXPECT_EQ (has (r, "writeErrors") ? intAt (r, "writeErrors.0.code") : intAt (r, "code"), s.code) << toJson (r);
        }
        bson_destroy (r);
    }
    // The last loop steps left this very index in place, so the request has nothing to build and
    // says so in its note.
    bson_t* r =
        server
            .commandReply ("b",
                           R"({"createIndexes": "c3", "indexes": [{"key": {"veskUUID": -1, "userId": -1}, "name": "veskUUID_-1_userId_-1", "unique": true}]})");
    EXPECT_EQ (stringAt (r, "note"), "all indexes already exist");
    bson_destroy (r);
    r = server.commandReply ("admin", R"({"listDatabases": 1})");
    EXPECT_EQ (stringAt (r, "databases.0.name"), "b");
    // Database "a" held only c2, which the rename moved to "b", so "a" must no longer be listed.
    EXPECT_EQ (stringAt (r, "databases.1.name"), "<none>");
    EXPECT_TRUE (has (r, "databases.0.sizeOnDisk") && has (r, "totalSize"));
    bson_destroy (r);
    r = server.commandReply ("admin", R"({"listDatabases": 1, "nameOnly": true})");
    EXPECT_FALSE (has (r, "databases.0.sizeOnDisk"));
    bson_destroy (r);
    r = server.commandReply ("b", R"({"listCollections": 1, "filter": {"name": "c1"}, "nameOnly": true})");
    EXPECT_EQ (stringAt (r, "cursor.firstBatch.0.name"), "c1");
    // "b" also holds c3 at this point, so a single entry shows that the filter was applied.
    EXPECT_FALSE (has (r, "cursor.firstBatch.1"));
    bson_destroy (r);
    r = server.commandReply ("b", R"({"listIndexes": "c3"})");
    EXPECT_EQ (stringAt (r, "cursor.firstBatch.0.name"), "_id_");
    // The loop dropped filePath_1, so the unique index follows directly after the one on _id.
    EXPECT_EQ (stringAt (r, "cursor.firstBatch.1.name"), "veskUUID_-1_userId_-1");
    EXPECT_EQ (intAt (r, "cursor.firstBatch.1.unique"), 1);
    bson_destroy (r);
    r = server.commandReply ("admin", R"({"getParameter": 1, "internalQueryMaxBlockingSortMemoryUsageBytes": 1})");
    // The loop set this value through database "b" and it is read back through "admin": the
    // parameter belongs to the server, not to a database.
    EXPECT_EQ (intAt (r, "internalQueryMaxBlockingSortMemoryUsageBytes"), 2000);
    bson_destroy (r);
    // The renamed collection kept its document; the dropped target is gone.
    EXPECT_EQ (server.findJson ("b", "c1", "{}", R"({"projection": {"_id": 0}})"), std::vector<std::string> { R"({ "a" : 1 })" });
    r = server.commandReply ("b", R"({"dropDatabase": 1})");
    EXPECT_EQ (stringAt (r, "dropped"), "b");
    bson_destroy (r);
}

TEST (AdminCommandTest, SortMemoryLimitAndIndexesDriveLookups)
{
    MongodTestServer server;
    std::vector<std::string> docs;
    // Each document carries 100 bytes of padding, so the 200 of them hold 20000 bytes in "pad"
    // alone, well over the 5000-byte sort limit set below, while five of them stay well under it.
    for (int i = 0; i < 200; ++i)
        docs.push_back ("{\"veskUUID\": \"u" + std::to_string (i) + "\", \"userId\": \"me\", \"pad\": \"" + std::string (100, 'x') + "\"}");
    server.insertJson ("s", "sounds", docs);
    bson_t reply;
    ASSERT_TRUE (server.command (
        "s",
        R"({"createIndexes": "sounds", "indexes": [{"key": {"veskUUID": -1}, "name": "veskUUID_-1"}, {"key": {"veskUUID": -1, "userId": -1}, "name": "veskUUID_-1_userId_-1", "unique": true}]})",
        &reply));
    bson_destroy (&reply);
    // Only the leading field of the compound index is given here; the next query gives both of its
    // fields.
    EXPECT_EQ (server.findJson ("s", "sounds", R"({"veskUUID": {"$in": ["u3", "u7"]}})").size(), 2u);
    EXPECT_EQ (server.findJson ("s", "sounds", R"({"veskUUID": "u3", "userId": "me"})").size(), 1u);
    bson_error_t err;
    // The pair u3/me already exists, so the unique index refuses it. The duplicate appears as a
    // write error inside the reply, which is why the reply is checked and not the return value.
    server.command ("s", R"({"insert": "sounds", "documents": [{"veskUUID": "u3", "userId": "me"}]})", &reply);
    EXPECT_EQ (intAt (&reply, "writeErrors.0.code"), 11000);
    bson_destroy (&reply);
    ASSERT_TRUE (server.command ("admin", R"({"setParameter": 1, "internalQueryMaxBlockingSortMemoryUsageBytes": {"$numberLong": "5000"}})", &reply));
    bson_destroy (&reply);
    // "pad" has no index: sorting on it is a blocking sort.
    EXPECT_FALSE (server.command ("s", R"({"find": "sounds", "sort": {"pad": 1}})", &reply, &err));
    EXPECT_EQ (err.code, 96u);
    bson_destroy (&reply);
    // A small top-k sort fits.
    EXPECT_EQ (server.findJson ("s", "sounds", "{}", R"({"sort": {"pad": 1}, "limit": 5})").size(), 5u);
    // An index provides the order of "veskUUID": no blocking sort, no limit.
    EXPECT_EQ (server.findJson ("s", "sounds", "{}", R"({"sort": {"veskUUID": 1}})").size(), 200u);
    // Raises the limit to 1280 MiB; the same sort must give the same 200 documents as under the
    // small limit.
    ASSERT_TRUE (server.command ("admin", R"({"setParameter": 1, "internalQueryMaxBlockingSortMemoryUsageBytes": {"$numberLong": "1342177280"}})", &reply));
    bson_destroy (&reply);
    EXPECT_EQ (server.findJson ("s", "sounds", "{}", R"({"sort": {"veskUUID": 1}})").size(), 200u);
    // Indexes and documents come back after a restart, the unique one still enforced.
    ASSERT_TRUE (server.command ("s", R"({"createIndexes": "sounds", "indexes": [{"key": {"pad": "text"}, "name": "pad_text"}]})", &reply));
    bson_destroy (&reply);
    server.stop();
    ASSERT_TRUE (server.start());
    bson_t* r = server.commandReply ("s", R"({"listIndexes": "sounds"})");
    // The list keeps the order of creation across the restart: _id_ at 0, veskUUID_-1 at 1, then
    // these two.
    EXPECT_EQ (stringAt (r, "cursor.firstBatch.2.name"), "veskUUID_-1_userId_-1");
    EXPECT_EQ (stringAt (r, "cursor.firstBatch.3.name"), "pad_text");
    bson_destroy (r);
    // u5 was stored before the restart, so a refusal shows that the unique index knows the old
    // documents again and not just new ones.
    server.command ("s", R"({"insert": "sounds", "documents": [{"veskUUID": "u5", "userId": "me"}]})", &reply);
    EXPECT_EQ (intAt (&reply, "writeErrors.0.code"), 11000);
    bson_destroy (&reply);
    EXPECT_EQ (server.findJson ("s", "sounds", R"({"veskUUID": "u199"})").size(), 1u);
    // Still 200: neither of the two refused duplicates left a document behind.
    EXPECT_EQ (server.findJson ("s", "sounds", "{}").size(), 200u);
}

TEST (AdminCommandTest, CursorsKeepTheirSnapshotAndNeverTimeOut)
{
    MongodTestServer server;
    std::vector<std::string> docs;
    for (int i = 0; i < 30; ++i)
        docs.push_back ("{\"_id\": " + std::to_string (i) + ", \"n\": " + std::to_string (i) + "}");
    server.insertJson ("c", "items", docs);
    bson_t* r = server.commandReply ("c", R"({"find": "items", "batchSize": 10, "sort": {"n": 1}})");
    bson_iter_t it;
    ASSERT_TRUE (bson_iter_init (&it, r) && bson_iter_find_descendant (&it, "cursor.id", &it));
    // Read as a full 64-bit value, since it is sent back in getMore and a shortened id would name
    // no cursor.
    int64_t id = bson_iter_int64 (&it);
    EXPECT_NE (id, 0);
    EXPECT_EQ (stringAt (r, "cursor.ns"), "c.items");
    EXPECT_EQ (intAt (r, "cursor.firstBatch.9.n"), 9);
    bson_destroy (r);
    // Writes after the query do not change what the cursor returns.
    bson_t reply;
    // Removes n 0 to 19 (limit 0 means every match), which includes 10 to 19, the very documents
    // the cursor has yet to return.
    ASSERT_TRUE (server.command ("c", R"({"delete": "items", "deletes": [{"q": {"n": {"$lt": 20}}, "limit": 0}]})", &reply));
    bson_destroy (&reply);
    // With n 15 this document would fall into the second batch if the cursor looked at the live
    // collection.
    server.insertJson ("c", "items", { R"({"_id": 100, "n": 15})" });
    std::string more = "{\"getMore\": {\"$numberLong\": \"" + std::to_string (id) + "\"}, \"collection\": \"items\", \"batchSize\": 10}";
    r = server.commandReply ("c", more);
    EXPECT_EQ (intAt (r, "cursor.nextBatch.0.n"), 10);
    EXPECT_EQ (intAt (r, "cursor.nextBatch.9.n"), 19);
    bson_destroy (r);
    // The same request fetches the third batch, n 20 to 29. That exhausts the 30 documents, so the
    // reply carries id 0 and the cursor is gone; sending it once more gives error 43.
    r = server.commandReply ("c", more);
    EXPECT_EQ (intAt (r, "cursor.nextBatch.9.n"), 29);
    EXPECT_EQ (intAt (r, "cursor.id"), 0);
    bson_destroy (r);
    r = server.commandReply ("c", more);
    EXPECT_EQ (intAt (r, "code"), 43);
    bson_destroy (r);
    // killCursors ends an open cursor; limit and singleBatch end it at once.
    r = server.commandReply ("c", R"({"find": "items", "batchSize": 2})");
    // The iterator is set up again because the reply it pointed into has been destroyed. Eleven
    // documents remain (n 20 to 29 and the one with n 15), so a batch of 2 leaves the cursor open.
    ASSERT_TRUE (bson_iter_init (&it, r) && bson_iter_find_descendant (&it, "cursor.id", &it));
    id = bson_iter_int64 (&it);
    bson_destroy (r);
    r = server.commandReply ("c", "{\"killCursors\": \"items\", \"cursors\": [{\"$numberLong\": \"" + std::to_string (id) + "\"}]}");
    EXPECT_TRUE (has (r, "cursorsKilled.0"));
    bson_destroy (r);
    r = server.commandReply ("c", R"({"find": "items", "limit": 3})");
    EXPECT_EQ (intAt (r, "cursor.id"), 0);
    EXPECT_TRUE (has (r, "cursor.firstBatch.2") && ! has (r, "cursor.firstBatch.3"));
    bson_destroy (r);
    r = server.commandReply ("c", R"({"find": "items", "batchSize": 2, "singleBatch": true})");
    EXPECT_EQ (intAt (r, "cursor.id"), 0);
    bson_destroy (r);
    r = server.commandReply ("c", R"({"count": "items", "query": {"n": {"$gte": 25}}})");
    // n 25 to 29 survived the delete; the later document with n 15 doesn't match.
    EXPECT_EQ (intAt (r, "n"), 5);
    bson_destroy (r);
}

TEST (AdminCommandTest, ManyConcurrentPooledClientsAreServed)
{
    MongodTestServer server;
    // The upper bound of 25 exceeds the 20 threads, so each thread can hold a client for its whole
    // run without waiting for another to return one.
    std::string uri = "mongodb://127.0.0.1:" + std::to_string (server.port) + "/?minPoolSize=10&maxPoolSize=25";
    mongoc_uri_t* u = mongoc_uri_new (uri.c_str());
    mongoc_client_pool_t* pool = mongoc_client_pool_new (u);
    mongoc_uri_destroy (u);
    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };
    for (int t = 0; t < 20; ++t)
    {
        // t is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference, which holds only because all threads are joined before those
        // locals go away.
        threads.emplace_back (
            [&, t]
            {
            // A client may be used by one thread at a time, so each thread takes its own from the
            // pool.
            mongoc_client_t* c = mongoc_client_pool_pop (pool);
            mongoc_collection_t* coll = mongoc_client_get_collection (c, "p", "items");
            for (int i = 0; i < 20; ++i)
            {
                bson_t* doc = BCON_NEW ("t", BCON_INT32 (t), "i", BCON_INT32 (i));
                bson_error_t err;
                if (! mongoc_collection_insert_one (coll, doc, nullptr, nullptr, &err))
                    failures++;
                bson_destroy (doc);
            }
            // The collection handle depends on the client, so it is released before the client
            // goes back to the pool, where another thread could pick it up.
            mongoc_collection_destroy (coll);
            mongoc_client_pool_push (pool, c);
        });
    }
    // The pool may be destroyed only after every client has been returned, hence the join first.
    for (auto& th : threads)
        th.join();
    mongoc_client_pool_destroy (pool);
    EXPECT_EQ (failures.load(), 0);
    bson_t* r = server.commandReply ("p", R"({"count": "items"})");
    // 20 threads with 20 inserts each make 400. Together with zero failures this shows that no
    // acknowledged insert was lost.
    EXPECT_EQ (intAt (r, "n"), 400);
    bson_destroy (r);
}

} // namespace
