// Equality lookups in a single-field index are answered from its order keys
// (and a hash map for the values without one). Whatever the value types and
// the writes between reads, a find through the index must give exactly what
// the same find over the same documents without the index gives, and a
// unique index must refuse exactly the documents with an equal key.

#include "MongodTestServer.h"

#include "Collection.h"
#include "CommandError.h"
#include "Matcher.h"
#include "Regex.h"
#include "SortOrder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{

using mongod::Collection;

// Values of every kind an index meets: equal numbers of three types,
// -0.0, NaN, integers and decimals beyond what an order key covers and the
// doubles next to them, strings, null and missing, empty and plain arrays,
// documents, dates and timestamps, binary data.
const std::vector<std::string>& values()
{
    static const std::vector<std::string> v = {
        "5",
        R"({"$numberLong": "5"})",
        "5.0",
        R"({"$numberDecimal": "5"})",
        "0",
        R"({"$numberDouble": "-0.0"})",
        R"({"$numberDouble": "NaN"})",
        R"({"$numberLong": "9007199254740993"})",
        R"({"$numberLong": "9007199254740992"})",
        R"({"$numberDouble": "9007199254740992"})",
        R"({"$numberLong": "1152921504606846976"})",
        R"({"$numberDouble": "1152921504606846976"})",
        R"({"$numberDecimal": "1.5"})",
        "1.5",
        R"("a")",
        R"("b")",
        R"("")",
        "null",
        "[]",
        "[5, \"a\"]",
        "[[1, 2], 3]",
        R"({"x": 1})",
        R"({"$date": {"$numberLong": "1700000000000"}})",
        R"({"$timestamp": {"t": 1, "i": 2}})",
        R"({"$timestamp": {"t": 7, "i": 1}})",
        R"({"$binary": {"base64": "AQI=", "subType": "00"}})",
        "true",
    };
    return v;
}

mongod::DocPtr docOf (const std::string& json)
{
    bson_t* b = fromJson (json);
    auto bytes = mongod::DocPtr::copyOf (bson_get_data (b), b->len);
    bson_destroy (b);
    return bytes;
}

std::unique_ptr<mongod::Index> indexOf (const std::string& json)
{
    bson_t* b = fromJson (json);
    auto index = std::make_unique<mongod::Index> (mongod::Value::fromView (mongod::BsonView::document (bson_get_data (b), b->len)));
    bson_destroy (b);
    return index;
}

std::set<int64_t> matches (const Collection& coll, const std::string& filter)
{
    bson_t* f = fromJson (filter);
    mongod::Matcher m (f);
    bson_destroy (f);
    std::set<int64_t> out;
    for (const auto& hit : coll.query (m))
        out.insert (hit.seq);
    return out;
}

// The same documents in two collections, one with the index on k (or on k
// and g) and one without: after each round of inserts, updates and
// removals (some rounds long enough to merge the order keys, one of
// removals only), every equality and $in on k (and g) gives the same
// documents in both.
TEST (IndexLookupTest, LookupsGiveWhatAScanGives)
{
    for (const char* spec : { R"({"key": {"k": 1}, "name": "k_1"})", R"({"key": {"k": 1, "g": -1}, "name": "k_g"})" })
    {
        SCOPED_TRACE (spec);
        const bool compound = std::string (spec).find ("\"g\"") != std::string::npos;
        std::mt19937 random (11);
        auto docFor = [&] (int id)
        {
            const auto& v = values();
            const size_t n = random() % (v.size() + 1);
            return docOf ("{\"_id\": " + std::to_string (id) + (n == v.size() ? std::string() : ", \"k\": " + v[n])
                          + ", \"g\": " + std::to_string (random() % 2) + "}");
        };
        Collection indexed ("s", "a", 1), plain ("s", "b", 2);
        int nextId = 0;
        for (; nextId < 2000; ++nextId)
        {
            auto d = docFor (nextId);
            indexed.insertAt (nextId + 1, d);
            plain.insertAt (nextId + 1, d);
        }
        indexed.addIndex (indexOf (spec));
        // Keys of one size (numbers), a key each: kept without offsets.
        indexed.addIndex (indexOf (R"({"key": {"_id": 1}, "name": "_id_"})"));
        for (int round = 0; round < 5; ++round)
        {
            const int writes = round == 2 ? 9000 : 300;
            for (int w = 0; w < writes; ++w)
            {
                const int64_t seq = 1 + (int64_t) (random() % (uint64_t) indexed.nextSeq);
                const unsigned kind = round == 3 ? 1 : random() % 4;
                if (kind == 0)
                {
                    auto d = docFor (nextId++);
                    const int64_t at = indexed.nextSeq;
                    indexed.insertAt (at, d);
                    plain.insertAt (at, d);
                }
                else if (indexed.docs.count (seq) && kind == 1)
                {
                    indexed.erase (seq);
                    plain.erase (seq);
                }
                else if (indexed.docs.count (seq))
                {
                    auto d = docFor ((int) seq);
                    indexed.replace (seq, d);
                    plain.replace (seq, d);
                }
            }
            for (int probe = 0; probe < 40; ++probe)
            {
                const std::string id = "{\"_id\": " + std::to_string (random() % (unsigned) nextId) + "}";
                EXPECT_EQ (matches (indexed, id), matches (plain, id)) << "round " << round << ", " << id;
            }
            const std::string g = compound ? ", \"g\": 1" : "";
            for (const std::string& v : values())
            {
                const std::string eq = "{\"k\": " + v + g + "}";
                EXPECT_EQ (matches (indexed, eq), matches (plain, eq)) << "round " << round << ", " << eq;
                const std::string in = "{\"k\": {\"$in\": [" + v + ", \"b\"]}" + g + "}";
                EXPECT_EQ (matches (indexed, in), matches (plain, in)) << "round " << round << ", " << in;
            }
        }
    }
}

