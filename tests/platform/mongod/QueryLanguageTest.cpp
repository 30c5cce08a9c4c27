// Filters and sorts over one shared set of awkward values, checked through
// libmongoc against the ids each case must find.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The ids run from 1 to 20 without gaps in insertion order; allBut and the expected lists rely on
// both. Ids 7 to 9 surround 2^53, where a double can no longer hold the next integer, so comparing
// 9007199254740993 as a double would wrongly equal 9007199254740992. Id 11 stores null, while id
// 12 has no v at all.
const std::vector<std::string> kValueDocs = {
    R"({"_id": 1, "v": {"$numberInt": "1"}})",
    R"({"_id": 2, "v": {"$numberLong": "1"}})",
    R"({"_id": 3, "v": {"$numberDouble": "1.0"}})",
    R"({"_id": 4, "v": {"$numberDouble": "-0.0"}})",
    R"({"_id": 5, "v": {"$numberInt": "0"}})",
    R"({"_id": 6, "v": {"$numberDouble": "NaN"}})",
    R"({"_id": 7, "v": {"$numberLong": "9007199254740992"}})",
    R"({"_id": 8, "v": {"$numberLong": "9007199254740993"}})",
    R"({"_id": 9, "v": {"$numberDouble": "9007199254740992.0"}})",
    R"({"_id": 10, "v": ""})",
    R"({"_id": 11, "v": null})",
    R"({"_id": 12})",
    R"({"_id": 13, "v": []})",
    R"({"_id": 14, "v": [null]})",
    R"({"_id": 15, "v": [1, "a", [2]]})",
    R"({"_id": 16, "v": {"x": 1}})",
    R"({"_id": 17, "v": "a"})",
    R"({"_id": 18, "v": "0"})",
    R"({"_id": 19, "v": [[]]})",
    R"({"_id": 20, "v": true})",
};

// Gives the complement within 1 to 20 in ascending order, so allBut ({ 12 }) is 1 to 11 and 13 to
// 20. The bound is fixed and has to follow the number of documents in kValueDocs.
std::vector<int> allBut (std::vector<int> excluded)
{
    std::vector<int> out;
    for (int i = 1; i <= 20; ++i)
        if (std::find (excluded.begin(), excluded.end(), i) == excluded.end())
            out.push_back (i);
    return out;
}

// Keeps the order of the documents, which the sort tests compare. A document without _id adds
// nothing, so the list comes out shorter than expected.
std::vector<int> ids (const std::vector<std::string>& docs)
{
    std::vector<int> out;
    for (const auto& d : docs)
    {
        bson_t* b = fromJson (d);
        bson_iter_t it;
        if (bson_iter_init_find (&it, b, "_id"))
            out.push_back ((int) bson_iter_as_int64 (&it));
        bson_destroy (b);
    }
    return out;
}

// The expected ids are compared as an ordered list. The filters run without a sort, so they are
// written in insertion order, which is also ascending.
struct FilterCase
{
    const char* filter;
    std::vector<int> expected;
};

// GoogleTest builds a new fixture for each TEST_F, so each test gets its own server, filled again
// in SetUp, and collections added by one test are not seen by another.
class QueryLanguageTest : public ::testing::Test
{
protected:
    void SetUp() override { server.insertJson ("q", "values", kValueDocs); }
    MongodTestServer server;
};

