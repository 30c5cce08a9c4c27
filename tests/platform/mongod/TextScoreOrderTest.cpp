// A $text find sorted by the text score puts only its first results in order
// and sorts the rest when a cursor walks past them. Whatever the skip, limit
// and batch size, and however far the cursor goes, the results must be the
// rule's: score descending, then the sort's further keys, then natural
// order; and the sort memory limit must depend on the query and the data
// only.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>

namespace
{

// Enough documents that the server spreads its work over threads.
constexpr int kDocs = 24000;

struct Result
{
    int id = 0;
    double score = 0;
    int cat = 0;
    bool operator== (const Result& o) const { return id == o.id && score == o.score && cat == o.cat; }
};

void PrintTo (const Result& r, std::ostream* os) { *os << "{" << r.id << ", " << r.score << ", " << r.cat << "}"; }

// Short texts over a few words, so that many documents share a score;
// "tone" is in every one of them.
std::string textOf (std::mt19937& r)
{
    static const char* const words[] = { "alpha", "beta", "gamma", "delta", "omega", "tone", "hum", "buzz" };
    std::string out = "tone";
    int n = (int) (r() % 6);
    for (int k = 0; k < n; ++k)
        out += std::string (" ") + words[r() % 8];
    return out;
}

class TextScoreOrderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        run (R"({"createIndexes": "sounds", "indexes": [{"key": {"searchable": "text"}, "name": "searchable_text"}]})");
        std::mt19937 r (7);
        std::vector<void*> docs; // not bson_t*: its alignment attribute would be dropped
        for (int i = 0; i < kDocs; ++i)
            docs.push_back (
                fromJson ("{\"_id\": " + std::to_string (i) + ", \"cat\": " + std::to_string (i % 5) + ", \"searchable\": \"" + textOf (r) + "\"}"));
        mongoc_collection_t* c = server.collection ("t", "sounds");
        bson_error_t err;
        bool ok = mongoc_collection_insert_many (c, (const bson_t**) docs.data(), docs.size(), nullptr, nullptr, &err);
        mongoc_collection_destroy (c);
        for (void* d : docs)
            bson_destroy ((bson_t*) d);
        ASSERT_TRUE (ok) << err.message;
    }

    static Result resultOf (const bson_t* doc)
    {
        Result out;
        bson_iter_t it;
        if (bson_iter_init_find (&it, doc, "_id"))
            out.id = (int) bson_iter_as_int64 (&it);
        if (bson_iter_init_find (&it, doc, "score"))
            out.score = bson_iter_as_double (&it);
        if (bson_iter_init_find (&it, doc, "cat"))
            out.cat = (int) bson_iter_as_int64 (&it);
        return out;
    }

    // Runs a find and walks its cursor to the end (getMore after getMore).
    // between: called once after the first `after` results.
    std::vector<Result> find (const std::string& filter, const std::string& opts, size_t after = 0, const std::function<void()>& between = {})
    {
        std::vector<Result> out;
        server.findEach ("t", "sounds", filter, opts,
                         [&] (const bson_t* doc)
                         {
            out.push_back (resultOf (doc));
            if (between && out.size() == after)
                between();
        });
        return out;
    }

    // The rule applied by hand to the unsorted matches (natural order is
    // the _id order here): score descending, cat in catDir (0: not a key),
    // then natural order; then skip and limit.
    std::vector<Result> expected (const std::string& filter, int catDir, int skip, int limit)
    {
        std::vector<Result> all = find (filter, R"({"projection": {"score": {"$meta": "textScore"}, "cat": 1}})");
        std::sort (all.begin(), all.end(),
                   [&] (const Result& a, const Result& b)
                   {
            if (a.score != b.score)
                return a.score > b.score;
            if (catDir != 0 && a.cat != b.cat)
                return (a.cat < b.cat) == (catDir > 0);
            return a.id < b.id;
        });
        all.erase (all.begin(), all.begin() + static_cast<std::ptrdiff_t> (std::min<size_t> ((size_t) skip, all.size())));
        if (limit > 0 && all.size() > (size_t) limit)
            all.resize ((size_t) limit);
        return all;
    }

    static std::string optsOf (int catDir, int skip, int limit, int batchSize)
    {
        std::string sort = R"({"score": {"$meta": "textScore"})" + (catDir ? ", \"cat\": " + std::to_string (catDir) : std::string()) + "}";
        std::string o = R"({"projection": {"score": {"$meta": "textScore"}, "cat": 1}, "sort": )" + sort;
        if (skip)
            o += ", \"skip\": " + std::to_string (skip);
        if (limit)
            o += ", \"limit\": " + std::to_string (limit);
        return o + ", \"batchSize\": " + std::to_string (batchSize) + "}";
    }

    static std::string textFilter (const std::string& search, const std::string& extra = {})
    {
        std::string quoted;
        for (char ch : search)
        {
            if (ch == '"')
                quoted += '\\';
            quoted += ch;
        }
        return R"({"$text": {"$search": ")" + quoted + "\"}" + (extra.empty() ? "" : ", " + extra) + "}";
    }

    void run (const std::string& json)
    {
        bson_t reply;
        bson_error_t err;
        EXPECT_TRUE (server.command ("t", json, &reply, &err)) << json << ": " << err.message;
        bson_destroy (&reply);
    }

    void setSortMemory (size_t bytes)
    {
        run (R"({"setParameter": 1, "internalQueryMaxBlockingSortMemoryUsageBytes": {"$numberLong": ")" + std::to_string (bytes) + "\"}}");
    }

    MongodTestServer server;
};

