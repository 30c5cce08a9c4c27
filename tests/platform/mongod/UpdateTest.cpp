// Update operators, replacements and upserts, and the counts the update
// command reports.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

// Sends updates, upserts, inserts and deletes as JSON commands to a test server, then checks both
// the reply and the documents read back. The tables of cases (UpdateCase, UpsertCase and the local
// structs) hold JSON fragments that the tests paste into a command, next to the result they
// expect. Tests over a table either reset the documents, use a new collection per case, or let the
// steps build on one another, so the order of cases matters in some tables. A reply is destroyed
// before the next command fills the same bson_t.
struct UpdateCase
{
    const char* update;
    const char* expected; // relaxed JSON of the document afterwards
    int nModified;
};

TEST (UpdateTest, OperatorsRewriteTheDocument)
{
    MongodTestServer server;
    const char* initial = R"({"_id": 1, "a": 1, "b": "s", "arr": [1, 2, 3]})";
    // Some rows fix finer rules. Setting a to the 1 it already holds counts as no modification.
    // $addToSet with 2, 9, 9 appends a single 9. In $pull, the double 2.0 removes the integer 2,
    // but the string "3" does not remove the number 3, nor does a regular expression "1" remove
    // the number 1. The last row is a replacement: it drops the other fields but keeps _id,
    // although it does not name it.
    const std::vector<UpdateCase> cases = {
        { R"({"$set": {"a": 5}})", R"({ "_id" : 1, "a" : 5, "b" : "s", "arr" : [ 1, 2, 3 ] })", 1 },
        { R"({"$set": {"a": 1}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 2, 3 ] })", 0 },
        { R"({"$set": {"c": 1, "d.e": 2}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 2, 3 ], "c" : 1, "d" : { "e" : 2 } })", 1 },
        { R"({"$set": {"arr.1": 7}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 7, 3 ] })", 1 },
        { R"({"$unset": {"a": "", "zz": ""}})", R"({ "_id" : 1, "b" : "s", "arr" : [ 1, 2, 3 ] })", 1 },
        { R"({"$inc": {"a": 2, "n": 1}})", R"({ "_id" : 1, "a" : 3, "b" : "s", "arr" : [ 1, 2, 3 ], "n" : 1 })", 1 },
        { R"({"$inc": {"a": 0.5}})", R"({ "_id" : 1, "a" : 1.5, "b" : "s", "arr" : [ 1, 2, 3 ] })", 1 },
        { R"({"$rename": {"a": "z"}})", R"({ "_id" : 1, "b" : "s", "arr" : [ 1, 2, 3 ], "z" : 1 })", 1 },
        { R"({"$rename": {"missing": "z"}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 2, 3 ] })", 0 },
        { R"({"$push": {"arr": 4}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 2, 3, 4 ] })", 1 },
        { R"({"$push": {"arr": {"$each": [8, 9], "$position": 0}}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 8, 9, 1, 2, 3 ] })", 1 },
        { R"({"$push": {"new": {"$each": ["x"]}}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 2, 3 ], "new" : [ "x" ] })", 1 },
        { R"({"$pull": {"arr": 2}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 3 ] })", 1 },
        { R"({"$pull": {"arr": {"$in": [1, 3]}}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 2 ] })", 1 },
        { R"({"$pull": {"arr": {"$nin": [1]}}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1 ] })", 1 },
        { R"({"$pull": {"arr": {"$gte": 2}}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1 ] })", 1 },
        { R"({"$pull": {"arr": {"$in": [{"$numberDouble": "2.0"}, "3", {"$numberLong": "9"}]}}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 3 ] })",
          1 },
        { R"({"$pull": {"arr": {"$in": [{"$regularExpression": {"pattern": "1", "options": ""}}, 3]}}})",
          R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 2 ] })", 1 },
        { R"({"$pullAll": {"arr": [1, 3]}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 2 ] })", 1 },
        { R"({"$addToSet": {"arr": 2}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 2, 3 ] })", 0 },
        { R"({"$addToSet": {"arr": {"$each": [2, 9, 9]}}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 2, 3, 9 ] })", 1 },
        { R"({"$setOnInsert": {"q": 1}})", R"({ "_id" : 1, "a" : 1, "b" : "s", "arr" : [ 1, 2, 3 ] })", 0 },
        { R"({"x": 1, "b": "t"})", R"({ "_id" : 1, "x" : 1, "b" : "t" })", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.update);
        bson_t reply;
        // Limit 0 deletes all documents, so each case starts from the initial one; the result of
        // the case before would otherwise still hold _id 1. In the first pass there is nothing to
        // delete, and the command must succeed even so.
        ASSERT_TRUE (server.command ("u", R"({"delete": "docs", "deletes": [{"q": {}, "limit": 0}]})", &reply));
        bson_destroy (&reply);
        server.insertJson ("u", "docs", { initial });
        std::string cmd = std::string (R"({"update": "docs", "updates": [{"q": {"_id": 1}, "u": )") + c.update + "}]}";
        ASSERT_TRUE (server.command ("u", cmd, &reply));
        bson_iter_t it;
        ASSERT_TRUE (bson_iter_init_find (&it, &reply, "nModified"));
        // bson_iter_int32 gives 0 for a field of another type, so an expected 1 also checks that
        // the count is sent as an int32.
        EXPECT_EQ (bson_iter_int32 (&it), c.nModified);
        EXPECT_FALSE (bson_iter_init_find (&it, &reply, "writeErrors")) << toJson (&reply);
        bson_destroy (&reply);
        auto docs = server.findJson ("u", "docs", "{}");
        // Stops the test here if the document is gone, because docs[0] below needs an element.
        ASSERT_EQ (docs.size(), 1u);
        // Compared as text, so the order of fields counts too: replaced fields keep their place
        // and new ones come last.
        EXPECT_EQ (docs[0], c.expected);
    }
}

