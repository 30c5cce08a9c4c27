// The first search after a start: loading leaves nothing for it to build.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

int countOf (const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
        ++n;
    return n;
}

TEST (FirstQueryTest, TheFirstNaturalOrderSearchAfterARestartBuildsNothing)
{
    const char* built = "ordered snapshot built on first use";
    const std::string search = R"({"s": {"$regex": "7"}})";
    MongodTestServer server;
    mongoc_collection_t* c = server.collection ("f", "sounds");
    std::vector<void*> docs; // not bson_t*: its alignment attribute would be dropped
    for (int i = 0; i < 3000; ++i)
        docs.push_back (BCON_NEW ("_id", BCON_INT32 (i), "s", BCON_UTF8 (("sound " + std::to_string (i)).c_str())));
    bson_error_t err;
    ASSERT_TRUE (mongoc_collection_insert_many (c, (const bson_t**) docs.data(), docs.size(), nullptr, nullptr, &err)) << err.message;
    for (void* d : docs)
        bson_destroy ((bson_t*) d);
    mongoc_collection_destroy (c);
    // Before the restart the first walk in natural order makes its snapshot:
    // the log shows that it would be seen.
    size_t found = server.findJson ("f", "sounds", search, R"({"batchSize": 50})").size();
    EXPECT_EQ (countOf (readTextFile (server.logPath), built), 1);

    server.stop();
    ASSERT_TRUE (server.start());
    EXPECT_EQ (server.findJson ("f", "sounds", search, R"({"batchSize": 50})").size(), found);
    EXPECT_EQ (server.findJson ("f", "sounds", search, R"({"sort": {"s": 1}})").size(), found);
    EXPECT_EQ (countOf (readTextFile (server.logPath), built), 0) << "the first queries after the restart built their order";
}

// A start answers plain reads before its text indexes are built; whatever
// arrives first after it, a $text query or a write sees and keeps the whole
// text index.
TEST (FirstQueryTest, TextSearchesAndWritesRightAfterARestartSeeTheWholeTextIndex)
{
    MongodTestServer server;
    mongoc_collection_t* c = server.collection ("f", "sounds");
    std::vector<void*> docs; // not bson_t*: its alignment attribute would be dropped
    for (int i = 0; i < 20000; ++i)
        docs.push_back (BCON_NEW ("_id", BCON_INT32 (i), "s", BCON_UTF8 (("sound " + std::to_string (i) + " tone" + std::to_string (i % 7)).c_str())));
    bson_error_t err;
    ASSERT_TRUE (mongoc_collection_insert_many (c, (const bson_t**) docs.data(), docs.size(), nullptr, nullptr, &err)) << err.message;
    for (void* d : docs)
        bson_destroy ((bson_t*) d);
    mongoc_collection_destroy (c);
    bson_t reply;
    ASSERT_TRUE (server.command ("f", R"({"createIndexes": "sounds", "indexes": [{"key": {"s": "text"}, "name": "s_text"}]})", &reply));
    bson_destroy (&reply);
    const std::string text = R"({"$text": {"$search": "tone3"}})";
    size_t before = server.findJson ("f", "sounds", text).size();
    ASSERT_GT (before, 2000u);
    for (bool writeFirst : { false, true })
    {
        SCOPED_TRACE (writeFirst ? "a write first" : "a text search first");
        server.stop();
        ASSERT_TRUE (server.start());
        if (writeFirst)
        {
            ASSERT_TRUE (server.command ("f", R"({"insert": "sounds", "documents": [{"_id": -1, "s": "tone3 again"}]})", &reply));
            bson_destroy (&reply);
            ++before;
        }
        EXPECT_EQ (server.findJson ("f", "sounds", text).size(), before);
        EXPECT_EQ (server.findJson ("f", "sounds", R"({"_id": 3})").size(), 1u);
    }
}

