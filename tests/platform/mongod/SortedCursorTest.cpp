// Sorted finds on an indexed field are served in index order with the filter
// evaluated batch by batch. They must give exactly what a blocking sort gives
// (types, missing fields, ties, skip/limit, projection), and their result set
// must stay fixed while the collection changes under an open cursor.

#include "MongodTestServer.h"

#include "Collection.h"
#include "OrderedKeys.h"
#include "SortOrder.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

namespace
{

constexpr int kDocs = 3000; // enough that the server walks the index

// A value for the sort key, cycling through the types and edge values that
// sort differently: equal numbers of three types, -0.0, NaN, the 2^53
// boundary, strings, null, missing, arrays and documents.
std::string keyValue (int i)
{
    switch (i % 23)
    {
        case 0:
            return "5";
        case 1:
            return R"({"$numberLong": "5"})";
        case 2:
            return "5.0";
        case 3:
            return R"({"$numberDouble": "-0.0"})";
        case 4:
            return R"({"$numberDouble": "NaN"})";
        case 5:
            return R"("")";
        case 6:
            return R"("abc")";
        case 7:
            return R"("ABC")";
        case 8:
            return "null";
        case 9:
            return "";
        case 10:
            return "[]";
        case 11:
            return "[null]";
        case 12:
            return R"([3, "x"])";
        case 13:
            return R"({"a": 1})";
        case 14:
            return "true";
        case 15:
            return "false";
        case 16:
            return std::to_string (i % 50);
        case 17:
            return "\"s" + std::to_string (i % 97) + "\"";
        case 18:
            return std::to_string (i % 40) + ".25";
        case 19:
            return "[" + std::to_string (i % 5) + ", " + std::to_string (i % 11) + "]";
        case 20:
            return R"({"$date": {"$numberLong": "1700000000000"}})";
        case 21:
            return R"({"$numberLong": "9007199254740993"})";
        default:
            return R"({"$numberDouble": "9007199254740992"})";
    }
}

std::string document (int i)
{
    std::string k = keyValue (i);
    std::string doc = "{\"_id\": " + std::to_string (i);
    if (! k.empty())
        doc += ", \"k\": " + k;
    doc += ", \"t\": \"Word" + std::to_string (i % 13) + " other" + std::to_string (i % 7) + "\", \"g\": " + std::to_string (i % 10) + "}";
    return doc;
}

void insertAll (MongodTestServer& server, const std::string& coll, int from, int to)
{
    std::string cmd = "{\"insert\": \"" + coll + "\", \"documents\": [";
    for (int i = from; i < to; ++i)
        cmd += (i > from ? ", " : "") + document (i);
    cmd += "]}";
    bson_t reply;
    ASSERT_TRUE (server.command ("s", cmd, &reply)) << toJson (&reply);
    bson_destroy (&reply);
}

void run (MongodTestServer& server, const std::string& json)
{
    bson_t reply;
    ASSERT_TRUE (server.command ("s", json, &reply)) << json << " " << toJson (&reply);
    bson_destroy (&reply);
}

// Two collections with the same documents; only "ix" has an index on "k".
void makeCollections (MongodTestServer& server)
{
    insertAll (server, "ix", 0, kDocs);
    insertAll (server, "plain", 0, kDocs);
    run (server, R"({"createIndexes": "ix", "indexes": [{"key": {"k": 1}, "name": "k_1"}]})");
}

const std::vector<std::string> kFilters = {
    "{}",
    R"({"t": {"$regex": "word1\\b", "$options": "i"}})",
    R"({"t": {"$regex": "(?is)^(?=.*word3)(?=.*other2).*$"}})",
    R"x({"t": {"$regex": "(?i)(word)"}, "g": {"$nin": [1, 2]}})x",
    R"({"$or": [{"g": 1}, {"k": {"$gte": 5}}]})",
    R"({"k": {"$exists": false}})",
    // A list the index answers with about 1,300 of the 3,000 documents:
    // over the streaming threshold.
    R"({"k": {"$in": [5, null, "", "abc", "ABC", true]}})",
    R"({"t": {"$regex": "nothing-matches"}})",
};
// Empty: no sort (natural order), compared with an explicit $natural sort,
// which the server always sorts in memory.
const std::vector<std::string> kSorts = {
    "", R"({"k": 1})", R"({"k": -1})", R"({"k": 1, "g": -1})", R"({"k": -1, "_id": 1})",
};
const std::vector<std::string> kOptions = {
    "",
    R"(, "skip": 7, "limit": 40)",
    R"(, "limit": 1)",
    R"(, "batchSize": 3, "limit": 100)",
    R"(, "projection": {"t": 0}, "batchSize": 50)",
    R"(, "skip": 2990)",
};

void expectSameAsBlockingSort (MongodTestServer& server)
{
    for (const auto& f : kFilters)
        for (const auto& s : kSorts)
            for (const auto& o : kOptions)
            {
                std::string opts = "{\"sort\": " + (s.empty() ? std::string ("{}") : s) + o + "}";
                std::string reference = "{\"sort\": " + (s.empty() ? std::string (R"({"$natural": 1})") : s) + o + "}";
                EXPECT_EQ (server.findJson ("s", "ix", f, opts, true), server.findJson ("s", "plain", f, reference, true))
                    << "filter " << f << " options " << opts;
            }
}

TEST (SortedCursorTest, IndexOrderGivesTheBlockingSortResults)
{
    MongodTestServer server;
    makeCollections (server);
    expectSameAsBlockingSort (server);
}

TEST (SortedCursorTest, ResultsFollowWritesBetweenQueries)
{
    MongodTestServer server;
    makeCollections (server);
    // Warm the ordered lists, then change both collections the same way and
    // compare again: the lists are patched with the written documents.
    expectSameAsBlockingSort (server);
    for (const std::string coll : { "ix", "plain" })
    {
        run (server, "{\"update\": \"" + coll + R"(", "updates": [{"q": {"g": 3}, "u": {"$set": {"k": "moved"}}, "multi": true}]})");
        run (server, "{\"update\": \"" + coll + R"(", "updates": [{"q": {"g": 4}, "u": {"$unset": {"k": ""}}, "multi": true}]})");
        run (server, "{\"delete\": \"" + coll + R"(", "deletes": [{"q": {"g": 5}, "limit": 0}]})");
        insertAll (server, coll, kDocs, kDocs + 200);
    }
    expectSameAsBlockingSort (server);
}