TEST_F (QueryLanguageTest, FiltersOverSharedValues)
{
    // An array matches by any element or as a whole: 1 finds id 15 through its first element, and
    // [] finds id 13 itself and id 19, which contains an empty array. Only one level is opened, so
    // {"$gt": 1} does not reach the 2 inside the nested [2] of id 15. Equality with null also
    // finds the missing field of id 12. Ranges stay within the type of their operand, which is why
    // {"$gt": ""} returns strings only, and NaN (id 6) is in none of the numeric ranges.
    const std::vector<FilterCase> cases = {
        { R"({"v": 1})", { 1, 2, 3, 15 } },
        { R"({"v": 0})", { 4, 5 } },
        { R"({"v": null})", { 11, 12, 14 } },
        { R"({"v": []})", { 13, 19 } },
        { R"({"v": [null]})", { 14 } },
        { R"({"v": "a"})", { 15, 17 } },
        { R"({"v": ""})", { 10 } },
        { R"({"v": "0"})", { 18 } },
        { R"({"v": [2]})", { 15 } },
        { R"({"v": {"x": 1}})", { 16 } },
        { R"({"v": {"$numberDouble": "NaN"}})", { 6 } },
        { R"({"v": {"$numberLong": "9007199254740993"}})", { 8 } },
        { R"({"v": {"$numberDouble": "9007199254740992.0"}})", { 7, 9 } },
        { R"({"v": {"$eq": 1}})", { 1, 2, 3, 15 } },
        { R"({"v": {"$ne": 1}})", allBut ({ 1, 2, 3, 15 }) },
        { R"({"v": {"$ne": null}})", allBut ({ 11, 12, 14 }) },
        { R"({"v": {"$gt": 1}})", { 7, 8, 9 } },
        { R"({"v": {"$gte": 1}})", { 1, 2, 3, 7, 8, 9, 15 } },
        { R"({"v": {"$lt": 1}})", { 4, 5 } },
        { R"({"v": {"$lte": 0}})", { 4, 5 } },
        { R"({"v": {"$gt": {"$numberLong": "9007199254740992"}}})", { 8 } },
        { R"({"v": {"$gt": ""}})", { 15, 17, 18 } },
        { R"({"v": {"$gte": null}})", { 11, 12, 14 } },
        { R"({"v": {"$in": [0, "a"]}})", { 4, 5, 15, 17 } },
        { R"({"v": {"$in": [null]}})", { 11, 12, 14 } },
        { R"({"v": {"$in": [{"$regularExpression": {"pattern": "^a", "options": ""}}, true]}})", { 15, 17, 20 } },
        { R"({"v": {"$nin": [1, null]}})", allBut ({ 1, 2, 3, 15, 11, 12, 14 }) },
        // A long $in list (looked up by key, padded here with values no
        // document holds) keeps the comparison of $eq for every member:
        // numbers exact across types, NaN and -0.0, whole arrays and
        // documents, regexes and scalars mixed.
        { R"({"v": {"$in": ["x1", "x2", "x3", "x4", "x5", "x6", "x7", {"$numberDouble": "1.0"}, {"$numberLong": "9007199254740993"}]}})", { 1, 2, 3, 8, 15 } },
        { R"({"v": {"$in": ["x1", "x2", "x3", "x4", "x5", "x6", "x7", {"$numberDouble": "NaN"}, {"$numberDouble": "-0.0"}]}})", { 4, 5, 6 } },
        { R"({"v": {"$in": ["x1", "x2", "x3", "x4", "x5", "x6", "x7", {"$numberDouble": "9007199254740992.0"}, "1", false]}})", { 7, 9 } },
        { R"({"v": {"$in": ["x1", "x2", "x3", "x4", "x5", "x6", "x7", [2], {"x": 1}, "0"]}})", { 15, 16, 18 } },
        { R"({"v": {"$in": ["x1", "x2", "x3", "x4", "x5", "x6", "x7", [], "zz"]}})", { 13, 19 } },
        { R"({"v": {"$in": ["x1", "x2", "x3", "x4", "x5", "x6", "x7", true, {"$regularExpression": {"pattern": "^$", "options": ""}}]}})", { 10, 20 } },
        { R"({"v": {"$in": []}})", {} },
        { R"({"v": {"$nin": ["x1", "x2", "x3", "x4", "x5", "x6", "x7", 0, "a", []]}})", allBut ({ 4, 5, 13, 15, 17, 19 }) },
        { R"({"v": {"$exists": false}})", { 12 } },
        { R"({"v": {"$exists": true}})", allBut ({ 12 }) },
        { R"({"v": {"$size": 0}})", { 13 } },
        { R"({"v": {"$size": 1}})", { 14, 19 } },
        { R"({"v": {"$size": 3}})", { 15 } },
        { R"({"v": {"$_type": "array"}})", { 13, 14, 15, 19 } },
        { R"({"v": {"$_type": "string"}})", { 10, 15, 17, 18 } },
        { R"({"v": {"$_type": "number"}})", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 15 } },
        { R"({"v": {"$_type": "long"}})", { 2, 7, 8 } },
        { R"({"v": {"$all": [1, "a"]}})", { 15 } },
        { R"({"v": {"$elemMatch": {"$eq": null}}})", { 14 } },
        { R"({"v": {"$not": {"$gt": 0}}})", allBut ({ 1, 2, 3, 7, 8, 9, 15 }) },
        { R"({"$or": [{"v": 0}, {"v": ""}]})", { 4, 5, 10 } },
        { R"({"$nor": [{"v": {"$exists": true}}]})", { 12 } },
        { R"({"$and": [{"v": {"$gte": 1}}, {"v": {"$lt": 2}}]})", { 1, 2, 3, 15 } },
        { R"({"v.x": 1})", { 16 } },
        { R"({"v.0": null})", allBut ({ 15, 19 }) },
        { R"({"v.0": 1})", { 15 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.filter);
        EXPECT_EQ (ids (server.findJson ("q", "values", c.filter)), c.expected);
    }
}