// All cases run against the same document without a reset. That works because a refused update
// must leave it untouched, which the comparison after the loop checks for all of them together.
TEST (UpdateTest, InvalidUpdatesReportWriteErrors)
{
    MongodTestServer server;
    server.insertJson ("u", "docs", { R"({"_id": 1, "s": "text", "arr": [1]})" });
    // The array operators given a string field and $in given a non-array yield 2, an unknown
    // operator 9, a changed _id 66, and a path leading through a string 28.
    struct Case
    {
        const char* update;
        int code;
    } cases[] = {
        { R"({"$push": {"s": 1}})", 2 },
        { R"({"$addToSet": {"s": 1}})", 2 },
        { R"({"$pull": {"s": 1}})", 2 },
        { R"({"$bogus": {"s": 1}})", 9 },
        { R"({"$set": {"_id": 2}})", 66 },
        { R"({"$set": {"s.x": 1}})", 28 },
        { R"({"$pull": {"arr": {"$in": 5}}})", 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.update);
        bson_t reply;
        std::string cmd = std::string (R"({"update": "docs", "updates": [{"q": {"_id": 1}, "u": )") + c.update + "}]}";
        // The return value is not looked at; the outcome is judged by the writeErrors entry in the
        // reply.
        server.command ("u", cmd, &reply);
        bson_iter_t it;
        ASSERT_TRUE (bson_iter_init_find (&it, &reply, "writeErrors")) << toJson (&reply);
        bson_t* expected = fromJson (std::string (R"({"writeErrors.0.code": )") + std::to_string (c.code) + "}");
        bson_iter_t code;
        // The search runs forward from the iterator, hence the fresh start at the head of the
        // reply. Array elements have their positions as keys, so "0" names the first error.
        ASSERT_TRUE (bson_iter_init (&code, &reply) && bson_iter_find_descendant (&code, "writeErrors.0.code", &code));
        EXPECT_EQ (bson_iter_int32 (&code), c.code) << toJson (&reply);
        bson_destroy (expected);
        bson_destroy (&reply);
    }
    EXPECT_EQ (server.findJson ("u", "docs", "{}")[0], R"({ "_id" : 1, "s" : "text", "arr" : [ 1 ] })");
}