// Walks a find on "ix" to its end; afterEach (n) runs once n results are in.
std::vector<std::string> walkCursor (MongodTestServer& server, const std::string& opts, const std::function<void (size_t)>& afterEach)
{
    mongoc_collection_t* c = server.collection ("s", "ix");
    bson_t* filter = fromJson ("{}");
    bson_t* o = fromJson (opts);
    mongoc_cursor_t* cur = mongoc_collection_find_with_opts (c, filter, o, nullptr);
    std::vector<std::string> seen;
    const bson_t* doc;
    while (mongoc_cursor_next (cur, &doc))
    {
        seen.push_back (toJson (doc, true));
        afterEach (seen.size());
    }
    bson_error_t err;
    EXPECT_FALSE (mongoc_cursor_error (cur, &err)) << err.message;
    mongoc_cursor_destroy (cur);
    bson_destroy (filter);
    bson_destroy (o);
    mongoc_collection_destroy (c);
    return seen;
}

TEST (SortedCursorTest, OpenCursorIgnoresLaterWrites)
{
    for (const std::string sort : { R"("sort": {"k": 1}, )", "" })
    {
        SCOPED_TRACE (sort);
        MongodTestServer server;
        makeCollections (server);
        const std::string opts = "{" + sort + R"("projection": {"_id": 1}})";
        std::vector<std::string> before = server.findJson ("s", "ix", "{}", opts, true);
        ASSERT_EQ (before.size(), (size_t) kDocs);

        std::vector<std::string> seen = walkCursor (server, "{" + sort + R"("projection": {"_id": 1}, "batchSize": 10})",
                                                    [&] (size_t n)
                                                    {
            // Move documents across the order, add and remove some while the cursor is open.
            if (n == 1)
            {
                run (server, R"({"update": "ix", "updates": [{"q": {"g": 1}, "u": {"$set": {"k": -1000}}, "multi": true}]})");
                run (server, R"({"update": "ix", "updates": [{"q": {"g": 2}, "u": {"$set": {"k": {"$maxKey": 1}}}, "multi": true}]})");
                run (server, R"({"delete": "ix", "deletes": [{"q": {"g": 7}, "limit": 0}]})");
                insertAll (server, "ix", kDocs, kDocs + 300);
            }
            if (n == 1000)
                run (server, R"({"update": "ix", "updates": [{"q": {}, "u": {"$set": {"k": 0}}, "multi": true}]})");
        });
        EXPECT_EQ (seen, before);
        std::set<std::string> unique (seen.begin(), seen.end());
        EXPECT_EQ (unique.size(), seen.size());
        // A new query sees the writes.
        EXPECT_EQ (server.findJson ("s", "ix", "{}", opts, true).size(), (size_t) kDocs);
    }
}

