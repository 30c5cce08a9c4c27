// Upserts whose filter is an $or of equality branches, as the scanner flushes
// sounds: the branches are answered from the indexes, and the outcome must be
// the same as matching every document.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

namespace
{

// Same owner and sound, or same owner and local file (never the "Cloud"
// placeholder), or the signed-in user's stub of this cloud sound.
std::string flushFilter (const std::string& user, const std::string& uuid, const std::string& path, const std::string& signedIn)
{
    return R"({"$or": [{"$and": [{"userId": ")" + user + R"("}, {"veskUUID": ")" + uuid + R"("}]}, )" + R"({"$and": [{"userId": ")" + user
           + R"("}, {"filePath": ")" + path + R"("}, {"filePath": {"$ne": "Cloud"}}]}, )" + R"({"$and": [{"veskUUID": ")" + uuid + R"("}, {"userId": {"$eq": ")"
           + signedIn + R"("}}, {"filePath": {"$eq": "CloudCache"}}]}]})";
}

std::string upsert (const std::string& user, const std::string& uuid, const std::string& path, const std::string& name)
{
    return R"({"q": )" + flushFilter (user, uuid, path, "me") + R"(, "u": {"$set": {"veskUUID": ")" + uuid + R"(", "userId": ")" + user + R"(", "filePath": ")"
           + path + R"(", "name": ")" + name + R"("}}, "upsert": true})";
}

struct FlushCase
{
    const char* what;
    std::string op;
    int upserted; // 1: a new document, 0: an existing one was updated
    int errorCode; // 0: none
};

void run (MongodTestServer& server, const std::string& json, bson_t* reply) { ASSERT_TRUE (server.command ("s", json, reply)) << json; }

int intAt (const bson_t* doc, const char* path)
{
    bson_iter_t it;
    if (! bson_iter_init (&it, doc) || ! bson_iter_find_descendant (&it, path, &it))
        return -1;
    return (int) bson_iter_as_int64 (&it);
}

TEST (OrUpsertTest, EqualityBranchesMatchLikeAFullScan)
{
    MongodTestServer server;
    // "ix" has the sound indexes, "plain" none; both start with the same
    // documents, among them a cloud stub of the signed-in user.
    std::vector<std::string> docs;
    for (int i = 0; i < 300; ++i)
        docs.push_back ("{\"veskUUID\": \"u" + std::to_string (i) + "\", \"userId\": \"" + (i % 3 ? "me" : "system") + "\", \"filePath\": \"/lib/f"
                        + std::to_string (i) + ".wav\", \"name\": \"old\"}");
    docs.push_back (R"({"veskUUID": "cloud1", "userId": "me", "filePath": "CloudCache", "name": "stub"})");
    docs.push_back (R"({"veskUUID": "cloud2", "userId": "me", "filePath": "Cloud", "name": "placeholder"})");
    server.insertJson ("s", "ix", docs);
    server.insertJson ("s", "plain", docs);
    bson_t reply;
    run (server, R"({"createIndexes": "ix", "indexes": [{"key": {"filePath": 1}, "name": "filePath_1"},
        {"key": {"veskUUID": -1, "userId": -1}, "name": "veskUUID_-1_userId_-1", "unique": true},
        {"key": {"userId": -1}, "name": "userId_-1"}, {"key": {"veskUUID": -1}, "name": "veskUUID_-1"}]})",
         &reply);
    bson_destroy (&reply);

    const std::vector<FlushCase> cases = {
        { "new sound", upsert ("me", "new1", "/lib/new1.wav", "n1"), 1, 0 },
        { "same owner and sound, moved file", upsert ("me", "u1", "/lib/moved1.wav", "n2"), 0, 0 },
        { "same owner and file, new sound id", upsert ("me", "other2", "/lib/f2.wav", "n3"), 0, 0 },
        { "other owner of the same file", upsert ("me", "u3", "/lib/f3.wav", "n4"), 1, 0 },
        { "cloud placeholder path never matches by path", upsert ("me", "cloud3", "Cloud", "n5"), 1, 0 },
        { "signed-in user's cloud stub", upsert ("system", "cloud1", "/lib/c1.wav", "n6"), 0, 0 },
        { "owner system by sound", upsert ("system", "u6", "/lib/f6b.wav", "n7"), 0, 0 },
        // Matches u4 by file, but takes the sound id of u5 under the same owner.
        { "update colliding with the unique key", upsert ("me", "u5", "/lib/f4.wav", "n8"), 0, 11000 },
        { "new sound after an error", upsert ("me", "new2", "/lib/new2.wav", "n9"), 1, 0 },
    };
    std::string bulk;
    for (const auto& c : cases)
        bulk += (bulk.empty() ? "" : ", ") + c.op;
    for (const std::string coll : { "ix", "plain" })
    {
        SCOPED_TRACE (coll);
        // One unordered bulk, as the flush sends it; the plain collection
        // has no unique index, so only "ix" reports the collision.
        run (server, "{\"update\": \"" + coll + "\", \"ordered\": false, \"updates\": [" + bulk + "]}", &reply);
        int expectedUpserts = 0, expectedErrors = 0;
        for (size_t i = 0; i < cases.size(); ++i)
        {
            expectedUpserts += cases[i].upserted;
            if (cases[i].errorCode && coll == "ix")
                ++expectedErrors;
        }
        bson_iter_t it;
        int upserts = 0;
        if (bson_iter_init_find (&it, &reply, "upserted") && BSON_ITER_HOLDS_ARRAY (&it))
        {
            bson_iter_t arr;
            bson_iter_recurse (&it, &arr);
            while (bson_iter_next (&arr))
            {
                bson_iter_t f;
                bson_iter_recurse (&arr, &f);
                ASSERT_TRUE (bson_iter_find (&f, "index"));
                size_t index = (size_t) bson_iter_as_int64 (&f);
                ASSERT_LT (index, cases.size());
                EXPECT_EQ (cases[index].upserted, 1) << cases[index].what;
                ++upserts;
            }
        }
        EXPECT_EQ (upserts, expectedUpserts) << toJson (&reply);
        EXPECT_EQ (intAt (&reply, "n"), (int) cases.size() - expectedErrors) << toJson (&reply);
        if (coll == "ix")
        {
            EXPECT_EQ (intAt (&reply, "writeErrors.0.index"), 7) << toJson (&reply);
            EXPECT_EQ (intAt (&reply, "writeErrors.0.code"), 11000) << toJson (&reply);
        }
        bson_destroy (&reply);
    }
    // Apart from the collision, both collections end up the same.
    const std::string opts = R"({"projection": {"_id": 0}, "sort": {"veskUUID": 1, "userId": 1, "filePath": 1}})";
    std::vector<std::string> ix = server.findJson ("s", "ix", R"({"name": {"$ne": "n8"}})", opts);
    std::vector<std::string> plain = server.findJson ("s", "plain", R"({"name": {"$ne": "n8"}, "filePath": {"$ne": "/lib/f4.wav"}})", opts);
    std::vector<std::string> ixWithoutF4;
    for (const auto& d : ix)
        if (d.find ("/lib/f4.wav") == std::string::npos)
            ixWithoutF4.push_back (d);
    EXPECT_EQ (ixWithoutF4, plain);
    EXPECT_EQ (server.findJson ("s", "ix", R"({"filePath": "/lib/f4.wav"})").size(), 1u);
    EXPECT_EQ (server.findJson ("s", "ix", R"({"veskUUID": "cloud1"})", R"({"projection": {"_id": 0, "userId": 1, "name": 1}})"),
               std::vector<std::string> { R"({ "userId" : "system", "name" : "n6" })" });
}

} // namespace