// One upsert into an empty collection. matchesItself decides what a second run of the same command
// must do: match the document made by the first, or insert another.
struct UpsertCase
{
    const char* filter;
    const char* update;
    const char* expected; // without _id
    bool matchesItself; // the new document satisfies the filter
};

TEST (UpdateTest, UpsertsBuildTheDocumentFromTheFilter)
{
    MongodTestServer server;
    // Equality conditions pass into the new document, also from inside $and, from $eq and from a
    // dotted path, where d.e becomes a sub-document. $gt and $or pass nothing on: the first row
    // yields k but no n, so its own filter does not find the result. A replacement takes over
    // nothing from the filter, so the document {"v": 1} has no k and is not found by {"k": "r"}.
    const std::vector<UpsertCase> cases = {
        { R"({"k": "a", "n": {"$gt": 1}})", R"({"$set": {"x": 1}})", R"({ "k" : "a", "x" : 1 })", false },
        { R"({"$and": [{"k": "b"}, {"m": 2}]})", R"({"$setOnInsert": {"s": true}})", R"({ "k" : "b", "m" : 2, "s" : true })", true },
        { R"({"$or": [{"k": "c"}, {"k": "d"}]})", R"({"$set": {"x": 2}})", R"({ "x" : 2 })", false },
        { R"({"d.e": 5})", R"({"$inc": {"c": 1}})", R"({ "d" : { "e" : 5 }, "c" : 1 })", true },
        { R"({"k": {"$eq": "z"}})", R"({"$set": {"y": 2}, "$addToSet": {"l": "q"}})", R"({ "k" : "z", "y" : 2, "l" : [ "q" ] })", true },
        { R"({"k": "r"})", R"({"v": 1})", R"({ "v" : 1 })", false },
    };
    int i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.filter);
        // A collection of its own for each case, up0 to up5, so that no filter can match a
        // document left by another case.
        std::string coll = "up" + std::to_string (i++);
        std::string cmd = "{\"update\": \"" + coll + "\", \"updates\": [{\"q\": " + c.filter + ", \"u\": " + c.update + ", \"upsert\": true}]}";
        bson_t reply;
        ASSERT_TRUE (server.command ("u", cmd, &reply));
        bson_iter_t it;
        ASSERT_TRUE (bson_iter_init (&it, &reply) && bson_iter_find_descendant (&it, "upserted.0.index", &it)) << toJson (&reply);
        EXPECT_EQ (bson_iter_int32 (&it), 0);
        // An upserted document counts in n although the filter matched nothing.
        ASSERT_TRUE (bson_iter_init_find (&it, &reply, "n"));
        EXPECT_EQ (bson_iter_int32 (&it), 1);
        bson_destroy (&reply);
        // _id is left out because the filters give none and the generated value cannot be known
        // beforehand.
        auto docs = server.findJson ("u", coll, "{}", R"({"projection": {"_id": 0}})");
        ASSERT_EQ (docs.size(), 1u);
        EXPECT_EQ (docs[0], c.expected);
        // The same upsert again matches the document instead of inserting.
        ASSERT_TRUE (server.command ("u", cmd, &reply));
        // A match must leave upserted out of the reply. Where the filter does not fit the new
        // document, the second run upserts again.
        EXPECT_EQ (bson_iter_init_find (&it, &reply, "upserted"), ! c.matchesItself) << c.filter;
        bson_destroy (&reply);
    }
}

