// Aggregation: the migration and collection-copy pipelines the application
// runs, the driver's document count, and a table of stages and expressions.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

namespace
{

// Runs a pipeline; returns the output documents as relaxed JSON, or throws
// with the server's error code in the message.
std::vector<std::string> aggregate (MongodTestServer& s, const std::string& db, const std::string& coll, const std::string& pipeline,
                                    uint32_t* errorCode = nullptr)
{
    mongoc_collection_t* c = s.collection (db, coll);
    bson_t* p = fromJson (pipeline);
    // This call returns a cursor even when the pipeline is bad; the server's error only shows up
    // once the cursor is read.
    mongoc_cursor_t* cur = mongoc_collection_aggregate (c, MONGOC_QUERY_NONE, p, nullptr, nullptr);
    std::vector<std::string> out;
    const bson_t* doc;
    // The document belongs to the cursor and is valid only until the next step, so it is turned
    // into text at once.
    while (mongoc_cursor_next (cur, &doc))
        out.push_back (toJson (doc));
    bson_error_t err;
    // The loop ends the same way for an exhausted cursor and for a failed one, so the error has to
    // be asked for, and before the cursor is destroyed.
    bool failed = mongoc_cursor_error (cur, &err);
    mongoc_cursor_destroy (cur);
    bson_destroy (p);
    mongoc_collection_destroy (c);
    // A caller that passes errorCode gets the code, or 0 on success, together with the documents
    // read so far; without it a failure throws. Both happen after the handles are released, so the
    // throw leaks nothing.
    if (errorCode)
        *errorCode = failed ? err.code : 0;
    else if (failed)
        throw std::runtime_error (err.message);
    return out;
}

// Builds the expression text for one field: "notes" becomes {"$trim": {"input": {"$ifNull":
// ["$notes", ""]}}}. The empty default matters because a missing or null field would otherwise
// make the whole $concat around it null. A number is not replaced, so $trim fails on it.
std::string trimmed (const char* field) { return std::string (R"({"$trim": {"input": {"$ifNull": ["$)") + field + R"(", ""]}}})"; }

// Documents without a version or with one below 13 are rebuilt, so 1, 2, 3 and 5 change and 4
// keeps its text. The new text joins five trimmed fields with single spaces, then keeps only runs
// of printable ASCII.
TEST (AggregationTest, SearchableRebuildMergesBackIntoTheCollection)
{
    MongodTestServer s;
    s.insertJson ("m", "sounds",
                  {
                      R"({"_id": 1, "searchable": " Door ", "keywords": "wood"})",
                      R"({"_id": 2})",
                      R"({"_id": 3, "keywords": "café\ttab"})",
                      R"({"_id": 4, "version": 13, "searchable": "keep"})",
                      R"({"_id": 5, "version": 12, "searchable": "old", "microphone": "MKH"})",
                  });
    std::string concat = "[" + trimmed ("searchable") + ", \" \", " + trimmed ("subcategory") + ", \" \", " + trimmed ("keywords") + ", \" \", "
                         + trimmed ("userComments") + ", \" \", " + trimmed ("microphone") + "]";
    // $regexFindAll returns the runs matching [ -~]+ as an array of matches and $reduce glues them
    // back together, which drops all characters outside that range. $merge then writes each result
    // over the document with the same _id.
    std::string pipeline = R"([{"$match": {"$or": [{"version": {"$exists": false}}, {"version": {"$lt": 13}}]}},
        {"$addFields": {"version": 13, "searchable": {"$regexFindAll": {"input": {"$concat": )"
                           + concat +
                           R"(}, "regex": {"$regularExpression": {"pattern": "[ -~]+", "options": ""}}}}}},
        {"$addFields": {"searchable": {"$reduce": {"input": "$searchable", "initialValue": "", "in": {"$concat": ["$$value", "$$this.match"]}}}}},
        {"$merge": {"into": "sounds"}}])";
    // A pipeline ending in $merge returns no documents; the effect is only visible in the
    // collection.
    EXPECT_TRUE (aggregate (s, "m", "sounds", pipeline).empty());
    auto docs = s.findJson ("m", "sounds", "{}");
    ASSERT_EQ (docs.size(), 5u);
    // The outer blanks of " Door " are trimmed, while the four separators remain even around empty
    // fields: two between the words and two at the end.
    EXPECT_EQ (docs[0], R"({ "_id" : 1, "searchable" : "Door  wood  ", "keywords" : "wood", "version" : 13 })");
    // With all five fields missing, only the four separators are left.
    EXPECT_EQ (docs[1], R"({ "_id" : 2, "version" : 13, "searchable" : "    " })");
    // The é and the tab each break a run: "  caf" and "tab  " are joined to "  caftab  ".
    EXPECT_EQ (docs[2], R"({ "_id" : 3, "keywords" : "café\ttab", "version" : 13, "searchable" : "  caftab  " })");
    EXPECT_EQ (docs[3], R"({ "_id" : 4, "version" : 13, "searchable" : "keep" })");
    EXPECT_EQ (docs[4], R"({ "_id" : 5, "version" : 13, "searchable" : "old    MKH", "microphone" : "MKH" })");
    // A non-text field makes $trim fail, and the failure is reported.
    s.insertJson ("m", "sounds", { R"({"_id": 6, "keywords": 5})" });
    uint32_t code = 0;
    // The earlier documents are at version 13 by now, so only the new one, which has no version,
    // passes $match and reaches $trim with its number.
    aggregate (s, "m", "sounds", pipeline, &code);
    EXPECT_EQ (code, 50699u);
}

// The text is built in two passes: first the words and numbers of the file name, then those
// together with ten more fields. Document 2 is left alone, since a searchable of null still counts
// as existing.
TEST (AggregationTest, SearchableFromFileNames)
{
    MongodTestServer s;
    s.insertJson ("m", "sounds",
                  {
                      R"({"_id": 1, "filename": "Door_Slam-03b.wav", "artist": " Foley ", "category": "DOORS"})",
                      R"({"_id": 2, "searchable": null, "filename": "x.wav"})",
                      R"({"_id": 3, "filename": "__"})",
                  });
    // Eleven trimmed fields with ten separators; the first is the searchable that the earlier
    // stages of the same pipeline have just computed.
    std::string l = "[" + trimmed ("searchable");
    for (const char* f : { "filename", "artist", "description", "library", "category", "notes", "subcategory", "keywords", "userComments", "microphone" })
        l += ", \" \", " + trimmed (f);
    l += "]";
    // Puts a space after each match, including the last one. It is used after both $regexFindAll
    // stages.
    std::string joinEach =
        R"({"$addFields": {"searchable": {"$reduce": {"input": "$searchable", "initialValue": "", "in": {"$concat": ["$$value", "$$this.match", " "]}}}}})";
    std::string pipeline = R"([{"$match": {"searchable": {"$exists": false}}},
        {"$addFields": {"searchable": {"$regexFindAll": {"input": "$filename", "regex": "([a-zA-Z]+)+|([0-9]+)+"}}}},
        )" + joinEach + R"(,
        {"$addFields": {"searchable": {"$regexFindAll": {"input": {"$concat": )"
                           + l + R"(}, "regex": "[ -~]+"}}}},
        )" + joinEach + R"(,
        {"$merge": {"into": "sounds"}}])";
    EXPECT_TRUE (aggregate (s, "m", "sounds", pipeline).empty());
    auto docs = s.findJson ("m", "sounds", "{}", R"({"projection": {"searchable": 1}})");
    ASSERT_EQ (docs.size(), 3u);
    // The name splits into Door, Slam, 03, b and wav. The trailing space of that pass is trimmed
    // before the full name follows. Three spaces before DOORS come from the empty description and
    // library; the six at the end are five separators and the one added by the final join.
    EXPECT_EQ (docs[0], R"({ "_id" : 1, "searchable" : "Door Slam 03 b wav Door_Slam-03b.wav Foley   DOORS      " })");
    EXPECT_EQ (docs[1], R"({ "_id" : 2, "searchable" : null })");
    // "__" has no letters or digits, so the first pass yields an empty string. One separator
    // precedes the name; nine separators and the final join's space follow it.
    EXPECT_EQ (docs[2], R"({ "_id" : 3, "searchable" : " __          " })");
}

TEST (AggregationTest, QueueCopyThroughOutAndRename)
{
    MongodTestServer s;
    s.insertJson ("m", "dbOpsQueue", { R"({"_id": 1, "op": "a"})", R"({"_id": 2, "op": "b"})" });
    // $out creates the copy and, like $merge, returns no documents.
    EXPECT_TRUE (aggregate (s, "m", "dbOpsQueue", R"([{"$match": {}}, {"$out": "dbOpsQueue_copy"}])").empty());
    bson_t reply;
    ASSERT_TRUE (s.command ("m", R"({"drop": "dbOpsQueue"})", &reply));
    bson_destroy (&reply);
    // With dropTarget false the rename succeeds only because the old queue was dropped just
    // before.
    ASSERT_TRUE (s.command ("admin", R"({"renameCollection": "m.dbOpsQueue_copy", "to": "m.dbOpsQueue", "dropTarget": false})", &reply));
    bson_destroy (&reply);
    EXPECT_EQ (s.findJson ("m", "dbOpsQueue", "{}"), (std::vector<std::string> { R"({ "_id" : 1, "op" : "a" })", R"({ "_id" : 2, "op" : "b" })" }));
    // $out replaces the target's contents.
    s.insertJson ("m", "other", { R"({"_id": 9})" });
    // The target now holds documents 1 and 2; afterwards only 9 may be left, as $out replaces and
    // does not merge.
    aggregate (s, "m", "other", R"([{"$out": "dbOpsQueue"}])");
    EXPECT_EQ (s.findJson ("m", "dbOpsQueue", "{}"), std::vector<std::string> { R"({ "_id" : 9 })" });
}

TEST (AggregationTest, CollectionCopyMergesOnTheUniqueIdentity)
{
    MongodTestServer s;
    s.insertJson ("m", "sounds",
                  {
                      R"({"veskUUID": "a", "userId": "u1", "userLib": ["L1"], "collectionsToSync": [], "name": "x"})",
                      R"({"veskUUID": "b", "userId": "u1", "userLib": ["L1", "L2"], "name": "y"})",
                      R"({"veskUUID": "b", "userId": "system", "userLib": ["Z"], "collectionsToSync": ["Z"], "name": "y"})",
                  });
    // Copies the entries of library L1 to user "system" under the new library N. _id is removed so
    // that an inserted copy gets its own and does not collide with its source. The match is made
    // on veskUUID and userId: "b" already exists for "system", so N is appended to its lists,
    // while "a" is inserted.
    std::string pipeline = R"([{"$match": {"userLib": "L1"}},
        {"$project": {"_id": 0, "userLib": 0, "collectionsToSync": 0, "userId": 0}},
        {"$addFields": {"userLib": ["N"], "collectionsToSync": ["N"], "userId": "system"}},
        {"$merge": {"into": "sounds", "on": ["veskUUID", "userId"],
                    "whenMatched": [{"$addFields": {"userLib": {"$concatArrays": ["$userLib", ["N"]]},
                                                    "collectionsToSync": {"$concatArrays": ["$collectionsToSync", ["N"]]}}}],
                    "whenNotMatched": "insert"}}])";
    uint32_t code = 0;
    // $merge needs a unique index on exactly the "on" fields to find at most one target for each
    // document; without it the pipeline is refused.
    aggregate (s, "m", "sounds", pipeline, &code);
    EXPECT_EQ (code, 51183u); // no unique index on the join fields yet
    bson_t reply;
    ASSERT_TRUE (
        s.command ("m", R"({"createIndexes": "sounds", "indexes": [{"key": {"veskUUID": -1, "userId": -1}, "name": "veskUUID_-1_userId_-1", "unique": true}]})",
                   &reply));
    bson_destroy (&reply);
    // The same pipeline now runs through. A single N in the lists below also shows that the
    // refused attempt wrote nothing.
    EXPECT_TRUE (aggregate (s, "m", "sounds", pipeline).empty());
    auto docs = s.findJson ("m", "sounds", R"({"userId": "system"})", R"({"projection": {"_id": 0}})");
    ASSERT_EQ (docs.size(), 2u);
    EXPECT_EQ (docs[0], R"({ "veskUUID" : "b", "userId" : "system", "userLib" : [ "Z", "N" ], "collectionsToSync" : [ "Z", "N" ], "name" : "y" })");
    // The four fields were excluded first and three added again afterwards, so these come after
    // name instead of in their old places.
    EXPECT_EQ (docs[1], R"({ "veskUUID" : "a", "name" : "x", "userLib" : [ "N" ], "collectionsToSync" : [ "N" ], "userId" : "system" })");
}

TEST (AggregationTest, DriverDocumentCount)
{
    MongodTestServer s;
    std::vector<std::string> docs;
    for (int i = 0; i < 25; ++i)
        docs.push_back ("{\"i\": " + std::to_string (i) + "}");
    s.insertJson ("m", "c", docs);
    mongoc_collection_t* c = s.collection ("m", "c");
    bson_error_t err;
    bson_t* filter = fromJson (R"({"i": {"$gte": 5}})");
    // i runs from 0 to 24, so 5 to 24 match, which makes 20.
    EXPECT_EQ (mongoc_collection_count_documents (c, filter, nullptr, nullptr, nullptr, &err), 20);
    bson_t* opts = fromJson (R"({"skip": 3, "limit": 10})");
    // Skipping 3 of the 20 matches leaves 17, which the limit cuts to 10.
    EXPECT_EQ (mongoc_collection_count_documents (c, filter, opts, nullptr, nullptr, &err), 10);
    bson_t* none = fromJson (R"({"i": 100})");
    // A failure would give -1, so 0 shows that a count without matches is an ordinary result.
    EXPECT_EQ (mongoc_collection_count_documents (c, none, nullptr, nullptr, nullptr, &err), 0);
    // Takes no filter and covers the whole collection.
    EXPECT_EQ (mongoc_collection_estimated_document_count (c, nullptr, nullptr, nullptr, &err), 25);
    bson_destroy (filter);
    bson_destroy (opts);
    bson_destroy (none);
    mongoc_collection_destroy (c);
}

TEST (AggregationTest, StagesAndExpressions)
{
    MongodTestServer s;
    // The documents differ on purpose: only the first has arr, and the last has a null s. n is a
    // number in all of them, so it serves as the wrong type in the error cases.
    s.insertJson ("m", "c",
                  {
                      R"({"_id": 1, "cat": "A", "n": 2, "s": "  Mixed Case ", "arr": [1, 2]})",
                      R"({"_id": 2, "cat": "B", "n": 3, "s": "x"})",
                      R"({"_id": 3, "cat": "A", "n": 5, "s": null})",
                  });
    // A row with code 0 lists the exact output, in order; any other row lists only the error. The
    // $group by cat is followed by a $sort because groups come out in no fixed order: A sums 2 and
    // 5 to 7, B has 3. In "a1b22" the second match starts at idx 2. A null input gives null from
    // $trim but an empty array from $regexFindAll.
    struct Case
    {
        const char* pipeline;
        std::vector<std::string> expected;
        uint32_t code;
    } cases[] = {
        { R"([{"$match": {"cat": "A"}}, {"$project": {"n": 1}}])", { R"({ "_id" : 1, "n" : 2 })", R"({ "_id" : 3, "n" : 5 })" }, 0 },
        { R"([{"$project": {"_id": 0, "s": 0, "arr": 0}}, {"$limit": 1}])", { R"({ "cat" : "A", "n" : 2 })" }, 0 },
        { R"([{"$group": {"_id": "$cat", "total": {"$sum": "$n"}}}, {"$sort": {"_id": -1}}])",
          { R"({ "_id" : "B", "total" : 3 })", R"({ "_id" : "A", "total" : 7 })" },
          0 },
        { R"([{"$group": {"_id": null, "c": {"$sum": 1}}}])", { R"({ "_id" : null, "c" : 3 })" }, 0 },
        { R"([{"$sort": {"n": -1}}, {"$skip": 1}, {"$count": "left"}])", { R"({ "left" : 2 })" }, 0 },
        { R"([{"$match": {"_id": 1}}, {"$set": {"low": {"$toLower": "$s"}, "t": {"$trim": {"input": "$s"}}, "sz": {"$size": "$arr"},
              "c": {"$cond": [{"$eq": ["$n", 2]}, "two", "other"]}, "miss": {"$ifNull": ["$nothing", "dflt"]},
              "cc": {"$concat": ["a", "$cat"]}, "nul": {"$concat": ["a", "$nothing"]}}}, {"$project": {"_id": 0, "low": 1, "t": 1, "sz": 1, "c": 1, "miss": 1, "cc": 1, "nul": 1}}])",
          { R"({ "low" : "  mixed case ", "t" : "Mixed Case", "sz" : 2, "c" : "two", "miss" : "dflt", "cc" : "aA", "nul" : null })" },
          0 },
        { R"x([{"$match": {"_id": 1}}, {"$project": {"_id": 0, "r": {"$regexFindAll": {"input": "a1b22", "regex": "([a-z])([0-9]+)"}}}}])x",
          { R"({ "r" : [ { "match" : "a1", "idx" : 0, "captures" : [ "a", "1" ] }, { "match" : "b22", "idx" : 2, "captures" : [ "b", "22" ] } ] })" },
          0 },
        { R"([{"$match": {"_id": 3}}, {"$project": {"_id": 0, "t": {"$trim": {"input": "$s"}}, "r": {"$regexFindAll": {"input": "$s", "regex": "x"}}}}])",
          { R"({ "t" : null, "r" : [  ] })" },
          0 },
        { R"([{"$project": {"x": {"$concat": ["a", "$n"]}}}])", {}, 16702 },
        { R"([{"$project": {"x": {"$trim": {"input": "$n"}}}}])", {}, 50699 },
        { R"([{"$project": {"x": {"$size": "$n"}}}])", {}, 17124 },
        { R"([{"$project": {"x": {"$concatArrays": ["$arr", "$n"]}}}])", {}, 28664 },
        { R"([{"$project": {"x": {"$reduce": {"input": "$n", "initialValue": "", "in": "$$value"}}}}])", {}, 40080 },
        { R"([{"$project": {"x": {"$regexFindAll": {"input": "$n", "regex": "x"}}}}])", {}, 51104 },
        { R"([{"$bogus": {}}])", {}, 40324 },
        { R"([{"$project": {"x": {"$bogus": 1}}}])", {}, 168 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pipeline);
        uint32_t code = 0;
        auto out = aggregate (s, "m", "c", c.pipeline, &code);
        EXPECT_EQ (code, c.code);
        // After an expected error there is no complete output to compare.
        if (! c.code)
        {
            EXPECT_EQ (out, c.expected);
        }
    }
}

