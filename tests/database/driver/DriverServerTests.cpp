// The driver layer against a real server (the stand-in mongod on a free port).

#include "MongodTestServer.h"

#include "database/driver/Client.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DriverException.h"
#include "database/driver/Pool.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

using driver::Document;
using driver::DocumentBuilder;

namespace
{
// GoogleTest creates a new fixture object for each test, so every test has its own server and pool
// and starts without data from the others.
class DriverServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so the pool stays null and the test body does not run.
        // TearDown is still called, which is why it must cope with a null pool.
        if (! server.start())
            GTEST_SKIP() << server.getSkipReason();
        // The option is added with "&", which relies on the server's URI already having a query
        // part.
        pool = std::make_unique<driver::Pool> (server.getUri() + "&minPoolSize=10");
    }

    void TearDown() override
    {
        // The pool goes first, so its clients are closed while the server is still there to answer
        // them.
        pool.reset();
        server.stop();
    }

    // The entry is passed by reference and stays with the caller, who must hold it for as long as
    // the collection is used. Once it is given back, another thread may get the same client.
    driver::Collection collection (driver::PoolEntry& entry, const std::string& name = "sounds")
    {
        return entry->database ("qfnOrvanta_test").collection (name);
    }

    // For n = 1 this gives veskUUID "id1", userId "u1" and n 1. The unique indexes in the tests
    // cover veskUUID and userId together, so two calls with the same n and user make a duplicate.
    static Document doc (int n, const std::string& user = "u1")
    {
        return DocumentBuilder().append ("veskUUID", "id" + std::to_string (n)).append ("userId", user).append ("n", n).build();
    }

    orvanta::test::MongodTestServer server;
    std::unique_ptr<driver::Pool> pool;
};

// A document without a numeric n shows up as -1, so a comparison fails visibly and no exception
// cuts the test short.
std::vector<int> numbersOf (const std::vector<Document>& docs)
{
    std::vector<int> n;
    for (const auto& d : docs)
        n.push_back ((int) d["n"].asInt64Or (-1));
    return n;
}
} // namespace

// Tests run side by side, so the port a test server picks may be bound by
// another test's server first. The test server must then not take that
// other server's answers for its own.
TEST_F (DriverServer, ATestServerDoesNotTakeAnotherServersPortForItsOwn)
{
    orvanta::test::MongodTestServer second;
    // Gives the second server a fresh folder but the port on which the fixture's server already
    // listens. Something will answer there, so an answer alone must not count as a successful
    // start.
    second.useDataFolder (orvanta::test::makeTempFolder ("mongod"), server.getPort());
    EXPECT_FALSE (second.start());
    EXPECT_FALSE (second.isRunning());
    // The failed start and its clean-up must not take down the server that owns the port.
    EXPECT_TRUE (server.isRunning());
}

TEST_F (DriverServer, AdminCommandsAndDatabaseListing)
{
    auto entry = pool->acquire();

    const auto hello = entry->runCommand ("admin", DocumentBuilder().append ("ismaster", 1).build());
    // Read through the lenient form because servers may send "ok" in different number types. The
    // fallback 0 makes a missing field fail the check.
    EXPECT_DOUBLE_EQ (hello["ok"].asDoubleOr (0), 1.0);

    const auto status = entry->runCommand ("admin", DocumentBuilder().append ("serverStatus", 1).build());
    EXPECT_TRUE (status["version"].isString());

    const auto options = entry->runCommand ("admin", DocumentBuilder().append ("getCmdLineOpts", 1).build());
    // The data folder in the server's own options proves that the pool talks to this test's server
    // and not to another one on the machine.
    EXPECT_EQ (options.findPath ("parsed.storage.dbPath").asStringOr ({}), server.getDataFolder().getFullPathName().toStdString());

    // MongoDB creates a database with its first write, so these inserts are what make both names
    // appear in the list.
    collection (entry).insertOne (doc (1));
    entry->database ("qfnOrvanta_other").collection ("misc").insertOne (DocumentBuilder().append ("key", "name").build());
    const auto names = entry->listDatabaseNames();
    EXPECT_NE (std::find (names.begin(), names.end(), "qfnOrvanta_test"), names.end());
    EXPECT_NE (std::find (names.begin(), names.end(), "qfnOrvanta_other"), names.end());
    for (const auto& d : entry->listDatabases())
        EXPECT_TRUE (d["name"].isString());

    // An unknown command is a server error with the server's code.
    try
    {
        entry->runCommand ("admin", DocumentBuilder().append ("noSuchCommandAtAll", 1).build());
        FAIL() << "the server accepted an unknown command";
    }
    catch (const driver::DriverException& e)
    {
        EXPECT_TRUE (e.isServerError());
        // 59 is MongoDB's CommandNotFound. The server itself replied, so isServerError() is true,
        // unlike for a failed connection.
        EXPECT_EQ (e.getErrorCode(), 59) << e.what();
        EXPECT_STRNE (e.what(), "");
    }
}