TEST (UpdateTest, OrderedAndUnorderedWritesStopOrContinue)
{
    MongodTestServer server;
    bson_t reply;
    // Created once, before the loop: the deletes between the passes remove documents, while the
    // unique index has to stay for the duplicate k to be refused.
    ASSERT_TRUE (server.command ("u", R"({"createIndexes": "w", "indexes": [{"key": {"k": 1}, "name": "k_1", "unique": true}]})", &reply));
    bson_destroy (&reply);
    for (bool ordered : { true, false })
    {
        SCOPED_TRACE (ordered);
        server.command ("u", R"({"delete": "w", "deletes": [{"q": {}, "limit": 0}]})", &reply);
        bson_destroy (&reply);
        // The second {"k": 1} repeats a unique key and the second {"_id": 7} repeats an _id.
        // Ordered, the batch stops at index 1 with one document written. Unordered, it goes on and
        // writes k 1, k 2 and _id 7, which makes three.
        std::string cmd = std::string (R"({"insert": "w", "ordered": )") + (ordered ? "true" : "false")
                          + R"(, "documents": [{"k": 1}, {"k": 1}, {"k": 2}, {"_id": 7}, {"_id": 7}]})";
        server.command ("u", cmd, &reply);
        bson_iter_t it;
        ASSERT_TRUE (bson_iter_init_find (&it, &reply, "n"));
        EXPECT_EQ (bson_iter_int32 (&it), ordered ? 1 : 3);
        ASSERT_TRUE (bson_iter_init (&it, &reply) && bson_iter_find_descendant (&it, "writeErrors.0.index", &it));
        // The first error is the same in both modes; they differ in what happens after it.
        EXPECT_EQ (bson_iter_int32 (&it), 1);
        ASSERT_TRUE (bson_iter_init (&it, &reply) && bson_iter_find_descendant (&it, "writeErrors.0.code", &it));
        EXPECT_EQ (bson_iter_int32 (&it), 11000);
        ASSERT_TRUE (bson_iter_init (&it, &reply) && bson_iter_find_descendant (&it, "writeErrors.0.errmsg", &it));
        // rfind with position 0 can match at the start of the string only, so this tests for the
        // prefix.
        EXPECT_EQ (std::string (bson_iter_utf8 (&it, nullptr)).rfind ("E11000", 0), 0u);
        bson_destroy (&reply);
    }
    // Deletes with limit 1 and 0.
    server.insertJson ("u", "d", { R"({"t": 1})", R"({"t": 1})", R"({"t": 1})" });
    // Removes one of the three equal documents, which leaves exactly two for the delete with limit
    // 0 below. The two commands depend on this order.
    ASSERT_TRUE (server.command ("u", R"({"delete": "d", "deletes": [{"q": {"t": 1}, "limit": 1}]})", &reply));
    bson_iter_t it;
    ASSERT_TRUE (bson_iter_init_find (&it, &reply, "n"));
    EXPECT_EQ (bson_iter_int32 (&it), 1);
    bson_destroy (&reply);
    ASSERT_TRUE (server.command ("u", R"({"delete": "d", "deletes": [{"q": {"t": 1}, "limit": 0}]})", &reply));
    ASSERT_TRUE (bson_iter_init_find (&it, &reply, "n"));
    EXPECT_EQ (bson_iter_int32 (&it), 2);
    bson_destroy (&reply);
}