TEST_F (TextScoreOrderTest, EveryWindowOfTheOrderIsTheRulesOrder)
{
    struct Case
    {
        const char* search;
        const char* extra; // further filter conditions
        int catDir; // cat as a second sort key
        int skip, limit, batchSize;
    } cases[] = {
        { "alpha", "", 0, 0, 0, 50 }, // the cursor walks past the first block
        { "tone", "", 0, 0, 0, 101 }, // every document
        { "tone", "", 1, 31, 0, 101 },         { "tone", "", 0, 10, 25, 101 },          { "alpha", "", 0, 13, 0, 7 },
        { "alpha", "", 0, 0, 30, 101 },        { "alpha", "", 0, 25, 40, 10 },          { "alpha", "", 0, 0, 100000, 101 },
        { "alpha", "", 0, 100000, 0, 101 },    { "alpha beta", "", 0, 3, 0, 64 },       { "alpha -beta", "", 0, 0, 0, 100 },
        { "\"alpha beta\"", "", 0, 0, 0, 20 }, { "gamma", R"("cat": 2)", 0, 5, 0, 30 }, { "gamma", R"("cat": {"$gte": 3})", 1, 0, 60, 25 },
        { "delta", "", -1, 0, 0, 40 },         { "delta omega", "", 1, 9, 0, 3 },       { "nothing", "", 0, 0, 0, 10 },
        { "-tone", "", 0, 0, 0, 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.search) + " " + c.extra + " cat " + std::to_string (c.catDir) + " skip " + std::to_string (c.skip) + " limit "
                      + std::to_string (c.limit) + " batch " + std::to_string (c.batchSize));
        std::string filter = textFilter (c.search, c.extra);
        std::vector<Result> want = expected (filter, c.catDir, c.skip, c.limit);
        if (std::string (c.search) != "nothing" && c.search[0] != '-' && c.skip < kDocs)
        {
            ASSERT_FALSE (want.empty());
        }
        EXPECT_EQ (find (filter, optsOf (c.catDir, c.skip, c.limit, c.batchSize)), want);
    }
}

TEST_F (TextScoreOrderTest, ACursorPastTheFirstBlockKeepsTheDocumentsOfItsMoment)
{
    std::string filter = textFilter ("alpha");
    std::vector<Result> want = expected (filter, 0, 0, 0);
    ASSERT_GT (want.size(), 100u);
    auto write = [&]
    {
        // New scores, removals and new matches, all after the first block.
        run (R"({"update": "sounds", "updates": [{"q": {"cat": 1}, "u": {"$set": {"searchable": "alpha alpha"}}, "multi": true}]})");
        run (R"({"delete": "sounds", "deletes": [{"q": {"cat": 3}, "limit": 0}]})");
        run (R"({"insert": "sounds", "documents": [{"_id": -1, "cat": 0, "searchable": "alpha"}]})");
    };
    EXPECT_EQ (find (filter, optsOf (0, 0, 0, 10), 10, write), want);
    // The next query sees the writes.
    EXPECT_NE (find (filter, optsOf (0, 0, 0, 10)), want);
    EXPECT_EQ (find (filter, optsOf (0, 0, 0, 10)), expected (filter, 0, 0, 0));
}

TEST_F (TextScoreOrderTest, SortMemoryIsTheBytesOfTheDocumentsTheSortKeeps)
{
    // The BSON size of every document, as stored.
    std::map<int, size_t> size;
    server.findEach ("t", "sounds", "{}", "{}", [&] (const bson_t* doc) { size[resultOf (doc).id] = doc->len; });
    std::string filter;
    auto bytesOf = [&] (const std::vector<Result>& rs)
    {
        size_t n = 0;
        for (const auto& r : rs)
            n += size.at (r.id);
        return n;
    };
    auto fits = [&] (const std::string& opts)
    {
        try
        {
            find (filter, opts);
            return true;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE (std::string (e.what()).find ("code 96"), std::string::npos) << e.what();
            return false;
        }
    };
    struct Case
    {
        int skip, limit;
    } cases[] = { { 0, 0 }, { 0, 20 }, { 7, 30 } };
    for (const char* search : { "beta", "tone" })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (search) + " skip " + std::to_string (c.skip) + " limit " + std::to_string (c.limit));
            filter = textFilter (search);
            // Without a limit the sort keeps every match, with one the first
            // skip + limit of the order.
            size_t kept = bytesOf (expected (filter, 0, 0, c.limit > 0 ? c.skip + c.limit : 0));
            std::string opts = optsOf (0, c.skip, c.limit, 10);
            setSortMemory (kept);
            for (int round = 0; round < 3; ++round)
                EXPECT_TRUE (fits (opts));
            setSortMemory (kept - 1);
            for (int round = 0; round < 3; ++round)
                EXPECT_FALSE (fits (opts));
            setSortMemory (100 * 1024 * 1024);
        }
}

} // namespace