TEST (SortedCursorTest, IndexedSortIsNotBoundByTheSortMemoryLimit)
{
    MongodTestServer server;
    makeCollections (server);
    run (server, R"({"setParameter": 1, "internalQueryMaxBlockingSortMemoryUsageBytes": {"$numberLong": "1000"}})");
    EXPECT_EQ (server.findJson ("s", "ix", "{}", R"({"sort": {"k": -1}})").size(), (size_t) kDocs);
    // A selective filter collects its few documents and sorts them; still no limit.
    EXPECT_EQ (server.findJson ("s", "ix", R"({"_id": {"$in": [1, 2, 3]}})", R"({"sort": {"k": 1}})").size(), 3u);
    bson_t reply;
    bson_error_t err;
    EXPECT_FALSE (server.command ("s", R"({"find": "plain", "sort": {"k": 1}})", &reply, &err));
    EXPECT_EQ (err.code, 96u);
    bson_destroy (&reply);
}

// The ordered lists in the collection itself: a list patched after writes
// equals one sorted from scratch, for several orders (natural order among
// them) and rounds of writes, in a collection small enough to be patched on
// one thread and in one large enough to be patched over the workers.
TEST (SortedCursorTest, PatchedOrderEqualsAFreshSort)
{
    using mongod::Collection;
    for (int count : { 500, 30000 })
    {
        Collection coll ("s", "c", 1);
        auto put = [&] (int64_t seq, const std::string& json)
        {
            bson_t* b = fromJson (json);
            auto doc = mongod::DocPtr::copyOf (bson_get_data (b), b->len);
            bson_destroy (b);
            if (coll.docs.count (seq))
                coll.replace (seq, doc);
            else
                coll.insertAt (seq, doc);
        };
        for (int i = 0; i < count; ++i)
            put (i + 1, document (i));
        std::vector<std::string> sorts = { "{}", R"({"k": 1})", R"({"k": -1, "g": 1})", R"({"g": -1, "k": 1})" };
        auto seqs = [] (const std::shared_ptr<const std::vector<Collection::Hit>>& hits)
        {
            std::vector<int64_t> out;
            for (const auto& h : *hits)
                out.push_back (h.seq);
            return out;
        };
        for (int round = 0; round < 4; ++round)
        {
            Collection twin ("s", "twin", 2);
            for (const auto& d : coll.docs)
                twin.insertAt (d.first, d.second);
            for (const auto& s : sorts)
            {
                bson_t* sb = fromJson (s);
                mongod::SortOrder order (mongod::BsonView::document (bson_get_data (sb), sb->len));
                std::string key ((const char*) bson_get_data (sb), sb->len);
                auto patched = coll.orderedSnapshot (order, key);
                auto scratch = twin.orderedSnapshot (order, key);
                EXPECT_EQ (seqs (patched), seqs (scratch)) << s << " round " << round << " of " << count;
                EXPECT_EQ (patched->size(), coll.docs.size());
                bson_destroy (sb);
            }
            // Writes: new keys for some, removals, insertions at the end.
            // (The changes stay within what the change log keeps.)
            const int step = count / 70;
            for (int i = round; i < count; i += step)
                put (i + 1, document (i * 31 + round));
            for (int i = round * 3; i < count; i += 6 * step)
                coll.erase (i + 1);
            for (int i = 0; i < 20; ++i)
                put (count * 2 + round * 20 + i, document (i * 3 + round));
        }
        EXPECT_EQ (coll.snapshotsBuilt(), sorts.size()) << "every later list was patched, of " << count;
    }
}