// An insert batch works out the index entries of all its documents before
// writing them one by one: what it writes is indexed exactly as documents
// inserted one at a time (terms new to the text index shared by several
// documents of the batch, keys of a plain index, unique keys of earlier
// documents of the same batch), and what it refuses is not indexed at all,
// whether the batch stops at the refused document or goes on.
TEST (UpdateTest, ABatchInsertIndexesWhatItWritesOnly)
{
    for (bool ordered : { true, false })
    {
        SCOPED_TRACE (ordered);
        // A new server for each pass, so neither documents nor index entries of the ordered pass
        // can show up in the unordered one.
        MongodTestServer server;
        bson_t reply;
        ASSERT_TRUE (server.command ("u", R"({"createIndexes": "b", "indexes": [{"key": {"t": "text"}, "name": "t_text"},
                                              {"key": {"k": 1}, "name": "k_1"}, {"key": {"u": 1}, "name": "u_1", "unique": true}]})",
                                     &reply));
        bson_destroy (&reply);
        // Document 3, at index 2, repeats the u of document 1, and the 7 at index 4 is no
        // document; both are refused. Ordered, documents 1 and 2 are written. Unordered, documents
        // 1, 2, 4 and 6 are, so n is 4.
        std::string cmd = std::string (R"({"insert": "b", "ordered": )") + (ordered ? "true" : "false") + R"(, "documents": [
            {"_id": 1, "t": "quokka wombat", "k": 3, "u": 1},
            {"_id": 2, "t": "quokka", "k": 1, "u": 2},
            {"_id": 3, "t": "quokka numbat", "k": 2, "u": 1},
            {"_id": 4, "t": "numbat", "k": 0, "u": 4},
            7,
            {"_id": 6, "t": "quokka", "k": -1, "u": 6}]})";
        ASSERT_TRUE (server.command ("u", cmd, &reply));
        bson_iter_t it;
        ASSERT_TRUE (bson_iter_init_find (&it, &reply, "n"));
        EXPECT_EQ (bson_iter_int32 (&it), ordered ? 2 : 4) << toJson (&reply);
        ASSERT_TRUE (bson_iter_init (&it, &reply) && bson_iter_find_descendant (&it, "writeErrors.0.index", &it));
        EXPECT_EQ (bson_iter_int32 (&it), 2);
        if (! ordered)
        {
            // An unordered batch reports the second refusal as well, at its own position in the
            // batch and not counted from the first error.
            ASSERT_TRUE (bson_iter_init (&it, &reply) && bson_iter_find_descendant (&it, "writeErrors.1.index", &it)) << toJson (&reply);
            EXPECT_EQ (bson_iter_int32 (&it), 4);
        }
        bson_destroy (&reply);
        using Ids = std::vector<std::string>;
        const Ids one = { R"({ "_id" : 1 })" };
        // Document 3 contains quokka too, but it was refused and must not be found.
        const Ids quokkas = ordered ? Ids { R"({ "_id" : 1 })", R"({ "_id" : 2 })" } : Ids { R"({ "_id" : 1 })", R"({ "_id" : 2 })", R"({ "_id" : 6 })" };
        // The refused document 3 is the first in the batch to bring the term numbat. Document 4
        // shares the term and must still be found when the batch goes on; an ordered batch never
        // reaches it.
        const Ids numbats = ordered ? Ids() : Ids { R"({ "_id" : 4 })" };
        // Ascending k gives -1, 0, 1, 3, which are documents 6, 4, 2, 1. The 2 missing in between
        // is the k of the refused document 3.
        const Ids byK =
            ordered ? Ids { R"({ "_id" : 2 })", R"({ "_id" : 1 })" } : Ids { R"({ "_id" : 6 })", R"({ "_id" : 4 })", R"({ "_id" : 2 })", R"({ "_id" : 1 })" };
        // Sorted by _id to fix the order for the comparison; the numbat and u queries below expect
        // at most one document and need no sort.
        EXPECT_EQ (server.findJson ("u", "b", R"({"$text": {"$search": "quokka"}})", R"({"projection": {"_id": 1}, "sort": {"_id": 1}})"), quokkas);
        EXPECT_EQ (server.findJson ("u", "b", R"({"$text": {"$search": "numbat"}})", R"({"projection": {"_id": 1}})"), numbats);
        EXPECT_EQ (server.findJson ("u", "b", "{}", R"({"projection": {"_id": 1}, "sort": {"k": 1}})"), byK);
        EXPECT_EQ (server.findJson ("u", "b", R"({"u": 1})", R"({"projection": {"_id": 1}})"), one);
    }
}