size_t estimateOf (const Collection& coll, const std::string& filter)
{
    bson_t* f = fromJson (filter);
    mongod::Matcher m (f);
    bson_destroy (f);
    return coll.candidateEstimate (m);
}

// The literal beginning of an anchored pattern is text that every string
// the pattern matches begins with; a pattern that could match a string not
// beginning with some text (an alternation, an optional character, options
// that change what "^" or a letter matches) gives none.
TEST (IndexLookupTest, AnchoredPatternsGiveTheTextEveryMatchBeginsWith)
{
    struct Case
    {
        const char* pattern;
        const char* options;
        const char* prefix; // empty: none
    };
    const Case cases[] = {
        { "^door", "", "door" },
        { "^do\\.or\\(", "", "do.or(" },
        { "^ab?c", "", "a" },
        { "^ab*", "", "a" },
        { "^ab{2}", "", "a" },
        { "^abc.*x", "s", "abc" },
        { "^caf\xc3\xa9s", "", "caf\xc3\xa9s" },
        { "^ab\\d", "", "ab" },
        { "^ab|cd", "", "" },
        { "door", "", "" },
        { "^door", "i", "" },
        { "^door", "m", "" },
        { "^do or", "x", "" },
        { "^\\d", "", "" },
        { "^(ab)", "", "" },
        { "^", "", "" },
    };
    const char* subjects[] = { "door", "doors", "do.or(", "ac", "abc", "abbb", "abcdx", "abc\nx", "cafés", "ab7", "cd", "xcd", "DOOR", "x\ndoor", "", "a" };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (std::string (c.pattern) + " /" + c.options);
        std::string prefix;
        EXPECT_EQ (mongod::Regex::anchoredPrefix (c.pattern, c.options, prefix), *c.prefix != 0);
        EXPECT_EQ (prefix, c.prefix);
        auto re = mongod::Regex::compile (c.pattern, c.options);
        for (const char* subject : subjects)
        {
            if (re->search (subject, std::strlen (subject)))
            {
                EXPECT_EQ (std::string (subject).rfind (prefix, 0), 0u) << subject;
            }
        }
    }
}

