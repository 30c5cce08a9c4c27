// $text search with stemming, phrases and negations, and regular
// expressions with PCRE semantics.

#include "MongodTestServer.h"

#include "Regex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

// Documents without an _id are skipped, so the result can be shorter than docs. Sorting is the
// default because a find without a sort promises no order, while the expected lists are ascending;
// pass false to keep the server's order.
std::vector<int> idsOf (const std::vector<std::string>& docs, bool sorted = true)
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
    if (sorted)
        std::sort (out.begin(), out.end());
    return out;
}

// Escapes only quotes and backslashes, so the input must hold no control characters. A phrase
// search needs this: its own quotes would otherwise end the JSON string early.
std::string quoteJson (const std::string& s)
{
    std::string out = "\"";
    for (char c : s)
    {
        if (c == '"' || c == '\\')
            out.push_back ('\\');
        out.push_back (c);
    }
    return out + "\"";
}

// GoogleTest builds a new fixture object for each test, so the server member and the documents
// from SetUp are fresh and a test may change them freely.
class TextSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Document 7 has "door" only in a field the index leaves out, so no search may return it.
        // Document 5 holds the term three times once "doors" is stemmed, which gives it the top
        // score for "door".
        server.insertJson ("t", "sounds",
                           {
                               R"({"_id": 1, "searchable": "Door slam wooden heavy"})",
                               R"({"_id": 2, "searchable": "Car door closing"})",
                               R"({"_id": 3, "searchable": "Wood creak"})",
                               R"({"_id": 4, "searchable": "Café ambience crowd"})",
                               R"({"_id": 5, "searchable": "doors slamming loudly, door door"})",
                               R"({"_id": 6, "searchable": "metal impact"})",
                               R"({"_id": 7, "other": "door"})",
                           });
        // The index comes after the insert, so it has to be built from documents already stored.
        bson_t reply;
        EXPECT_TRUE (server.command ("t", R"({"createIndexes": "sounds", "indexes": [{"key": {"searchable": "text"}, "name": "searchable_text"}]})", &reply));
        bson_destroy (&reply);
    }
    MongodTestServer server;
};