// After every kind of update, each index finds the document by what it now
// holds and no longer by what it held: fields set in place, appended,
// removed, moved by a replacement, inside a sub-document, in a compound
// key, in the text index.
TEST (UpdateTest, EveryIndexFollowsTheUpdatedDocument)
{
    MongodTestServer server;
    bson_t reply;
    // Nothing in the document has a z at first, so that index sees the field appear and go away
    // again during the steps.
    ASSERT_TRUE (server.command ("u", R"({"createIndexes": "x", "indexes": [{"key": {"a": 1}, "name": "a_1"}, {"key": {"s.t": 1}, "name": "st_1"},
                                          {"key": {"b": 1, "c": 1}, "name": "bc_1", "unique": true}, {"key": {"txt": "text"}, "name": "txt_text"},
                                          {"key": {"z": 1}, "name": "z_1"}]})",
                                 &reply));
    bson_destroy (&reply);
    server.insertJson ("u", "x", { R"({"_id": 1, "a": 1, "s": {"t": 1}, "b": 1, "c": 1, "txt": "quokka"})" });
    struct Step
    {
        const char* update;
        // Each filter in finds must give the one document after the step, and each in misses must
        // give none.
        std::vector<const char*> finds, misses; // filters
    };
    // The steps build on each other and cannot be reordered: c goes from 1 to 2 to 3, and each new
    // value turns the old one into a miss. A filter for null matches a document without the field,
    // so it is a hit after $unset and a miss while the field is set. Some finds name values the
    // step left alone, such as b and c after a is set, to check that their entries survive.
    const std::vector<Step> steps = {
        { R"({"$set": {"a": 2}})", { R"({"a": 2})", R"({"b": 1, "c": 1})" }, { R"({"a": 1})" } },
        { R"({"$set": {"s": {"t": 2}}})", { R"({"s.t": 2})" }, { R"({"s.t": 1})" } },
        { R"({"$set": {"z": 5, "c": 2}})", { R"({"z": 5})", R"({"b": 1, "c": 2})" }, { R"({"b": 1, "c": 1})", R"({"z": null})" } },
        { R"({"$unset": {"a": ""}})", { R"({"a": null})", R"({"z": 5})" }, { R"({"a": 2})" } },
        { R"({"$unset": {"z": ""}})", { R"({"z": null})" }, { R"({"z": 5})" } },
        { R"({"$set": {"txt": "wombat"}})", { R"({"$text": {"$search": "wombat"}})" }, { R"({"$text": {"$search": "quokka"}})" } },
        { R"({"txt": "numbat", "c": 3, "a": 7, "b": 1, "s": {"t": 3}})",
          { R"({"a": 7})", R"({"b": 1, "c": 3})", R"({"s.t": 3})", R"({"$text": {"$search": "numbat"}})" },
          { R"({"a": null})", R"({"b": 1, "c": 2})", R"({"s.t": 2})", R"({"$text": {"$search": "wombat"}})" } },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.update);
        const std::string cmd = std::string (R"({"update": "x", "updates": [{"q": {"_id": 1}, "u": )") + step.update + "}]}";
        ASSERT_TRUE (server.command ("u", cmd, &reply));
        bson_iter_t it;
        ASSERT_TRUE (bson_iter_init_find (&it, &reply, "nModified"));
        // Every step must really change the document, or the lookups below would test nothing new.
        EXPECT_EQ (bson_iter_int32 (&it), 1) << toJson (&reply);
        bson_destroy (&reply);
        for (const char* f : step.finds)
            EXPECT_EQ (server.findJson ("u", "x", f, R"({"projection": {"_id": 1}})").size(), 1u) << f;
        for (const char* f : step.misses)
            EXPECT_TRUE (server.findJson ("u", "x", f, R"({"projection": {"_id": 1}})").empty()) << f;
    }
}