// An anchored regular expression on a field with an ascending index (the
// word suggestions' lookup of the tokens beginning with what is typed)
// looks only at the documents holding a string that begins with its text,
// and finds what the same filter over the same documents without the index
// finds: tokens in arrays, other types, missing fields, and writes since
// the index was built (some still unmerged) included.
TEST (IndexLookupTest, AnchoredPrefixThroughAnIndexLooksOnlyAtItsStrings)
{
    Collection indexed ("s", "a", 1), plain ("s", "b", 2);
    const char* tokenSets[] = { R"(["door", "doors", "metal"])",
                                R"(["do", "wood"])",
                                R"(["dog.bark", "door"])",
                                R"("doorbell")",
                                R"({"$symbol": "doorway"})",
                                R"([1, "door", {"x": "door"}])",
                                "null",
                                R"([])",
                                R"(["Door"])" };
    auto docFor = [&] (int i)
    {
        const size_t n = (size_t) i % 10;
        return docOf ("{\"_id\": " + std::to_string (i) + (n == 9 ? std::string() : ", \"searchableTokens\": " + std::string (tokenSets[n])) + "}");
    };
    int next = 0;
    for (; next < 4000; ++next)
    {
        indexed.insertAt (next + 1, docFor (next));
        plain.insertAt (next + 1, docFor (next));
    }
    indexed.addIndex (indexOf (R"({"key": {"searchableTokens": 1}, "name": "searchableTokens_1"})"));
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "as built" : "after writes");
        for (const char* filter : { R"({"searchableTokens": {"$regularExpression": {"pattern": "^door", "options": ""}}})",
                                    R"({"searchableTokens": {"$regex": "^dog\\.b"}})", R"({"searchableTokens": {"$regex": "^do", "$options": "s"}})",
                                    R"({"searchableTokens": {"$regex": "^door", "$options": "i"}})", R"({"searchableTokens": {"$regex": "^zzz"}})",
                                    R"({"$and": [{"searchableTokens": {"$regex": "^door", "$options": ""}}, {"searchableTokens": {"$ne": "doors"}}]})" })
        {
            SCOPED_TRACE (filter);
            const auto found = matches (indexed, filter);
            EXPECT_EQ (found, matches (plain, filter));
            if (std::string (filter).find ("\"i\"") == std::string::npos)
            {
                EXPECT_LE (estimateOf (indexed, filter), found.size() * 2) << "looked at more than the documents with such strings";
            }
        }
        for (int w = 0; w < 500; ++w)
        {
            const int64_t seq = 1 + (w * 7) % next;
            if (w % 3 == 0)
            {
                indexed.insertAt (next + 1, docFor (next + 3));
                plain.insertAt (next + 1, docFor (next + 3));
                ++next;
            }
            else if (w % 3 == 1 && indexed.docs.count (seq))
            {
                indexed.erase (seq);
                plain.erase (seq);
            }
            else if (indexed.docs.count (seq))
            {
                indexed.replace (seq, docFor ((int) seq + 1));
                plain.replace (seq, docFor ((int) seq + 1));
            }
        }
    }
}

// A unique index refuses a document exactly when another one holds an
// equal value (5, 5L and 5.0 are one key; distinct timestamps are not; two
// empty arrays are), whether the other was indexed by the build or written
// after it, and a document does not clash with itself.
TEST (IndexLookupTest, UniqueIndexRefusesEqualKeysOnly)
{
    struct Case
    {
        const char* stored;
        const char* incoming;
        bool clash;
    };
    const Case cases[] = {
        { "5", R"({"$numberLong": "5"})", true },
        { "5", "5.0", true },
        { R"({"$numberDecimal": "5"})", "5", true },
        { R"({"$numberLong": "9007199254740993"})", R"({"$numberDouble": "9007199254740992"})", false },
        { R"({"$numberLong": "1152921504606846976"})", R"({"$numberDouble": "1152921504606846976"})", true },
        { R"({"$numberDouble": "-0.0"})", "0", true },
        { "null", "null", true },
        { "[]", "[]", true },
        { "[1, 2]", "2", true },
        { "[1, 2]", "3", false },
        { R"("a")", R"("b")", false },
        { R"({"x": 1})", R"({"x": 1})", true },
        { R"({"$timestamp": {"t": 1, "i": 2}})", R"({"$timestamp": {"t": 1, "i": 2}})", true },
        { R"({"$timestamp": {"t": 1, "i": 2}})", R"({"$timestamp": {"t": 7, "i": 1}})", false },
        { R"({"$binary": {"base64": "AQI=", "subType": "00"}})", R"({"$binary": {"base64": "AQI=", "subType": "00"}})", true },
    };
    for (const Case& c : cases)
    {
        for (bool before : { true, false })
        {
            SCOPED_TRACE (std::string (c.stored) + " then " + c.incoming + (before ? " (indexed by the build)" : " (written after it)"));
            Collection coll ("s", "c", 1);
            auto stored = docOf (std::string ("{\"_id\": 1, \"k\": ") + c.stored + "}");
            if (before)
                coll.insertAt (1, stored);
            coll.addIndex (indexOf (R"({"key": {"k": 1}, "name": "k_1", "unique": true})"));
            if (! before)
                coll.insertAt (1, stored);
            auto incoming = docOf (std::string ("{\"_id\": 2, \"k\": ") + c.incoming + "}");
            const mongod::BsonView view = Collection::viewOf (incoming);
            bool refused = false;
            try
            {
                coll.checkUnique (view, -1);
            }
            catch (const mongod::CommandError& e)
            {
                refused = e.code == 11000;
            }
            EXPECT_EQ (refused, c.clash);
            EXPECT_NO_THROW (coll.checkUnique (Collection::viewOf (stored), 1));
        }
    }
}