// An order made over many documents (sorted in parts on the workers and
// merged) is the order one sort with the same comparison gives, with the
// natural list made first or not.
TEST (SortedCursorTest, OrderOverManyDocumentsEqualsOneSort)
{
    using mongod::Collection;
    constexpr int kMany = 60000;
    for (bool naturalFirst : { false, true })
    {
        Collection coll ("s", "c", 1);
        for (int i = 0; i < kMany; ++i)
        {
            bson_t* b = fromJson (document ((i * 7919) % kMany));
            coll.insertAt (i + 1, mongod::DocPtr::copyOf (bson_get_data (b), b->len));
            bson_destroy (b);
        }
        if (naturalFirst)
        {
            EXPECT_EQ (coll.naturalSnapshot()->size(), (size_t) kMany);
        }
        for (const char* s : { R"({"k": 1})", R"({"k": -1, "g": 1})" })
        {
            bson_t* sb = fromJson (s);
            mongod::SortOrder order (mongod::BsonView::document (bson_get_data (sb), sb->len));
            auto sorted = coll.orderedSnapshot (order, std::string ((const char*) bson_get_data (sb), sb->len));
            std::vector<Collection::Hit> expected;
            for (const auto& d : coll.docs)
                expected.push_back ({ d.first, d.second, 0.0 });
            std::vector<mongod::BsonView> a (order.size()), b (order.size());
            std::sort (expected.begin(), expected.end(),
                       [&] (const Collection::Hit& x, const Collection::Hit& y)
                       {
                order.keysOf (Collection::viewOf (x.doc), a.data());
                order.keysOf (Collection::viewOf (y.doc), b.data());
                return order.compare (a.data(), x.seq, 0, b.data(), y.seq, 0) < 0;
            });
            ASSERT_EQ (sorted->size(), expected.size());
            size_t differing = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                differing += (*sorted)[i].seq != expected[i].seq;
            EXPECT_EQ (differing, 0u) << s << (naturalFirst ? " after the natural list" : "");
            bson_destroy (sb);
        }
    }
}

} // namespace

// A blocking sort with a limit counts the bytes of exactly the documents it
// keeps: a limit of that many bytes fits, one byte less does not, and the
// same query gives the same answer every time whatever the other
// documents weigh.
TEST (SortedCursorTest, TopKSortMemoryIsTheBytesOfTheKeptDocuments)
{
    MongodTestServer server;
    std::vector<std::string> docs;
    size_t keptBytes = 0;
    for (int i = 0; i < 40; ++i)
    {
        // The three that sort first are small, the others heavy.
        std::string doc = "{\"_id\": " + std::to_string (i) + ", \"k\": " + std::to_string (i) + ", \"pad\": \"" + std::string (i < 3 ? 4 : 2000, 'x') + "\"}";
        if (i < 3)
        {
            bson_t* b = fromJson (doc);
            keptBytes += b->len;
            bson_destroy (b);
        }
        docs.push_back (doc);
    }
    server.insertJson ("s", "plain", docs);
    auto setLimit = [&] (size_t bytes)
    { run (server, R"({"setParameter": 1, "internalQueryMaxBlockingSortMemoryUsageBytes": {"$numberLong": ")" + std::to_string (bytes) + "\"}}"); };
    auto fits = [&]
    {
        bson_t reply;
        bson_error_t err;
        bool ok = server.command ("s", R"({"find": "plain", "sort": {"k": 1}, "limit": 3})", &reply, &err);
        bson_destroy (&reply);
        if (! ok)
        {
            EXPECT_EQ (err.code, 96u);
        }
        return ok;
    };
    setLimit (keptBytes);
    for (int round = 0; round < 5; ++round)
        EXPECT_TRUE (fits());
    setLimit (keptBytes - 1);
    for (int round = 0; round < 5; ++round)
        EXPECT_FALSE (fits());
}