TEST_F (TextSearchTest, SearchStringsFindTheRightDocuments)
{
    // Plain terms are alternatives: "door wood" adds 3 to the matches of "door". Quoted phrases
    // must all occur as written, so "door slam" misses the "doors slamming" of 5, while "slam"
    // alone is found inside "slamming". A leading minus removes matches, and a search with nothing
    // but negations finds nothing, as does the stop word "the". The hyphen inside "metal-impact"
    // separates two words and negates nothing.
    struct Case
    {
        const char* search;
        std::vector<int> expected;
    } cases[] = {
        { "door", { 1, 2, 5 } },
        { "DOORS", { 1, 2, 5 } },
        { "slam", { 1, 5 } },
        { "cafe", { 4 } },
        { "door wood", { 1, 2, 3, 5 } },
        { "\"door slam\"", { 1 } },
        { "\"slam\" \"door\"", { 1, 5 } },
        { "door -car", { 1, 5 } },
        { "door -\"car door\"", { 1, 5 } },
        { "-door", {} },
        { "the", {} },
        { "metal-impact", { 6 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.search);
        std::string filter = std::string (R"({"$text": {"$search": )") + quoteJson (c.search) + "}}";
        EXPECT_EQ (idsOf (server.findJson ("t", "sounds", filter)), c.expected);
    }
}

TEST_F (TextSearchTest, ScoresSortAndProject)
{
    auto docs = server.findJson ("t", "sounds", R"({"$text": {"$search": "door"}})",
                                 R"({"projection": {"score": {"$meta": "textScore"}}, "sort": {"score": {"$meta": "textScore"}}})");
    ASSERT_EQ (docs.size(), 3u);
    // Starts far above the scores expected here, so the first document passes the descending
    // check.
    double last = 1e9;
    for (const auto& d : docs)
    {
        bson_t* b = fromJson (d);
        bson_iter_t it;
        ASSERT_TRUE (bson_iter_init_find (&it, b, "score"));
        double s = bson_iter_as_double (&it);
        EXPECT_LE (s, last);
        last = s;
        bson_destroy (b);
    }
    // Passing false matters: sorted ids would put 1 in front whatever the scores were.
    EXPECT_EQ (idsOf (docs, false).front(), 5); // the most frequent use of the term
}

TEST_F (TextSearchTest, AnUpdatedTextKeepsItsTermsAndDropsTheOldOnes)
{
    // Document 1 keeps "door", loses "slam" and "wooden", gains "hinge"; its
    // score for "door" grows with the term's share of its words.
    auto scoreOf = [this] (int id, const std::string& term)
    {
        const auto docs =
            server.findJson ("t", "sounds", R"({"$text": {"$search": )" + quoteJson (term) + "}}", R"({"projection": {"score": {"$meta": "textScore"}}})");
        for (const auto& d : docs)
        {
            bson_t* b = fromJson (d);
            bson_iter_t it;
            // Stays negative unless this document has the wanted _id and a score, so a score of 0
            // still counts as found.
            double score = -1;
            // Each find starts again from the top of the document, so the order of _id and score
            // in the result doesn't matter.
            if (bson_iter_init_find (&it, b, "_id") && bson_iter_as_int64 (&it) == id && bson_iter_init_find (&it, b, "score"))
                score = bson_iter_as_double (&it);
            bson_destroy (b);
            if (score >= 0)
                return score;
        }
        return -1.0;
    };
    auto idsFor = [this] (const std::string& search)
    { return idsOf (server.findJson ("t", "sounds", R"({"$text": {"$search": )" + quoteJson (search) + "}}")); };

    // Must be read before the update: "door" is then one of four words, afterwards two of three.
    const double before = scoreOf (1, "door");
    bson_t reply;
    ASSERT_TRUE (server.command ("t", R"({"update": "sounds", "updates": [{"q": {"_id": 1}, "u": {"$set": {"searchable": "door hinge door"}}}]})", &reply));
    bson_destroy (&reply);

    EXPECT_GT (scoreOf (1, "door"), before);
    EXPECT_EQ (idsFor ("door"), (std::vector<int> { 1, 2, 5 }));
    // Only 5 is left, through the stem of "slamming".
    EXPECT_EQ (idsFor ("slam"), (std::vector<int> { 5 }));
    EXPECT_TRUE (idsFor ("wooden").empty());
    // "wood" and "wooden" are separate terms, so losing "wooden" leaves this result at document 3.
    EXPECT_EQ (idsFor ("wood"), (std::vector<int> { 3 }));
    EXPECT_EQ (idsFor ("hinge"), (std::vector<int> { 1 }));
    EXPECT_EQ (idsFor ("\"door hinge\""), (std::vector<int> { 1 }));
}

TEST_F (TextSearchTest, OneTextIndexPerCollection)
{
    bson_t reply;
    bson_error_t err;
    // Repeats the fixture's index exactly, which succeeds without creating anything.
    EXPECT_TRUE (server.command ("t", R"({"createIndexes": "sounds", "indexes": [{"key": {"searchable": "text"}, "name": "searchable_text"}]})", &reply));
    bson_destroy (&reply);
    EXPECT_FALSE (server.command ("t", R"({"createIndexes": "sounds", "indexes": [{"key": {"other": "text"}, "name": "other_text"}]})", &reply, &err));
    // 85 is MongoDB's IndexOptionsConflict: a second text index is refused even with another key
    // and name.
    EXPECT_EQ (err.code, 85u);
    bson_destroy (&reply);
    auto idx = server.findJson ("t", "sounds", "{}"); // collection still readable
    EXPECT_EQ (idx.size(), 7u);
}

class RegexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Document 3 matches when one element of its array does. The number in 4 matches no
        // pattern, so it turns up under the negated filters. The \n in 5 is a JSON escape and
        // reaches the server as a real line break, for the m and s options.
        server.insertJson ("r", "s",
                           {
                               R"({"_id": 1, "s": "Hello World"})",
                               R"({"_id": 2, "s": "hello there"})",
                               R"({"_id": 3, "s": ["x", "say HELLO"]})",
                               R"({"_id": 4, "s": 5})",
                               R"({"_id": 5, "s": "foo\nbar"})",
                               R"({"_id": 6, "s": "wordplay"})",
                           });
    }
    MongodTestServer server;
};