TEST_F (DriverServer, FindWithOptions)
{
    auto entry = pool->acquire();
    auto c = collection (entry);
    std::vector<Document> docs;
    for (int i = 0; i < 10; ++i)
        docs.push_back (DocumentBuilder().append ("n", i).append ("odd", i % 2 == 1).append ("extra", "x").build());
    EXPECT_EQ (c.insertMany (docs).inserted, 10);

    const auto descending = DocumentBuilder().append ("n", -1).build();
    struct Case
    {
        const char* what;
        driver::FindOptions options;
        Document filter;
        std::vector<int> expected;
    };
    // The rows without a sort expect insertion order. Skipping 8 of 10 leaves 8 and 9. A batch
    // size of 3 fetches the result in several trips but must not change what the reader sees.
    const Case cases[] = {
        { "all in server order", {}, {}, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { "sorted descending", driver::FindOptions().setSort (descending), {}, { 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 } },
        { "limit", driver::FindOptions().setSort (descending).setLimit (3), {}, { 9, 8, 7 } },
        { "skip", driver::FindOptions().setSkip (8), {}, { 8, 9 } },
        { "small batches", driver::FindOptions().setBatchSize (3), {}, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { "filter", {}, DocumentBuilder().append ("odd", true).build(), { 1, 3, 5, 7, 9 } },
        { "filter operator", {}, DocumentBuilder().openDocument ("n").append ("$gte", 7).close().build(), { 7, 8, 9 } },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.what);
        auto cursor = c.find (tc.filter, tc.options);
        EXPECT_EQ (numbersOf (cursor.readAll()), tc.expected);
        // Reading everything has to leave the cursor marked as finished, including for a limited
        // result.
        EXPECT_TRUE (cursor.isExhausted());
    }

    // MongoDB returns _id unless it is switched off, which would make two keys and not one.
    auto projected = c.find ({}, driver::FindOptions().setProjection (DocumentBuilder().append ("n", 1).append ("_id", 0).build())).readAll();
    ASSERT_EQ (projected.size(), 10u);
    EXPECT_EQ (projected[0].countKeys(), 1u);
    EXPECT_TRUE (projected[0].has ("n"));

    const auto one = c.findOne (DocumentBuilder().append ("n", 4).build());
    ASSERT_TRUE (one.has_value());
    EXPECT_EQ ((*one)["n"].getInt32(), 4);
    // No match is an empty optional and not an error.
    EXPECT_FALSE (c.findOne (DocumentBuilder().append ("n", 99).build()).has_value());
}

TEST_F (DriverServer, ACursorReadInSeveralSittingsOnSeveralThreadsLosesAndRepeatsNothing)
{
    {
        // The inner scope gives this client back before the search takes its own.
        auto entry = pool->acquire();
        auto c = collection (entry);
        for (int i = 0; i < 120; ++i)
            c.insertOne (DocumentBuilder().append ("n", i).build());
    }

    // As a search job does: one client and one cursor for the whole search,
    // one block of 50 per run, each run on another thread.
    auto entry = pool->acquire();
    auto c = collection (entry);
    // With 120 documents and a batch size of 50, the server delivers 50, 50 and 20, which matches
    // the blocks read below.
    auto cursor = c.find ({}, driver::FindOptions().setBatchSize (50).setSort (DocumentBuilder().append ("n", 1).build()));

    std::vector<int> seen;
    std::vector<size_t> blockSizes;
    // Three runs are enough for the data; the fourth shows that a finished cursor ends at once
    // with an empty block.
    for (int run = 0; run < 4; ++run)
    {
        std::thread job (
            [&]
            {
            // After document 49, ++it already steps on to document 50 before the count ends the
            // loop. The next run's begin() must therefore show the held document; advancing again
            // would lose number 50.
            size_t inBlock = 0;
            // The iterator starts at the document the previous run already loaded.
            for (auto it = cursor.begin(); it != cursor.end() && inBlock < 50; ++it)
            {
                seen.push_back (it->operator[] ("n").getInt32());
                ++inBlock;
            }
            // Load the next document before the run ends, as the loop's advance does.
            cursor.peek();
            blockSizes.push_back (inBlock);
        });
        // Joined before the next run starts, so the client and cursor are used by one thread at a
        // time. A libmongoc client must not be used by two threads at once, and the vectors have
        // no lock either.
        job.join();
    }

    EXPECT_EQ (blockSizes, (std::vector<size_t> { 50, 50, 20, 0 }));
    ASSERT_EQ (seen.size(), 120u);
    // Equal values in order rule out lost, repeated and swapped documents at the block borders.
    for (int i = 0; i < 120; ++i)
        EXPECT_EQ (seen[(size_t) i], i);

    // next() and peek() share the held document.
    auto again = c.find ({}, driver::FindOptions().setSort (DocumentBuilder().append ("n", 1).build()).setLimit (3));
    // Looking twice gives document 0 both times, and next() then hands out that same one.
    // advance() passes over document 1, so the following next() gives 2, after which the limit of
    // 3 is used up.
    ASSERT_NE (again.peek(), nullptr);
    EXPECT_EQ ((*again.peek())["n"].getInt32(), 0);
    EXPECT_EQ ((*again.next())["n"].getInt32(), 0);
    again.advance();
    EXPECT_EQ ((*again.next())["n"].getInt32(), 2);
    EXPECT_FALSE (again.next().has_value());
    EXPECT_TRUE (again.isExhausted());
}

TEST_F (DriverServer, ALiveCursorIsKilledWhenDestroyed)
{
    auto entry = pool->acquire();
    auto c = collection (entry);
    for (int i = 0; i < 30; ++i)
        c.insertOne (DocumentBuilder().append ("n", i).build());

    int64_t id = 0;
    {
        // A batch of 5 out of 30 leaves the server with more to deliver, so it keeps the cursor
        // open under an id. An id of 0 would mean that nothing is open.
        auto cursor = c.find ({}, driver::FindOptions().setBatchSize (5));
        ASSERT_TRUE (cursor.next().has_value());
        id = cursor.getServerCursorId();
        ASSERT_NE (id, 0) << "the server keeps the rest of the result open";
    }

    // The server no longer knows the cursor.
    try
    {
        // Asks for the next batch by hand, with the id saved before the cursor was destroyed. An
        // answer would mean that the destructor had left the cursor open on the server.
        entry->database ("qfnOrvanta_test").runCommand (DocumentBuilder().appendInt64 ("getMore", id).append ("collection", "sounds").build());
        FAIL() << "the cursor is still open on the server";
    }
    catch (const driver::DriverException& e)
    {
        EXPECT_EQ (e.getErrorCode(), 43) << e.what(); // CursorNotFound
    }

    // A cursor read to its end holds nothing open.
    auto all = c.find ({}, driver::FindOptions().setBatchSize (7));
    EXPECT_EQ (all.readAll().size(), 30u);
    // The last batch closes the cursor on the server, which reports this with id 0.
    EXPECT_EQ (all.getServerCursorId(), 0);
}

TEST_F (DriverServer, WritesUpsertsReplacementsAndDeletes)
{
    auto entry = pool->acquire();
    auto c = collection (entry);

    EXPECT_EQ (c.insertOne (doc (1)).inserted, 1);
    EXPECT_EQ (c.insertOne (doc (2)).inserted, 1);

    const auto byId = [] (int n) { return DocumentBuilder().append ("veskUUID", "id" + std::to_string (n)).build(); };
    // Wraps the value in $set, since updates are refused without an operator. The auto parameter
    // lets the builder choose the BSON type from the argument.
    const auto set = [] (const char* key, auto value) { return DocumentBuilder().openDocument ("$set").append (key, value).close().build(); };

    auto r = c.updateOne (byId (1), set ("name", "first"));
    EXPECT_EQ (r.matched, 1);
    EXPECT_EQ (r.modified, 1);
    EXPECT_EQ (r.upserted, 0);

    r = c.updateOne (byId (3), set ("name", "third"));
    EXPECT_EQ (r.matched, 0) << "no upsert: nothing written";
    EXPECT_EQ (c.countDocuments(), 2);

    // The last argument turns on upsert. The new document takes veskUUID from the filter and name
    // from $set, so it can be found by its id afterwards.
    r = c.updateOne (byId (3), set ("name", "third"), true);
    EXPECT_EQ (r.upserted, 1);
    EXPECT_EQ (c.countDocuments(), 3);
    EXPECT_EQ ((*c.findOne (byId (3)))["name"].getString(), "third");

    // An empty filter matches every document, here id1, id2 and id3.
    r = c.updateMany ({}, set ("tag", 1));
    EXPECT_EQ (r.matched, 3);

    r = c.replaceOne (byId (2), DocumentBuilder().append ("veskUUID", "id2").append ("replaced", true).build());
    EXPECT_EQ (r.matched, 1);
    const auto replaced = *c.findOne (byId (2));
    // A replacement drops all former fields except _id, so the tag set just before is gone. This
    // leaves two tagged documents, id1 and id3, for the count and the delete further down.
    EXPECT_FALSE (replaced.has ("tag"));
    EXPECT_TRUE (replaced["replaced"].getBool());

    r = c.replaceOne (byId (4), DocumentBuilder().append ("veskUUID", "id4").build(), true);
    EXPECT_EQ (r.upserted, 1);

    EXPECT_EQ (c.countDocuments (DocumentBuilder().append ("tag", 1).build()), 2);
    // The options go along with the count: four documents are stored, but counting stops at the
    // limit of 2.
    EXPECT_EQ (c.countDocuments ({}, DocumentBuilder().appendInt64 ("limit", 2).build()), 2);
    EXPECT_EQ (c.estimatedDocumentCount(), 4);

    EXPECT_EQ (c.deleteOne (byId (4)).deleted, 1);
    // Deleting what is no longer there reports 0 and does not throw.
    EXPECT_EQ (c.deleteOne (byId (4)).deleted, 0);
    EXPECT_EQ (c.deleteMany (DocumentBuilder().append ("tag", 1).build()).deleted, 2);
    EXPECT_EQ (c.countDocuments(), 1);

    // An update without operators is refused by the driver before sending.
    EXPECT_THROW (c.updateOne (byId (2), DocumentBuilder().append ("plain", 1).build()), driver::DriverException);
}

TEST_F (DriverServer, IndexesAreCreatedListedAndDropped)
{
    auto entry = pool->acquire();
    auto c = collection (entry);

    EXPECT_TRUE (c.listIndexes().empty()) << "a collection that does not exist has none";

    // createIndex returns the name derived from the keys, which is the one that dropIndex expects.
    EXPECT_EQ (c.createIndex (DocumentBuilder().append ("filePath", 1).build()), "filePath_1");
    EXPECT_EQ (c.createIndex (DocumentBuilder().append ("veskUUID", -1).append ("userId", -1).build(), DocumentBuilder().append ("unique", true).build()),
               "veskUUID_-1_userId_-1");
    EXPECT_EQ (c.createIndex (DocumentBuilder().append ("searchable", "text").build()), "searchable_text");
    // Creating an existing index again with the same keys and options is no error.
    EXPECT_NO_THROW (c.createIndex (DocumentBuilder().append ("filePath", 1).build()));

    std::set<std::string> names;
    for (const auto& index : c.listIndexes())
        names.insert (index["name"].asStringOr ({}));
    // MongoDB makes the _id_ index itself along with the collection, so it is listed beside the
    // three created here.
    EXPECT_EQ (names, (std::set<std::string> { "_id_", "filePath_1", "veskUUID_-1_userId_-1", "searchable_text" }));

    // The unique index refuses a second document of the same sound and user.
    c.insertOne (doc (1));
    try
    {
        c.insertOne (doc (1));
        FAIL() << "duplicate accepted";
    }
    catch (const driver::DriverException& e)
    {
        EXPECT_EQ (e.getErrorCode(), 11000) << e.what();
        EXPECT_TRUE (e.isServerError());
        EXPECT_EQ (e.getCategoryMessage(), "duplicate key");
    }
    // The index covers veskUUID and userId as a pair, so another user may store the same sound.
    EXPECT_NO_THROW (c.insertOne (doc (1, "u2")));

    // An index can be dropped by its keys or by its name. The unique index and _id_ have to
    // remain.
    c.dropIndexByKeys (DocumentBuilder().append ("filePath", 1).build());
    c.dropIndex ("searchable_text");
    names.clear();
    for (const auto& index : c.listIndexes())
        names.insert (index["name"].asStringOr ({}));
    EXPECT_EQ (names, (std::set<std::string> { "_id_", "veskUUID_-1_userId_-1" }));

    // An unknown index name is an error, unlike dropping a collection that does not exist.
    EXPECT_THROW (c.dropIndex ("no_such_index"), driver::DriverException);
}

TEST_F (DriverServer, BulkWritesOrderedStopUnorderedGoOn)
{
    auto entry = pool->acquire();
    auto c = collection (entry);
    // This index is what makes the second insert of each bulk fail; without it both rounds would
    // pass without an error.
    c.createIndex (DocumentBuilder().append ("veskUUID", -1).append ("userId", -1).build(), DocumentBuilder().append ("unique", true).build());
    c.insertOne (doc (2));

    for (const bool ordered : { true, false })
    {
        SCOPED_TRACE (ordered ? "ordered" : "unordered");
        // Removes all but the document with n = 2, so both rounds start from the same single
        // document.
        c.deleteMany (DocumentBuilder().openDocument ("n").append ("$ne", 2).close().build());

        // Operation 1 inserts a duplicate of the stored document.
        auto bulk = c.createBulkWrite (ordered);
        // The inserts are operations 0, 1 and 2, and the upsert below is operation 3. The failure
        // sits at 1, so there is work both before and after it.
        bulk.insertOne (doc (1)).insertOne (doc (2)).insertOne (doc (3));
        bulk.updateOne (DocumentBuilder().append ("veskUUID", "id4").append ("userId", "u1").build(),
                        DocumentBuilder().openDocument ("$set").append ("n", 4).close().build(), true);
        EXPECT_EQ (bulk.size(), 4u);
        try
        {
            // Throws although some operations may have been written. A caller learns from
            // getWriteErrors() which ones failed and cannot assume that nothing was stored.
            bulk.execute();
            FAIL() << "no error reported";
        }
        catch (const driver::DriverException& e)
        {
            EXPECT_EQ (e.getErrorCode(), 11000) << e.what();
            const auto errors = e.getWriteErrors();
            ASSERT_EQ (errors.size(), 1u);
            EXPECT_EQ (errors[0].index, 1);
            EXPECT_EQ (errors[0].code, 11000);
            EXPECT_FALSE (errors[0].message.empty());
        }
        // A bulk can be run once, even if that run failed. Trying again is wrong use and gives
        // std::logic_error, so a retry needs a new bulk.
        EXPECT_THROW (bulk.execute(), std::logic_error);

        // Ordered: 1 is stored, 2 fails, and operations 2 and 3 are not tried, which leaves 1 and
        // 2. Unordered: everything but the duplicate is stored. The sort is needed because the
        // storage order is not what is being tested.
        const auto stored = numbersOf (c.find ({}, driver::FindOptions().setSort (DocumentBuilder().append ("n", 1).build())).readAll());
        if (ordered)
            EXPECT_EQ (stored, (std::vector<int> { 1, 2 })) << "an ordered bulk stops at the failure";
        else
            EXPECT_EQ (stored, (std::vector<int> { 1, 2, 3, 4 })) << "an unordered bulk writes the rest";
    }

    // Starts from the documents 1 to 4 that the unordered round left behind.
    auto fine = c.createBulkWrite (false);
    fine.updateOne (DocumentBuilder().append ("veskUUID", "id9").append ("userId", "u1").build(),
                    DocumentBuilder().openDocument ("$set").append ("n", 9).close().build(), true);
    fine.updateMany ({}, DocumentBuilder().openDocument ("$set").append ("seen", true).close().build());
    fine.replaceOne (DocumentBuilder().append ("veskUUID", "id9").build(), doc (9));
    fine.deleteOne (DocumentBuilder().append ("n", 1).build());
    fine.deleteMany (DocumentBuilder().append ("n", 3).build());
    const auto result = fine.execute();
    ASSERT_TRUE (result.has_value());
    EXPECT_EQ (result->upserted, 1);
    EXPECT_EQ (result->deleted, 2);
    // The upsert adds a fifth document, so updateMany matches 5 and replaceOne 1 more. The upsert
    // itself counts under upserted and not under matched.
    EXPECT_EQ (result->matched, 5 + 1);
    // Five documents less the deleted ones with n = 1 and n = 3.
    EXPECT_EQ (c.countDocuments(), 3);
}

TEST_F (DriverServer, Aggregation)
{
    auto entry = pool->acquire();
    auto c = collection (entry);
    for (int i = 0; i < 6; ++i)
        c.insertOne (DocumentBuilder().append ("n", i).append ("name", "Sound " + std::to_string (i)).build());

    // The stages run in order: $match lets 3, 4 and 5 through, $project keeps n alone, and
    // $addFields then copies n into twice. "$n" is a field path here, not text.
    const auto pipeline = DocumentBuilder::array()
                              .pushDocument()
                              .openDocument ("$match")
                              .openDocument ("n")
                              .append ("$gte", 3)
                              .close()
                              .close()
                              .close()
                              .pushDocument()
                              .openDocument ("$project")
                              .append ("n", 1)
                              .append ("_id", 0)
                              .close()
                              .close()
                              .pushDocument()
                              .openDocument ("$addFields")
                              .append ("twice", "$n")
                              .close()
                              .close()
                              .build();
    const auto out = c.aggregate (pipeline).readAll();
    ASSERT_EQ (out.size(), 3u);
    EXPECT_EQ (numbersOf (out), (std::vector<int> { 3, 4, 5 }));
    EXPECT_FALSE (out[0].has ("name"));
    EXPECT_TRUE (out[0].has ("twice"));

    // A pipeline that writes into another collection returns no documents.
    const auto copy = DocumentBuilder::array().pushDocument().openDocument ("$match").close().close().pushDocument().append ("$out", "copy").close().build();
    // The pipeline is sent when its cursor is read. Without readAll() the copy would not be
    // written, even though there are no documents to fetch.
    EXPECT_TRUE (c.aggregate (copy).readAll().empty());
    // The empty $match lets all six documents through.
    EXPECT_EQ (collection (entry, "copy").countDocuments(), 6);

    const auto bad = DocumentBuilder::array().pushDocument().append ("$noSuchStage", 1).close().build();
    // Creating the cursor does not report the unknown stage; the server's refusal surfaces with
    // the first read. Error handling therefore has to cover the reading and not just the aggregate
    // call.
    auto cursor = c.aggregate (bad);
    EXPECT_THROW (cursor.readAll(), driver::DriverException);
}

TEST_F (DriverServer, DatabasesAndCollections)
{
    auto entry = pool->acquire();
    auto db = entry->database ("qfnOrvanta_cat");
    EXPECT_EQ (db.getName(), "qfnOrvanta_cat");
    EXPECT_FALSE (db.hasCollection ("system"));

    db.createCollection ("system");
    db.createCollection ("dbOpsQueue");
    EXPECT_TRUE (db.hasCollection ("system"));
    EXPECT_THROW (db.createCollection ("system"), driver::DriverException) << "it exists already";

    auto names = db.listCollectionNames();
    // The server promises no order for the names, so they are sorted before the comparison.
    std::sort (names.begin(), names.end());
    EXPECT_EQ (names, (std::vector<std::string> { "dbOpsQueue", "system" }));

    auto system = db.collection ("system");
    system.insertOne (DocumentBuilder().append ("a", 1).build());
    // Renames the collection on the server and this object with it, so the object goes on working
    // under the new name. Other objects made for the old name would point at a missing collection.
    system.rename ("userLibs");
    EXPECT_EQ (system.getName(), "userLibs");
    EXPECT_FALSE (db.hasCollection ("system"));
    EXPECT_EQ (db.collection ("userLibs").countDocuments(), 1);

    db.collection ("dbOpsQueue").drop();
    EXPECT_NO_THROW (db.collection ("dbOpsQueue").drop()) << "dropping a missing collection is no error";
    EXPECT_FALSE (db.hasCollection ("dbOpsQueue"));

    const auto reply = db.runCommand (DocumentBuilder().append ("ping", 1).build());
    EXPECT_DOUBLE_EQ (reply["ok"].asDoubleOr (0), 1.0);

    // Removes the database with the collections that are left in it, so its name has to vanish
    // from the server's list.
    db.drop();
    const auto dbs = entry->listDatabaseNames();
    EXPECT_EQ (std::find (dbs.begin(), dbs.end(), "qfnOrvanta_cat"), dbs.end());
}

TEST_F (DriverServer, EveryThreadUsesItsOwnClientFromThePool)
{
    constexpr int threads = 8, perThread = 50;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> workers;
    // Each worker takes t by value because the loop goes on changing it. Everything else is
    // shared, but each thread takes an entry of its own, so no client is used by two threads.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [&, t]
            {
            // An exception that leaves a thread function ends the whole program, so failures are
            // counted here and checked after the join.
            try
            {
                auto entry = pool->acquire();
                auto c = collection (entry);
                for (int i = 0; i < perThread; ++i)
                    c.insertOne (DocumentBuilder().append ("t", t).append ("i", i).build());
            }
            catch (const std::exception&)
            {
                ++failures;
            }
        });
    for (auto& w : workers)
        w.join();

    EXPECT_EQ (failures.load(), 0);
    auto entry = pool->acquire();
    // 8 threads with 50 inserts each make 400 documents; a smaller number would mean lost writes.
    EXPECT_EQ (collection (entry).countDocuments(), threads * perThread);

    // An entry may outlive the Pool object it came from.
    auto kept = pool->acquire();
    // Two entries are still out at this point, and the query below has to work through one of
    // them. TearDown resets the pool again, which does nothing on an empty pointer.
    pool.reset();
    EXPECT_EQ (collection (kept).countDocuments(), threads * perThread);
}