// A compound index whose first field has a single-field index of its own
// keeps no order keys (the walks take the single-field one), whichever of
// the two came first: sorted reads give what a sort of everything gives,
// with both indexes, and once the single-field one is dropped.
TEST (IndexLookupTest, CompoundIndexLedBySingleFieldIndexSortsTheSame)
{
    auto orderOf = [] (const std::string& json)
    {
        bson_t* b = fromJson (json);
        mongod::SortOrder order (mongod::BsonView::document (bson_get_data (b), b->len));
        bson_destroy (b);
        return order;
    };
    for (bool singleFirst : { true, false })
    {
        SCOPED_TRACE (singleFirst ? "single-field index first" : "compound index first");
        Collection coll ("s", "c", 1);
        std::mt19937 random (3);
        for (int i = 0; i < 3000; ++i)
            coll.insertAt (i + 1, docOf ("{\"_id\": " + std::to_string (i) + ", \"k\": " + std::to_string (random() % 50)
                                         + ", \"g\": " + std::to_string (random() % 7) + "}"));
        const char* single = R"({"key": {"k": 1}, "name": "k_1"})";
        const char* compound = R"({"key": {"k": -1, "g": 1}, "name": "k_g"})";
        coll.addIndex (indexOf (singleFirst ? single : compound));
        coll.addIndex (indexOf (singleFirst ? compound : single));
        const mongod::Index* both = coll.findIndex ("k_g");
        ASSERT_NE (both, nullptr);
        EXPECT_FALSE (both->keepsOrderKeys());
        auto expectSorted = [&] (const std::string& when)
        {
            for (const char* s : { R"({"k": 1})", R"({"k": -1, "g": 1})" })
            {
                SCOPED_TRACE (when + ", sort " + s);
                const mongod::SortOrder order = orderOf (s);
                auto whole = Collection::sortedCopy (order, *coll.naturalSnapshot());
                std::vector<Collection::Hit> walked;
                bool complete = false;
                ASSERT_TRUE (coll.indexedPrefix (order, whole->size(), walked, complete));
                ASSERT_EQ (walked.size(), whole->size());
                for (size_t i = 0; i < walked.size(); ++i)
                    ASSERT_EQ (walked[i].seq, (*whole)[i].seq) << "position " << i;
            }
        };
        expectSorted ("both indexes");
        auto& v = coll.indexes;
        v.erase (std::remove_if (v.begin(), v.end(), [] (const std::unique_ptr<mongod::Index>& i) { return i->name == "k_1"; }), v.end());
        expectSorted ("the single-field index dropped");
    }
}

// An insert batch checks every document against those before it in the
// same batch too, through a single-field unique index and a compound one
// that it leads (equal numbers of other types clash, an array clashes
// through each element): an unordered batch writes the others and names
// the ones refused.
TEST (IndexLookupTest, BatchInsertRefusesKeysTakenEarlierInTheBatch)
{
    MongodTestServer server;
    bson_t reply;
    ASSERT_TRUE (server.command ("u", R"({"createIndexes": "w", "indexes": [{"key": {"a": 1}, "name": "a_1"},
        {"key": {"a": 1, "b": 1}, "name": "a_b", "unique": true}, {"key": {"c": 1}, "name": "c_1", "unique": true}]})",
                                 &reply));
    bson_destroy (&reply);
    ASSERT_TRUE (server.command ("u", R"({"insert": "w", "ordered": false, "documents": [
        {"a": 1, "b": 1, "c": 1}, {"a": 1, "b": 2, "c": 2}, {"a": 1.0, "b": {"$numberLong": "1"}, "c": 3},
        {"a": [5, 1], "b": 2, "c": 4}, {"a": 2, "b": 2, "c": {"$numberDouble": "2.0"}}, {"a": 2, "b": 3, "c": 5}]})",
                                 &reply));
    bson_iter_t it;
    ASSERT_TRUE (bson_iter_init_find (&it, &reply, "n"));
    EXPECT_EQ (bson_iter_int32 (&it), 3) << toJson (&reply);
    std::vector<int> refused;
    for (int e = 0; e < 4; ++e)
    {
        bson_iter_t at;
        if (bson_iter_init (&at, &reply) && bson_iter_find_descendant (&at, ("writeErrors." + std::to_string (e) + ".index").c_str(), &at))
            refused.push_back (bson_iter_int32 (&at));
    }
    EXPECT_EQ (refused, (std::vector<int> { 2, 3, 4 })) << toJson (&reply);
    bson_destroy (&reply);
    EXPECT_EQ (server.findJson ("u", "w", R"({"a": 1})", R"({"projection": {"_id": 0, "c": 1}})").size(), 2u);
}

} // namespace