// A long update command (its statements read ahead of the writes) reports
// each statement's error at that statement, the writes between them as
// when the statements are taken one by one, and an ordered one stops at its
// first error; later statements see the writes of earlier ones.
TEST (UpdateTest, ALongCommandReportsEachErrorAtItsStatement)
{
    const int statements = 300;
    // A number in place of a statement, a missing u, an array as u, multi with a replacement, and
    // an unknown operator. The map keeps the indexes in rising order, which the code below relies
    // on for the first error and for the expected list.
    const std::map<int, const char*> bad = {
        { 5, "7" },
        { 70, R"({"q": {"_id": 70}})" },
        { 130, R"({"q": {"_id": 130}, "u": []})" },
        { 150, R"({"q": {"_id": 150}, "u": {"x": 1}, "multi": true})" },
        { 299, R"({"q": {"_id": 299}, "u": {"$bad": {"x": 1}}})" },
    };
    for (bool ordered : { true, false })
    {
        SCOPED_TRACE (ordered);
        MongodTestServer server;
        std::vector<std::string> docs;
        // v starts at -1, a value no statement looks for, so an odd statement can find its
        // document only through the write of the even one before it.
        for (int i = 0; i < statements; ++i)
            docs.push_back ("{\"_id\": " + std::to_string (i) + ", \"v\": -1}");
        server.insertJson ("u", "l", docs);
        // An even statement sets v of its document; the odd one after it
        // finds that document by the value and sets w.
        std::string cmd = std::string (R"({"update": "l", "ordered": )") + (ordered ? "true" : "false") + R"(, "updates": [)";
        // For example, statement 2 sets v to 2 in document 2, and statement 3 then looks for v 2
        // and sets w to 3 in that same document.
        for (int i = 0; i < statements; ++i)
        {
            if (i)
                cmd += ", ";
            const auto b = bad.find (i);
            if (b != bad.end())
                cmd += b->second;
            else if (i % 2 == 0)
                cmd += "{\"q\": {\"_id\": " + std::to_string (i) + "}, \"u\": {\"$set\": {\"v\": " + std::to_string (i) + "}}}";
            else
                cmd += "{\"q\": {\"v\": " + std::to_string (i - 1) + "}, \"u\": {\"$set\": {\"w\": " + std::to_string (i) + "}}}";
        }
        cmd += "]}";
        bson_t reply;
        ASSERT_TRUE (server.command ("u", cmd, &reply));
        // An ordered command ends at the lowest bad index, 5, so statements 0 to 4 take effect; an
        // unordered one goes through all 300.
        const int ran = ordered ? bad.begin()->first : statements;
        int matched = 0;
        // A bad statement matches nothing, and neither does the odd one after a bad even one,
        // because v was not set there: 71, 131 and 151 miss after 70, 130 and 150. Unordered, that
        // leaves 300 - 5 - 3 = 292 matches; ordered, 5.
        for (int i = 0; i < ran; ++i)
            if (bad.count (i) == 0 && (i % 2 == 0 || bad.count (i - 1) == 0))
                ++matched;
        bson_iter_t it;
        ASSERT_TRUE (bson_iter_init_find (&it, &reply, "n"));
        EXPECT_EQ (bson_iter_int32 (&it), matched) << toJson (&reply);
        ASSERT_TRUE (bson_iter_init_find (&it, &reply, "nModified"));
        // Equal to the matches, since each match changes something: v leaves -1, or w is added.
        EXPECT_EQ (bson_iter_int32 (&it), matched);
        std::vector<int> errorAt;
        bson_iter_t errorsIt, one;
        if (bson_iter_init_find (&errorsIt, &reply, "writeErrors") && bson_iter_recurse (&errorsIt, &one))
            while (bson_iter_next (&one))
            {
                bson_iter_t field;
                if (bson_iter_recurse (&one, &field) && bson_iter_find (&field, "index"))
                    errorAt.push_back (bson_iter_int32 (&field));
            }
        std::vector<int> expected;
        // Ordered, just the first index is kept, giving 5 alone; unordered, the list is 5, 70,
        // 130, 150, 299. The comparison below also requires the reply to list errors in statement
        // order.
        for (const auto& b : bad)
            if (! ordered || expected.empty())
                expected.push_back (b.first);
        EXPECT_EQ (errorAt, expected);
        bson_destroy (&reply);
        // The odd statements found what the even ones before them wrote.
        EXPECT_EQ (server.findJson ("u", "l", R"({"_id": 2})", R"({"projection": {"w": 1}})"), std::vector<std::string> { R"({ "_id" : 2, "w" : 3 })" });
    }
}

} // namespace