// The descending list is not the ascending one reversed, for two reasons: ties such as 7 and 9
// keep insertion order both ways, and an array sorts by its smallest element ascending but by its
// largest descending. Id 15 therefore stands with the 1s in asc, while in desc its nested [2] puts
// it between true and the object.
TEST_F (QueryLanguageTest, SortsInBothDirections)
{
    // Ties keep insertion order; [] sorts first, missing sorts as null.
    std::vector<int> asc = { 13, 11, 12, 14, 6, 4, 5, 1, 2, 3, 15, 7, 9, 8, 10, 18, 17, 16, 20 };
    std::vector<int> desc = { 20, 15, 16, 17, 18, 10, 8, 7, 9, 1, 2, 3, 4, 5, 6, 11, 12, 14, 13 };
    // Leaves id 19 out, so both lists hold the other 19 ids.
    const char* filter = R"({"_id": {"$ne": 19}})";
    EXPECT_EQ (ids (server.findJson ("q", "values", filter, R"({"sort": {"v": 1}})")), asc);
    EXPECT_EQ (ids (server.findJson ("q", "values", filter, R"({"sort": {"v": -1}})")), desc);
    // Reverse insertion order with the filter applied before the limit: 19 is dropped first, and
    // the three results are 20, 18 and 17.
    EXPECT_EQ (ids (server.findJson ("q", "values", filter, R"({"sort": {"$natural": -1}, "limit": 3})")), (std::vector<int> { 20, 18, 17 }));
    // Here nothing is filtered. Skip comes before limit, so 20 and 19 are passed over and the next
    // two are returned.
    EXPECT_EQ (ids (server.findJson ("q", "values", "{}", R"({"sort": {"_id": -1}, "skip": 2, "limit": 2})")), (std::vector<int> { 18, 17 }));
}

// The field names are deliberately out of alphabetical order, so storage that sorted them would
// fail. The values cover int32, int64 and double, and "a" holds a digit as a string that must not
// turn into a number.
TEST_F (QueryLanguageTest, DocumentsKeepTypesAndFieldOrder)
{
    server.insertJson ("q", "typed", { R"({"_id": 1, "z": {"$numberLong": "5"}, "a": "0", "m": {"$numberDouble": "2.0"}, "i": 0})" });
    auto docs = server.findJson ("q", "typed", "{}", "{}", true);
    ASSERT_EQ (docs.size(), 1u);
    // The types are read from the parsed JSON, so the check holds only if the text from findJson
    // keeps the width of each number.
    bson_t* b = fromJson (docs[0]);
    bson_iter_t it;
    bson_iter_init (&it, b);
    const char* order[] = { "_id", "z", "a", "m", "i" };
    bson_type_t types[] = { BSON_TYPE_INT32, BSON_TYPE_INT64, BSON_TYPE_UTF8, BSON_TYPE_DOUBLE, BSON_TYPE_INT32 };
    for (int k = 0; k < 5; ++k)
    {
        // Asserted, since the key and type read next need an iterator that stands on a field.
        ASSERT_TRUE (bson_iter_next (&it));
        EXPECT_STREQ (bson_iter_key (&it), order[k]);
        EXPECT_EQ (bson_iter_type (&it), types[k]);
    }
    bson_destroy (b);
}