namespace
{

// The first documents of a new order, taken from the index, are the start of
// the order a whole sort gives: for every size asked, ascending and
// descending, with further keys, over a single-field and a compound index,
// whether the index can tell the order (then whole runs of equal keys) or
// the walk gives up (arrays whose sort key is not a key they stand under).
TEST (SortedCursorTest, FirstDocumentsFromTheIndexStartTheWholeOrder)
{
    using mongod::Collection;
    struct Case
    {
        const char* index;
        bool arrays;
    };
    for (const Case& ix : { Case { R"({"key": {"k": 1}, "name": "k_1"})", false }, Case { R"({"key": {"k": -1, "g": 1}, "name": "k_g"})", false },
                            Case { R"({"key": {"k": 1}, "name": "k_1"})", true } })
    {
        Collection coll ("s", "c", 1);
        for (int i = 0; i < 5000; ++i)
        {
            // Without arrays: a few numbers of three types, strings, null and missing.
            std::string doc = ix.arrays ? document (i)
                                        : "{\"_id\": " + std::to_string (i)
                                              + (i % 9 == 0 ? std::string() : ", \"k\": " + keyValue (i % 23 >= 10 ? 16 + (i % 3) : i % 9))
                                              + ", \"g\": " + std::to_string (i % 10) + "}";
            bson_t* b = fromJson (doc);
            coll.insertAt (i + 1, mongod::DocPtr::copyOf (bson_get_data (b), b->len));
            bson_destroy (b);
        }
        bson_t* spec = fromJson (ix.index);
        coll.addIndex (std::make_unique<mongod::Index> (mongod::Value::fromView (mongod::BsonView::document (bson_get_data (spec), spec->len))));
        bson_destroy (spec);
        bool gaveUpSomewhere = false;
        for (const char* s : { R"({"k": 1})", R"({"k": -1})", R"({"k": 1, "g": -1})", R"({"k": -1, "_id": 1})" })
        {
            bson_t* sb = fromJson (s);
            mongod::SortOrder order (mongod::BsonView::document (bson_get_data (sb), sb->len));
            auto whole = Collection::sortedCopy (order, *coll.naturalSnapshot());
            for (size_t atLeast : { 1u, 50u, 700u, 4999u, 5000u, 6000u })
            {
                SCOPED_TRACE (std::string (ix.index) + " sort " + s + " at least " + std::to_string (atLeast));
                std::vector<Collection::Hit> first;
                bool complete = false;
                if (! coll.indexedPrefix (order, atLeast, first, complete))
                {
                    gaveUpSomewhere = true;
                    continue;
                }
                ASSERT_GE (first.size(), std::min<size_t> (atLeast, whole->size()));
                ASSERT_LE (first.size(), whole->size());
                EXPECT_EQ (complete, first.size() == whole->size());
                for (size_t i = 0; i < first.size(); ++i)
                    ASSERT_EQ (first[i].seq, (*whole)[i].seq) << "position " << i;
                // Sorted on the one key, without arrays, the documents of a
                // run tie and stand in natural order: the first ones are
                // taken, exactly as many as asked for. Otherwise whole runs:
                // the next document has another leading key.
                if (order.size() == 1 && ! ix.arrays)
                {
                    EXPECT_EQ (first.size(), std::min<size_t> (atLeast, whole->size()));
                }
                else if (first.size() < whole->size())
                {
                    std::vector<mongod::BsonView> a (order.size()), b (order.size());
                    order.keysOf (Collection::viewOf (first.back().doc), a.data());
                    order.keysOf (Collection::viewOf ((*whole)[first.size()].doc), b.data());
                    EXPECT_NE (mongod::compareViews (a[0], b[0]), 0);
                }
            }
            bson_destroy (sb);
        }
        if (! ix.arrays)
        {
            EXPECT_FALSE (gaveUpSomewhere) << "only documents with arrays may make the index walk give up";
        }
    }
}

// A cursor over more documents than the index gives at first goes on into
// the sorted rest of the same moment's documents: all of them, in the
// blocking sort's order, none twice, while writes move documents around.
TEST (SortedCursorTest, CursorPastTheIndexedStartWalksTheRestOfTheSameDocuments)
{
    constexpr int kMany = 20000;
    MongodTestServer server;
    for (const std::string coll : { "ix", "plain" })
    {
        std::string cmd = "{\"insert\": \"" + coll + "\", \"documents\": [";
        for (int i = 0; i < kMany; ++i)
            cmd +=
                (i ? ", " : "") + ("{\"_id\": " + std::to_string (i) + ", \"k\": \"c" + std::to_string (i % 7) + "\", \"g\": " + std::to_string (i % 10) + "}");
        run (server, cmd + "]}");
    }
    run (server, R"({"createIndexes": "ix", "indexes": [{"key": {"k": 1}, "name": "k_1"}]})");
    for (const char* sort : { R"({"k": 1})", R"({"k": -1, "g": 1})" })
    {
        SCOPED_TRACE (sort);
        std::vector<std::string> reference = server.findJson ("s", "plain", "{}", std::string ("{\"sort\": ") + sort + "}", true);
        ASSERT_EQ (reference.size(), (size_t) kMany);
        std::vector<std::string> seen = walkCursor (server, std::string ("{\"sort\": ") + sort + R"(, "batchSize": 1000})",
                                                    [&] (size_t n)
                                                    {
            if (n == 1)
                run (server, R"({"update": "ix", "updates": [{"q": {"g": 1}, "u": {"$set": {"k": "a"}}, "multi": true}]})");
        });
        ASSERT_EQ (seen.size(), reference.size());
        for (size_t i = 0; i < seen.size(); ++i)
            ASSERT_EQ (seen[i], reference[i]) << "position " << i;
        // The next round compares with the write made on both.
        run (server, R"({"update": "plain", "updates": [{"q": {"g": 1}, "u": {"$set": {"k": "a"}}, "multi": true}]})");
    }
}

// The raw bytes of {"v": <json>}.
std::string valueDocument (const std::string& json)
{
    bson_t* b = fromJson ("{\"v\": " + json + "}");
    std::string bytes ((const char*) bson_get_data (b), b->len);
    bson_destroy (b);
    return bytes;
}

mongod::BsonView valueOf (const std::string& doc)
{
    bson_iter_t it;
    bson_iter_init_from_data (&it, (const uint8_t*) doc.data(), doc.size());
    bson_iter_find (&it, "v");
    return mongod::BsonView::fromIter (&it);
}

// An order key sorts and compares as its value does: for every pair of
// values that have one, the byte order of the keys is compareViews' order
// (equal keys exactly for equal values); the values outside the common
// types have none.
TEST (SortedCursorTest, OrderKeysSortAsTheirValues)
{
    const std::vector<std::string> keyed = {
        "null",
        R"({"$minKey": 1})",
        R"({"$maxKey": 1})",
        "5",
        R"({"$numberLong": "5"})",
        "5.0",
        "5.5",
        "-5",
        R"({"$numberDouble": "-0.0"})",
        "0",
        R"({"$numberDouble": "NaN"})",
        R"({"$numberDouble": "Infinity"})",
        R"({"$numberDouble": "-Infinity"})",
        R"({"$numberLong": "9007199254740992"})",
        R"({"$numberLong": "-9007199254740992"})",
        R"({"$numberDouble": "9007199254740992"})",
        R"({"$numberDouble": "1e300"})",
        R"({"$numberDouble": "-1e-300"})",
        R"("")",
        R"("a")",
        R"("ab")",
        R"("b")",
        R"("A")",
        "\"\\u00e9\"",
        "\"a\\u0000b\"",
        R"({"$oid": "000000000000000000000001"})",
        R"({"$oid": "ff0000000000000000000000"})",
        "true",
        "false",
        R"({"$date": {"$numberLong": "-1"}})",
        R"({"$date": {"$numberLong": "1700000000000"}})",
        R"({"$timestamp": {"t": 1, "i": 2}})",
        R"({"$timestamp": {"t": 4000000000, "i": 1}})",
    };
    std::vector<std::string> docs;
    for (const auto& v : keyed)
        docs.push_back (valueDocument (v));
    std::vector<std::string> keys (docs.size());
    for (size_t i = 0; i < docs.size(); ++i)
        ASSERT_TRUE (mongod::orderKeyOf (valueOf (docs[i]), keys[i])) << keyed[i];
    auto sign = [] (int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    for (size_t a = 0; a < docs.size(); ++a)
        for (size_t b = 0; b < docs.size(); ++b)
            EXPECT_EQ (sign (keys[a].compare (keys[b])), sign (mongod::compareViews (valueOf (docs[a]), valueOf (docs[b])))) << keyed[a] << " vs " << keyed[b];

    for (const char* v : { R"({"a": 1})", "[1, 2]", R"({"$numberDecimal": "1.5"})", R"({"$numberLong": "9007199254740993"})",
                           R"({"$binary": {"base64": "AQI=", "subType": "00"}})", R"({"$regularExpression": {"pattern": "a", "options": ""}})" })
    {
        std::string key;
        EXPECT_FALSE (mongod::orderKeyOf (valueOf (valueDocument (v)), key)) << v;
    }
}

mongod::SortOrder sortOrderOf (const std::string& json)
{
    bson_t* b = fromJson (json);
    mongod::SortOrder order (mongod::BsonView::document (bson_get_data (b), b->len));
    bson_destroy (b);
    return order;
}

// A sorted read walks the order keys of the index, which writes keep in
// order (merged in batches, removals marked until the next merge): after
// every round of inserts, updates that move documents, removals and
// documents written twice between reads, the walk gives what a sort of
// everything gives, in both directions, with further keys and over a
// compound index. Arrays of plain values never make it give up; a value
// without an order key makes the index unwalkable until it is gone, and
// the answer stays the same meanwhile.
TEST (SortedCursorTest, IndexWalkFollowsWritesInSortOrder)
{
    using mongod::Collection;
    const std::vector<std::string> values = {
        "5",
        R"({"$numberLong": "5"})",
        "5.5",
        "-2",
        R"({"$numberDouble": "NaN"})",
        R"("b")",
        R"("a")",
        R"("")",
        "null",
        "[]",
        "[3, 7]",
        R"([1, "x"])",
        "[null]",
        "true",
        R"({"$date": {"$numberLong": "1700000000000"}})",
    };
    std::mt19937 random (5);
    auto docFor = [&] (int id)
    {
        const std::string& v = values[random() % values.size()];
        std::string doc =
            "{\"_id\": " + std::to_string (id) + (random() % 11 == 0 ? std::string() : ", \"k\": " + v) + ", \"g\": " + std::to_string (random() % 4) + "}";
        bson_t* b = fromJson (doc);
        auto bytes = mongod::DocPtr::copyOf (bson_get_data (b), b->len);
        bson_destroy (b);
        return bytes;
    };
    for (const char* spec : { R"({"key": {"k": 1}, "name": "k_1"})", R"({"key": {"k": -1, "g": 1}, "name": "k_g"})" })
    {
        SCOPED_TRACE (spec);
        Collection coll ("s", "c", 1);
        int nextId = 0;
        for (; nextId < 3000; ++nextId)
            coll.insertAt (nextId + 1, docFor (nextId));
        bson_t* sb = fromJson (spec);
        coll.addIndex (std::make_unique<mongod::Index> (mongod::Value::fromView (mongod::BsonView::document (bson_get_data (sb), sb->len))));
        bson_destroy (sb);
        mongod::Index& index = *coll.indexes.back();
        auto expectSortOrder = [&] (const std::string& when)
        {
            for (const char* s : { R"({"k": 1})", R"({"k": -1})", R"({"k": 1, "g": -1})" })
            {
                SCOPED_TRACE (when + ", sort " + s);
                const mongod::SortOrder order = sortOrderOf (s);
                auto whole = Collection::sortedCopy (order, *coll.naturalSnapshot());
                std::vector<Collection::Hit> walked;
                bool complete = false;
                ASSERT_TRUE (coll.indexedPrefix (order, whole->size(), walked, complete));
                ASSERT_TRUE (complete);
                ASSERT_EQ (walked.size(), whole->size());
                for (size_t i = 0; i < walked.size(); ++i)
                    ASSERT_EQ (walked[i].seq, (*whole)[i].seq) << "position " << i;
            }
        };
        expectSortOrder ("built");
        ASSERT_TRUE (index.walkable());
        // Rounds of a few writes (merged when read), one of more writes than
        // a merge waits for, and one of removals only (read while marked).
        for (int round = 0; round < 6; ++round)
        {
            const int writes = round == 3 ? 12000 : 400;
            for (int w = 0; w < writes; ++w)
            {
                const int64_t seq = 1 + (int64_t) (random() % (uint64_t) coll.nextSeq);
                switch (round == 4 ? 1 : random() % 4)
                {
                    case 0:
                        coll.insertAt (coll.nextSeq, docFor (nextId++));
                        break;
                    case 1:
                        if (coll.docs.count (seq))
                            coll.erase (seq);
                        break;
                    default:
                        // Twice: the first new version is gone again before a read.
                        if (coll.docs.count (seq))
                        {
                            coll.replace (seq, docFor ((int) seq));
                            coll.replace (seq, docFor ((int) seq));
                        }
                        break;
                }
            }
            expectSortOrder ("round " + std::to_string (round));
            ASSERT_TRUE (index.walkable());
        }
        // A document as the value: no order key, the index is not walked
        // (the answer is the same), and once it is gone it is walked again.
        bson_t* odd = fromJson (R"({"_id": -1, "k": {"a": 1}, "g": 0})");
        const int64_t oddSeq = coll.nextSeq;
        coll.insertAt (oddSeq, mongod::DocPtr::copyOf (bson_get_data (odd), odd->len));
        bson_destroy (odd);
        EXPECT_FALSE (index.walkable());
        for (const char* s : { R"({"k": 1})", R"({"k": -1})" })
        {
            const mongod::SortOrder order = sortOrderOf (s);
            auto whole = Collection::sortedCopy (order, *coll.naturalSnapshot());
            std::vector<Collection::Hit> first;
            bool complete = false;
            if (coll.indexedPrefix (order, 100, first, complete))
            {
                for (size_t i = 0; i < first.size(); ++i)
                    ASSERT_EQ (first[i].seq, (*whole)[i].seq) << s << " position " << i;
            }
        }
        coll.erase (oddSeq);
        EXPECT_TRUE (index.walkable());
        expectSortOrder ("the odd document gone");
    }
}

// The order keys an index build holds back and then merges at once, and
// those written after it, come out in key order, then sequence order, for
// keys that share a long start, that differ only far into them, that hold
// zero bytes, that start other keys, that are long, or that many entries
// share.
TEST (SortedCursorTest, MergedKeysAreInKeyThenSequenceOrder)
{
    std::mt19937 random (11);
    const std::string folder = "/home/someone/Library/Sound Effects/Doors/";
    auto pick = [&random] (const std::vector<std::string>& from) { return from[random() % from.size()]; };
    std::vector<std::string> zeroes = { std::string ("a\0", 2), std::string ("a\0\0", 3), "a", std::string ("a\0b", 3), "", std::string (1, '\0') };
    struct Family
    {
        const char* name;
        std::function<std::string()> key;
    };
    const std::vector<Family> families = {
        { "one folder", [&] { return folder + "door " + std::to_string (random() % 5000) + ".wav"; } },
        { "far into the key", [&] { return folder + "slam_" + std::string (1, (char) ('a' + random() % 3)) + "_" + std::to_string (random() % 9); } },
        { "zero bytes and starts of others", [&] { return pick (zeroes); } },
        { "short and long", [&] { return std::string (random() % 300, (char) ('x' + random() % 2)); } },
        { "few values", [&] { return pick ({ "DOORS", "DOOR", "DOORSTOP", "WOOD", "METAL" }); } },
    };
    for (const auto& family : families)
    {
        SCOPED_TRACE (family.name);
        std::vector<std::pair<std::string, int64_t>> entries;
        mongod::OrderedKeys keys;
        keys.hold (true);
        std::vector<int64_t> seqs (20000);
        for (size_t i = 0; i < seqs.size(); ++i)
            seqs[i] = (int64_t) i + 1;
        std::shuffle (seqs.begin(), seqs.end(), random);
        for (int64_t seq : seqs)
        {
            entries.emplace_back (family.key(), seq);
            keys.add (entries.back().first, seq);
        }
        keys.hold (false);
        for (int round = 0; round < 2; ++round)
        {
            keys.settle();
            std::vector<std::pair<std::string, int64_t>> walked;
            keys.eachRun (1,
                          [&walked] (std::string_view key, const std::vector<int64_t>& run)
                          {
                for (int64_t seq : run)
                    walked.emplace_back (std::string (key), seq);
                return true;
            });
            auto expected = entries;
            std::sort (expected.begin(), expected.end());
            ASSERT_EQ (walked, expected) << "round " << round;
            // Writes after the build, merged into what it made.
            for (int i = 0; i < 4000; ++i)
            {
                entries.emplace_back (family.key(), 30000 + round * 4000 + i);
                keys.add (entries.back().first, entries.back().second);
            }
        }
    }
}

} // namespace

// A blocking sort of every match (no limit, or one that keeps them all)
// puts only its first batch in order and sorts the rest when the cursor
// walks past it: walked to the end over any batch size, skip and limit, it
// gives what the walk of an index in that order gives (the same documents
// with indexes on the sort's first field).
TEST (SortedCursorTest, BlockingSortWalkedPastItsFirstBatchEqualsAWholeSort)
{
    MongodTestServer server;
    insertAll (server, "plain", 0, kDocs);
    insertAll (server, "ix", 0, kDocs);
    run (server, R"({"createIndexes": "ix", "indexes": [{"key": {"k": 1}, "name": "k_1"}, {"key": {"t": 1}, "name": "t_1"}]})");
    for (const char* f : { "{}", R"({"t": {"$regex": "word1", "$options": "i"}})" })
        for (const char* s : { R"({"k": 1})", R"({"k": -1, "g": 1})", R"({"t": -1})" })
            for (const char* o : { "", R"(, "batchSize": 1)", R"(, "batchSize": 7, "skip": 5)", R"(, "batchSize": 50, "skip": 2990)",
                                   R"(, "batchSize": 50, "limit": 3000)", R"(, "batchSize": 9, "skip": 3, "limit": 2998)" })
            {
                const std::string opts = "{\"sort\": " + std::string (s) + o + "}";
                EXPECT_EQ (server.findJson ("s", "plain", f, opts, true), server.findJson ("s", "ix", f, opts, true)) << f << " " << opts;
            }
}
