// A large update command gives what its statements give one by one: the
// same replies (counts, upserts, write errors by statement) and the same
// documents, also when statements find, change and create documents that
// later statements of the same command look for.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
// Runs the same random update statements against two equally seeded collections, once as a single
// command and once as a command per statement, and compares what comes out. makeStatements builds
// the list, addReply folds the replies of either run into an Outcome, and documentsWithoutIds
// reads back what a collection holds in the end. Both runs must take the same list in the same
// order, because a statement's effect depends on what the ones before it wrote.
struct Outcome
{
    long n = 0;
    long nModified = 0;
    std::vector<int> upserted; // statement indexes
    std::vector<std::pair<int, int>> errors; // statement index, code
};

// Adds to the totals instead of setting them, so one Outcome can take the replies of many
// commands. A command of one statement reports index 0; with indexOffset 17 that becomes 17, the
// index the statement has in the large command. The reply stays the caller's to destroy.
void addReply (Outcome& out, const bson_t* reply, int indexOffset)
{
    bson_iter_t it;
    if (bson_iter_init_find (&it, reply, "n"))
        out.n += bson_iter_as_int64 (&it);
    if (bson_iter_init_find (&it, reply, "nModified"))
        out.nModified += bson_iter_as_int64 (&it);
    bson_iter_t list, entry;
    if (bson_iter_init_find (&list, reply, "upserted") && bson_iter_recurse (&list, &entry))
        while (bson_iter_next (&entry))
        {
            bson_iter_t field;
            if (bson_iter_recurse (&entry, &field) && bson_iter_find (&field, "index"))
                out.upserted.push_back (indexOffset + (int) bson_iter_as_int64 (&field));
        }
    if (bson_iter_init_find (&list, reply, "writeErrors") && bson_iter_recurse (&list, &entry))
        while (bson_iter_next (&entry))
        {
            bson_iter_t field;
            // -1 marks a field the entry lacks; the entry is recorded all the same, so the number
            // of errors stays comparable.
            int index = -1, code = -1;
            if (bson_iter_recurse (&entry, &field) && bson_iter_find (&field, "index"))
                index = indexOffset + (int) bson_iter_as_int64 (&field);
            // Recursing again goes back to the entry's first field: bson_iter_find only moves
            // forward and would miss a code that stands before the index.
            if (bson_iter_recurse (&entry, &field) && bson_iter_find (&field, "code"))
                code = (int) bson_iter_as_int64 (&field);
            out.errors.emplace_back (index, code);
        }
}

// Statements over keys that repeat, so that statements meet the documents
// earlier ones changed or made.
std::vector<std::string> makeStatements (std::mt19937& random, int count)
{
    auto pick = [&] (int n) { return (int) (random() % (unsigned) n); };
    auto k = [&] { return "\"k" + std::to_string (pick (30)) + "\""; };
    // The test seeds p0 to p59, so p60 to p89 name no document at first and give upserts something
    // to create.
    auto p = [&] { return "\"p" + std::to_string (pick (90)) + "\""; };
    std::vector<std::string> statements;
    for (int i = 0; i < count; ++i)
    {
        std::string q;
        switch (pick (6))
        {
            case 0:
                q = "{\"k\": " + k() + "}";
                break;
            case 1:
                q = "{\"$or\": [{\"k\": " + k() + "}, {\"p\": " + p() + "}]}";
                break;
            case 2:
                q = "{\"$and\": [{\"tag\": \"t\"}, {\"p\": " + p() + "}]}";
                break;
            case 3:
                // The seeded n runs from 0 to 295, so a bound of 295 or more matches nothing until
                // some $inc has raised an n.
                q = "{\"n\": {\"$gt\": " + std::to_string (pick (400)) + "}}";
                break;
            case 4:
                q = "{\"k\": {\"$in\": [" + k() + ", " + k() + "]}}";
                break;
            default:
                // Seeded document i pairs p i with k i % 30, for example p31 with k1, so a random
                // pair seldom matches and often leads to an upsert.
                q = "{\"p\": " + p() + ", \"k\": " + k() + "}";
                break;
        }
        std::string u;
        switch (pick (4))
        {
            case 0:
                // No other statement writes this value of last, so a matched document changes even
                // when it already holds the drawn k.
                u = "{\"$set\": {\"k\": " + k() + ", \"last\": " + std::to_string (i) + "}}";
                break;
            case 1:
                // The test puts a unique index on p, so this is refused when another document
                // already holds the drawn value.
                u = "{\"$set\": {\"p\": " + p() + ", \"last\": " + std::to_string (i) + "}}";
                break;
            case 2:
                u = "{\"$inc\": {\"n\": 1}}";
                break;
            default:
                u = "{\"$set\": {\"last\": " + std::to_string (i) + ", \"tag\": \"t\"}}";
                break;
        }
        const bool upsert = pick (10) < 3;
        const bool multi = pick (10) < 2;
        statements.push_back ("{\"q\": " + q + ", \"u\": " + u + ", \"upsert\": " + (upsert ? "true" : "false") + ", \"multi\": " + (multi ? "true" : "false")
                              + "}");
    }
    return statements;
}

