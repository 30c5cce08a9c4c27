// An insert's documents are written to the store beside their index work:
// whatever part of a batch a unique index refuses, the store ends up with
// exactly the documents the reply counted, in the order memory has them,
// through a SIGKILL and a restart.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

std::string docJson (int id, int unique)
{
    return "{\"_id\": " + std::to_string (id) + ", \"u\": " + std::to_string (unique) + ", \"t\": \"word" + std::to_string (id % 7) + " text\"}";
}

struct Reply
{
    int n = -1;
    std::vector<int> errorIndexes;
};

Reply insert (MongodTestServer& server, const std::string& coll, const std::vector<std::string>& docs, bool ordered)
{
    std::string cmd = "{\"insert\": \"" + coll + "\", \"ordered\": " + (ordered ? "true" : "false") + ", \"documents\": [";
    for (size_t i = 0; i < docs.size(); ++i)
        cmd += (i ? ", " : "") + docs[i];
    bson_t reply;
    Reply out;
    if (! server.command ("b", cmd + "]}", &reply))
        return out;
    bson_iter_t it, errs, err;
    if (bson_iter_init_find (&it, &reply, "n"))
        out.n = bson_iter_int32 (&it);
    if (bson_iter_init_find (&it, &reply, "writeErrors") && bson_iter_recurse (&it, &errs))
        while (bson_iter_next (&errs))
            if (bson_iter_recurse (&errs, &err) && bson_iter_find (&err, "index"))
                out.errorIndexes.push_back (bson_iter_int32 (&err));
    bson_destroy (&reply);
    return out;
}

// The collection as a client sees it: every document in natural order.
std::vector<std::string> everything (MongodTestServer& server, const std::string& coll) { return server.findJson ("b", coll, "{}", "{}", true); }

// The documents of a listing with the word, and how many the text index finds.
std::pair<size_t, size_t> withWord (MongodTestServer& server, const std::string& coll, const std::vector<std::string>& listing, const std::string& word)
{
    const auto listed =
        (size_t) std::count_if (listing.begin(), listing.end(), [&] (const std::string& d) { return d.find (word + " text") != std::string::npos; });
    return { listed, server.findJson ("b", coll, "{\"$text\": {\"$search\": \"" + word + "\"}}").size() };
}

} // namespace

// Batches small enough to be written one document at a time and large
// enough to be written beside their index work, ordered and not: the
// refused documents are one whose unique key a stored document has and one
// whose key an earlier document of the same batch has.
TEST (InsertBatchTest, TheStoreHoldsExactlyTheDocumentsTheReplyCounted)
{
    MongodTestServer server;
    int caseNumber = 0;
    // Of each case: a key the store holds, and one it must not (-2 when
    // every key of the batch but the refused ones is held).
    std::vector<std::pair<int, int>> keys;
    for (int size : { 12, 400 })
    {
        for (bool ordered : { true, false })
        {
            const std::string coll = "c" + std::to_string (caseNumber++);
            SCOPED_TRACE (coll + (ordered ? " ordered" : " unordered") + ", " + std::to_string (size) + " documents");
            bson_t reply;
            ASSERT_TRUE (server.command (
                "b",
                "{\"createIndexes\": \"" + coll
                    + "\", \"indexes\": [{\"key\": {\"u\": 1}, \"name\": \"u_1\", \"unique\": true}, {\"key\": {\"t\": \"text\"}, \"name\": \"t_text\"}]}",
                &reply));
            bson_destroy (&reply);
            ASSERT_EQ (insert (server, coll, { docJson (-1, -1) }, true).n, 1);

            // Position a reuses the stored document's key, position b the
            // key of position 1 of the batch.
            const int a = size / 3, b = 2 * size / 3;
            std::vector<std::string> batch;
            for (int i = 0; i < size; ++i)
                batch.push_back (docJson (i, i == a ? -1 : i == b ? 1 : i));
            const Reply r = insert (server, coll, batch, ordered);
            const std::vector<int> expectedErrors = ordered ? std::vector<int> { a } : std::vector<int> { a, b };
            EXPECT_EQ (r.errorIndexes, expectedErrors);
            EXPECT_EQ (r.n, ordered ? a : size - 2);

            // What the reply counted, in the batch's order after the stored one.
            std::vector<int> expectedIds { -1 };
            for (int i = 0; i < (ordered ? a : size); ++i)
                if (i != a && i != b)
                    expectedIds.push_back (i);
            keys.push_back ({ 0, ordered ? a + 1 : -2 });
            const auto before = everything (server, coll);
            ASSERT_EQ (before.size(), expectedIds.size());
            for (size_t i = 0; i < before.size(); ++i)
                ASSERT_NE (before[i].find ("\"_id\" : { \"$numberInt\" : \"" + std::to_string (expectedIds[i]) + "\" }"), std::string::npos) << before[i];
            // Every index holds what the collection holds.
            const auto [listed, found] = withWord (server, coll, before, "word3");
            EXPECT_EQ (found, listed);
            EXPECT_EQ (server.findJson ("b", coll, "{\"u\": 0}").size(), 1u);
        }
    }

    std::vector<std::vector<std::string>> before;
    for (int i = 0; i < caseNumber; ++i)
        before.push_back (everything (server, "c" + std::to_string (i)));
    server.stop (true);
    ASSERT_TRUE (server.start());
    for (int i = 0; i < caseNumber; ++i)
    {
        const std::string coll = "c" + std::to_string (i);
        EXPECT_EQ (everything (server, coll), before[(size_t) i]) << coll;
        // The unique index came back from the store: a held key is refused,
        // the key of a document that was not stored is free.
        EXPECT_EQ (insert (server, coll, { docJson (100000, keys[(size_t) i].first) }, true).n, 0) << coll;
        EXPECT_EQ (insert (server, coll, { docJson (100001, keys[(size_t) i].second) }, true).n, 1) << coll;
        const auto [listed, found] = withWord (server, coll, before[(size_t) i], "word3");
        EXPECT_EQ (found, listed) << coll;
    }
}