TEST_F (RegexTest, PatternsAndOptions)
{
    struct Case
    {
        // Some filters use the R"x( delimiter because their pattern ends in a parenthesis followed
        // by a quote, which would close a plain raw string.
        const char* filter;
        std::vector<int> expected;
    } cases[] = {
        { R"({"s": {"$regularExpression": {"pattern": "^hello", "options": ""}}})", { 2 } },
        { R"({"s": {"$regularExpression": {"pattern": "^hello", "options": "i"}}})", { 1, 2 } },
        { R"({"s": {"$regex": "(?i)hello"}})", { 1, 2, 3 } },
        { R"({"s": {"$regex": "^bar", "$options": "m"}})", { 5 } },
        { R"({"s": {"$regex": "foo.bar", "$options": "s"}})", { 5 } },
        { R"({"s": {"$regex": "h e l l o", "$options": "xi"}})", { 1, 2, 3 } },
        { R"({"s": {"$regex": "\\bworld\\b", "$options": "i"}})", { 1 } },
        { R"({"s": {"$regex": "\\bword\\b"}})", {} },
        { R"({"s": {"$regex": "(?i)^(?=.*hello)(?=.*world).*$"}})", { 1 } },
        { R"({"s": {"$in": [{"$regularExpression": {"pattern": "^x$", "options": ""}}, "hello there"]}})", { 2, 3 } },
        { R"({"s": {"$nin": [{"$regularExpression": {"pattern": "hello", "options": "i"}}]}})", { 4, 5, 6 } },
        { R"({"s": {"$not": {"$regularExpression": {"pattern": "hello", "options": "i"}}}})", { 4, 5, 6 } },
        { R"({"s": {"$regex": "5"}})", {} },
        { R"x({"s": {"$regex": "(?=.*bar)"}})x", { 5 } },
        { R"x({"s": {"$regex": "(?i)(?=.*WORLD)"}})x", { 1 } },
        { R"x({"s": {"$regex": "(?i)(?=.*?there)"}})x", { 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.filter);
        EXPECT_EQ (idsOf (server.findJson ("r", "s", c.filter)), c.expected);
    }
}

TEST_F (RegexTest, InvalidAndPathologicalPatternsAnswerErrors)
{
    // The final b makes ^(a+)+$ fail, and a backtracking matcher then tries the ways to split the
    // run: 2^39 for all forty letters alone. The server has to give up with an error instead of
    // running on.
    server.insertJson ("r", "s", { std::string (R"({"_id": 9, "s": ")") + std::string (40, 'a') + "b\"}" });
    for (const char* filter : { R"({"s": {"$regex": "(unclosed"}})", R"({"s": {"$regex": "^(a+)+$"}})" })
    {
        SCOPED_TRACE (filter);
        EXPECT_THROW (server.findJson ("r", "s", filter), std::runtime_error);
    }
    // The server is still there.
    EXPECT_EQ (idsOf (server.findJson ("r", "s", R"({"_id": 9})")), std::vector<int> { 9 });
}

// A chain of look-aheads is searched by first looking for each of its parts
// alone; whatever the subject (lines, case, order, back references), the
// answer is the one the whole pattern gives.
TEST (RegexSearchTest, LookaheadChainsAnswerWhatTheWholePatternAnswers)
{
    // Parts found alone don't prove a match: "dog\nbark" holds both words, but without the s
    // option no single position sees both. In the back reference pattern \1 means the "a" of the
    // first look-ahead; taken alone, the second part would count its own "b" as group 1 and miss
    // "ba", which the whole pattern matches.
    const char* patterns[][2] = {
        { "(?i)(?=.*dog)(?=.*bark)", "" },
        { "(?=.*dog)(?=.*bark)", "" },
        { "(?=.*dog)(?=.*bark)", "s" },
        { "(?=.*dog)(?=.*bark)", "m" },
        { "(?=.*(a))(?=.*(b)\\1)", "" },
        { "(?i)(?=.*d[o]g)(?=.*b|c)(?=.*x?)", "" },
        { "(?=.*(?:dog|cat))(?=.*\\bbark\\b)", "" },
    };
    const char* subjects[] = { "dog bark", "BARK DOG", "dog\nbark", "bark\ndog\nbark dog", "dogbark", "ba", "bb a", "a ba", "cat bark", "catbarks", "", "dog" };
    for (const auto& p : patterns)
    {
        // The two differ only in the last argument; the whole-pattern search serves as the
        // reference, so no expected answers are listed.
        auto split = mongod::Regex::compile (p[0], p[1], 2, true);
        auto whole = mongod::Regex::compile (p[0], p[1], 2, false);
        for (const char* s : subjects)
        {
            SCOPED_TRACE (std::string (p[0]) + " /" + p[1] + " on \"" + s + "\"");
            EXPECT_EQ (split->search (s, strlen (s)), whole->search (s, strlen (s)));
        }
    }
    // The leading (?i) is not a part of its own, so two look-aheads give two parts.
    EXPECT_EQ (mongod::Regex::requiredParts ("(?i)(?=.*dog)(?=.*bark)").size(), 2u);
}

} // namespace