// A start builds the text index from all the stored documents at once;
// the documents written one by one before it gave their terms and scores
// one at a time. Both give the same matches with the same scores, over
// weighted fields, repeated words, stop words, folded letters, arrays and
// values that are no text, and a collection large enough to be split.
TEST (FirstQueryTest, TextScoresAfterARestartAreTheScoresBeforeIt)
{
    MongodTestServer server;
    bson_t reply;
    ASSERT_TRUE (server.command (
        "f",
        R"({"createIndexes": "sounds", "indexes": [{"key": {"title": "text", "tags": "text", "notes": "text"}, "name": "words", "weights": {"title": 3, "tags": 2}}]})",
        &reply));
    bson_destroy (&reply);
    const char* words[] = { "door", "doors", "Slam", "slams", "the", "and", "Café", "cafe", "it's", "metal", "METAL", "wood", "creak", "of", "glass" };
    std::string cmd = R"({"insert": "sounds", "documents": [)";
    for (int i = 0; i < 6000; ++i)
    {
        auto word = [&words, i] (int k) { return std::string (words[(size_t) (i * 7 + k * 3) % std::size (words)]); };
        std::string title = word (0) + " " + word (1) + " " + word (0);
        std::string tags = "[\"" + word (2) + "\", \"" + word (3) + " " + word (4) + "\", 7]";
        std::string notes = i % 5 == 0 ? "12" : "\"" + word (5) + " take " + std::to_string (i % 40) + " " + word (6) + "\"";
        cmd += (i ? ", " : "") + ("{\"_id\": " + std::to_string (i) + ", \"title\": \"" + title + "\", \"tags\": " + tags + ", \"notes\": " + notes + "}");
    }
    ASSERT_TRUE (server.command ("f", cmd + "]}", &reply));
    bson_destroy (&reply);
    const char* searches[] = { "door", "slam cafe", "metal -wood", R"(\"take 7\")", "it's glass", "creak take" };
    const char* options = R"({"projection": {"score": {"$meta": "textScore"}}, "sort": {"score": {"$meta": "textScore"}, "_id": 1}})";
    std::vector<std::vector<std::string>> before;
    for (const char* search : searches)
    {
        before.push_back (server.findJson ("f", "sounds", std::string (R"({"$text": {"$search": ")") + search + "\"}}", options));
        EXPECT_FALSE (before.back().empty()) << search;
    }
    server.stop();
    ASSERT_TRUE (server.start());
    for (size_t i = 0; i < std::size (searches); ++i)
        EXPECT_EQ (server.findJson ("f", "sounds", std::string (R"({"$text": {"$search": ")") + searches[i] + "\"}}", options), before[i]) << searches[i];
}

// A start answers reads while it still builds the plain indexes: a read
// that arrives before the index it would use is built looks at every
// document instead, and a sort on an indexed field waits for its index.
// Whatever is built when they arrive, the first reads after a start give
// what the same reads gave before it.
TEST (FirstQueryTest, ReadsRightAfterARestartAnswerAsBefore)
{
    MongodTestServer server;
    std::string cmd = R"({"insert": "sounds", "documents": [)";
    for (int i = 0; i < 30000; ++i)
        cmd += (i ? ", " : "")
               + ("{\"_id\": " + std::to_string (i) + ", \"u\": \"u" + std::to_string (i) + "\", \"g\": " + std::to_string (i % 13) + ", \"c\": \"c"
                  + std::to_string (i % 5) + "\"}");
    bson_t reply;
    ASSERT_TRUE (server.command ("f", cmd + "]}", &reply));
    bson_destroy (&reply);
    ASSERT_TRUE (server.command (
        "f",
        R"({"createIndexes": "sounds", "indexes": [{"key": {"u": 1}, "name": "u_1", "unique": true}, {"key": {"g": 1}, "name": "g_1"}, {"key": {"c": -1}, "name": "c_-1"}]})",
        &reply));
    bson_destroy (&reply);
    struct Read
    {
        const char* filter;
        const char* options;
    };
    const Read reads[] = {
        { R"({"u": "u29999"})", "{}" },
        { R"({"g": 3, "c": "c1"})", R"({"sort": {"u": -1}, "limit": 20})" },
        { R"({"g": {"$in": [1, 2]}})", R"({"sort": {"c": 1}, "skip": 100, "limit": 60})" },
        { R"({"u": {"$regex": "^u1"}})", R"({"sort": {"c": -1, "_id": 1}, "batchSize": 7})" },
        { R"({"$or": [{"u": "u5"}, {"g": 12}]})", "{}" },
    };
    std::vector<std::vector<std::string>> before;
    for (const Read& r : reads)
        before.push_back (server.findJson ("f", "sounds", r.filter, r.options, true));
    ASSERT_EQ (before[0].size(), 1u);
    for (int round = 0; round < 2; ++round)
    {
        server.stop();
        ASSERT_TRUE (server.start());
        // The reads go first, in a different order each round.
        for (size_t k = 0; k < std::size (reads); ++k)
        {
            size_t i = round == 0 ? k : std::size (reads) - 1 - k;
            EXPECT_EQ (server.findJson ("f", "sounds", reads[i].filter, reads[i].options, true), before[i]) << reads[i].filter << " round " << round;
        }
    }
}

} // namespace