TEST (AggregationTest, MergeModes)
{
    MongodTestServer s;
    // Each target below holds only _id 1, so document 1 exercises whenMatched and document 2
    // whenNotMatched.
    s.insertJson ("m", "src", { R"({"_id": 1, "v": "new1", "w": 1})", R"({"_id": 2, "v": "new2"})" });
    // The two modes are pasted into the pipeline as JSON, so a plain mode carries its own quotes
    // and an update pipeline is written as an array. "merge" keeps the target's keep field and
    // adds w, "replace" loses keep, and $$new in the array form stands for the incoming document.
    struct Case
    {
        const char* whenMatched;
        const char* whenNotMatched;
        std::vector<std::string> expected;
        uint32_t code;
    } cases[] = {
        { "\"merge\"", "\"insert\"", { R"({ "_id" : 1, "v" : "new1", "keep" : true, "w" : 1 })", R"({ "_id" : 2, "v" : "new2" })" }, 0 },
        { "\"replace\"", "\"discard\"", { R"({ "_id" : 1, "v" : "new1", "w" : 1 })" }, 0 },
        { "\"keepExisting\"", "\"insert\"", { R"({ "_id" : 1, "v" : "old", "keep" : true })", R"({ "_id" : 2, "v" : "new2" })" }, 0 },
        { "[{\"$set\": {\"v\": \"$$new.v\", \"x\": 1}}]", "\"discard\"", { R"({ "_id" : 1, "v" : "new1", "keep" : true, "x" : 1 })" }, 0 },
        { "\"fail\"", "\"insert\"", {}, 11000 },
        { "\"merge\"", "\"fail\"", {}, 13113 },
    };
    int i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.whenMatched);
        // Every case gets a fresh collection, t0, t1 and so on, because the previous one has
        // changed its target.
        std::string target = "t" + std::to_string (i++);
        s.insertJson ("m", target, { R"({"_id": 1, "v": "old", "keep": true})" });
        uint32_t code = 0;
        aggregate (s, "m", "src",
                   std::string (R"([{"$merge": {"into": ")") + target + R"(", "whenMatched": )" + c.whenMatched + R"(, "whenNotMatched": )" + c.whenNotMatched
                       + "}}]",
                   &code);
        EXPECT_EQ (code, c.code);
        // For the two "fail" rows only the code is checked, not what the target holds afterwards.
        if (! c.code)
        {
            EXPECT_EQ (s.findJson ("m", target, "{}"), c.expected);
        }
    }
}

} // namespace