// Compares the returned JSON as text, so field order and spacing count too. An inclusion keeps _id
// unless it is switched off, and a dotted path reaches into documents as well as into the
// documents of an array: "e.g" leaves only g in the element of e.
TEST_F (QueryLanguageTest, ProjectionsIncludeAndExclude)
{
    server.insertJson ("q", "proj", { R"({"_id": 1, "a": 1, "b": {"c": 2, "d": 3}, "e": [{"f": 1, "g": 2}]})" });
    struct Case
    {
        const char* projection;
        const char* expected;
    } cases[] = {
        { R"({"a": 1})", R"({ "_id" : 1, "a" : 1 })" },
        { R"({"_id": 1})", R"({ "_id" : 1 })" },
        { R"({"a": 1, "_id": 0})", R"({ "a" : 1 })" },
        { R"({"b.c": 1})", R"({ "_id" : 1, "b" : { "c" : 2 } })" },
        { R"({"e.g": 1})", R"({ "_id" : 1, "e" : [ { "g" : 2 } ] })" },
        { R"({"b": 0, "e": 0})", R"({ "_id" : 1, "a" : 1 })" },
        { R"({"b.d": 0})", R"({ "_id" : 1, "a" : 1, "b" : { "c" : 2 }, "e" : [ { "f" : 1, "g" : 2 } ] })" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.projection);
        auto docs = server.findJson ("q", "proj", "{}", std::string (R"({"projection": )") + c.projection + "}");
        ASSERT_EQ (docs.size(), 1u);
        EXPECT_EQ (docs[0], c.expected);
    }
    // Mixing inclusion and exclusion is an error that findJson reports by throwing; _id is the one
    // field that may be excluded beside included ones, as in the third case.
    EXPECT_THROW (server.findJson ("q", "proj", "{}", R"({"projection": {"a": 1, "b": 0}})"), std::runtime_error);
}

// Uses the driver's cursor directly in order to read the numeric error code. A $text filter on
// this collection without a text index must give 27, the other bad filters 2.
TEST_F (QueryLanguageTest, BadFiltersAnswerErrors)
{
    struct Case
    {
        const char* filter;
        uint32_t code;
    } cases[] = {
        { R"({"v": {"$bogus": 1}})", 2 },   { R"({"$bogus": 1})", 2 },
        { R"({"v": {"$in": 5}})", 2 },      { R"({"score": {"$meta": "textScore"}})", 2 },
        { R"({"v": {"$regex": "("}})", 2 }, { R"({"$text": {"$search": "x"}})", 27 },
    };
    mongoc_collection_t* c = server.collection ("q", "values");
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.filter);
        bson_t* f = fromJson (k.filter);
        mongoc_cursor_t* cur = mongoc_collection_find_with_opts (c, f, nullptr, nullptr);
        const bson_t* d;
        // The driver sends the query on the first mongoc_cursor_next, so the error can be read
        // only after this call. A false result alone would also fit an empty result, hence the
        // check of mongoc_cursor_error.
        EXPECT_FALSE (mongoc_cursor_next (cur, &d));
        bson_error_t err;
        EXPECT_TRUE (mongoc_cursor_error (cur, &err));
        EXPECT_EQ (err.code, k.code) << err.message;
        // Cursor and filter belong to one case and are released in each round, while the
        // collection handle serves all cases and is destroyed after the loop.
        mongoc_cursor_destroy (cur);
        bson_destroy (f);
    }
    mongoc_collection_destroy (c);
}

} // namespace