// Generated _id values differ between the two collections, so they are left out. Sorting removes
// the order of storage from the comparison, while repeated documents still count.
std::vector<std::string> documentsWithoutIds (MongodTestServer& server, const std::string& coll)
{
    auto docs = server.findJson ("u", coll, "{}", "{\"projection\": {\"_id\": 0}}");
    std::sort (docs.begin(), docs.end());
    return docs;
}
} // namespace

TEST (UpdateBatchTest, ALargeCommandEqualsItsStatementsOneByOne)
{
    MongodTestServer server;
    for (int round = 0; round < 3; ++round)
    {
        const std::string whole = "whole" + std::to_string (round), single = "single" + std::to_string (round);
        std::vector<std::string> seed;
        for (int i = 0; i < 60; ++i)
            seed.push_back ("{\"k\": \"k" + std::to_string (i % 30) + "\", \"p\": \"p" + std::to_string (i) + "\", \"n\": " + std::to_string (i * 5)
                            + ", \"tag\": \"t\"}");
        for (const auto& coll : { whole, single })
        {
            // Inserted before the unique index exists; its build succeeds because the seeded p
            // values are all distinct.
            server.insertJson ("u", coll, seed);
            // A unique index makes some statements fail, in turn.
            bson_t reply;
            ASSERT_TRUE (server.command ("u",
                                         "{\"createIndexes\": \"" + coll
                                             + "\", \"indexes\": [{\"key\": {\"p\": 1}, \"name\": \"p_1\", \"unique\": true}, "
                                               "{\"key\": {\"k\": 1}, \"name\": \"k_1\"}]}",
                                         &reply));
            bson_destroy (&reply);
        }

        std::mt19937 random (7 + (unsigned) round);
        const auto statements = makeStatements (random, 600);
        Outcome together, apart;
        std::string all;
        for (const auto& s : statements)
            all += (all.empty() ? "" : ", ") + s;
        bson_t reply;
        // Unordered, so that a refused statement does not stop the later ones, just as it cannot
        // stop the separate commands below. Refused statements show up in writeErrors; the command
        // itself still has to succeed.
        ASSERT_TRUE (server.command ("u", "{\"update\": \"" + whole + "\", \"ordered\": false, \"updates\": [" + all + "]}", &reply));
        addReply (together, &reply, 0);
        bson_destroy (&reply);
        for (size_t i = 0; i < statements.size(); ++i)
        {
            ASSERT_TRUE (server.command ("u", "{\"update\": \"" + single + "\", \"updates\": [" + statements[i] + "]}", &reply));
            addReply (apart, &reply, (int) i);
            bson_destroy (&reply);
        }

        EXPECT_EQ (together.n, apart.n) << "round " << round;
        EXPECT_EQ (together.nModified, apart.nModified) << "round " << round;
        EXPECT_EQ (together.upserted, apart.upserted) << "round " << round;
        EXPECT_EQ (together.errors, apart.errors) << "round " << round;
        // Without at least one upsert and one error, the comparisons above could hold without
        // having tested either.
        EXPECT_FALSE (together.upserted.empty());
        EXPECT_FALSE (together.errors.empty());
        EXPECT_EQ (documentsWithoutIds (server, whole), documentsWithoutIds (server, single)) << "round " << round;
    }
}
