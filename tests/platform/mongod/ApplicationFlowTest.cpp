// The shapes the application sends: its index set, the bulk upsert queue
// with the three-branch filter, and the local search filter.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

namespace
{

// Each branch of the $or finds an existing sound in its own way: by user and id, by user and file
// path, or by id alone for a "CloudCache" entry of the signed-in user. The second branch excludes
// the path "Cloud", since many sounds may share it and would otherwise overwrite each other. The
// caller destroys the returned document.
bson_t* upsertFilter (const char* user, const char* uuid, const char* path, const char* signedIn)
{
    return BCON_NEW ("$or", "[", "{", "$and", "[", "{", "userId", BCON_UTF8 (user), "}", "{", "veskUUID", BCON_UTF8 (uuid), "}", "]", "}", "{", "$and", "[",
                     "{", "userId", BCON_UTF8 (user), "}", "{", "filePath", BCON_UTF8 (path), "}", "{", "filePath", "{", "$ne", "Cloud", "}", "}", "]", "}",
                     "{", "$and", "[", "{", "veskUUID", BCON_UTF8 (uuid), "}", "{", "userId", "{", "$eq", BCON_UTF8 (signedIn), "}", "}", "{", "filePath", "{",
                     "$eq", "CloudCache", "}", "}", "]", "}", "]");
}

struct Sound
{
    const char* user;
    const char* uuid;
    const char* path;
    const char* name;
};

// Runs one ordered bulk of upserts; returns {nUpserted, nMatched}.
std::pair<int, int> flush (MongodTestServer& s, const std::vector<Sound>& sounds)
{
    mongoc_collection_t* c = s.collection ("qfnOrvanta_x", "sounds");
    // Null options leave the bulk ordered, so each upsert sees what the ones before it wrote.
    mongoc_bulk_operation_t* bulk = mongoc_collection_create_bulk_operation_with_opts (c, nullptr);
    for (const Sound& snd : sounds)
    {
        bson_t* q = upsertFilter (snd.user, snd.uuid, snd.path, "me");
        // An upsert through an $or with several branches takes no fields from the filter, so $set
        // has to supply the id, user and path too. $addToSet keeps "lib1" from being added twice
        // when a sound is sent again.
        bson_t* u =
            BCON_NEW ("$set", "{", "veskUUID", BCON_UTF8 (snd.uuid), "userId", BCON_UTF8 (snd.user), "filePath", BCON_UTF8 (snd.path), "filename",
                      BCON_UTF8 (snd.name), "searchable", BCON_UTF8 (snd.name), "}", "$addToSet", "{", "userLib", "{", "$each", "[", "lib1", "]", "}", "}");
        bson_t* o = BCON_NEW ("upsert", BCON_BOOL (true));
        bson_error_t err;
        EXPECT_TRUE (mongoc_bulk_operation_update_one_with_opts (bulk, q, u, o, &err)) << err.message;
        // The bulk keeps its own copies, so these can go before it is executed.
        bson_destroy (q);
        bson_destroy (u);
        bson_destroy (o);
    }
    bson_t reply;
    bson_error_t err;
    EXPECT_TRUE (mongoc_bulk_operation_execute (bulk, &reply, &err)) << err.message;
    bson_iter_t it;
    // A missing counter gives -1, which no expected pair contains. An inserted sound counts as
    // upserted, not as matched.
    int upserted = bson_iter_init_find (&it, &reply, "nUpserted") ? bson_iter_int32 (&it) : -1;
    int matched = bson_iter_init_find (&it, &reply, "nMatched") ? bson_iter_int32 (&it) : -1;
    bson_destroy (&reply);
    mongoc_bulk_operation_destroy (bulk);
    mongoc_collection_destroy (c);
    return { upserted, matched };
}

TEST (ApplicationFlowTest, IndexSetUpsertQueueAndSearchFilter)
{
    MongodTestServer s;
    const char* keys[] = { R"({"filePath": 1})", R"({"veskUUID": -1, "userId": -1})", R"({"searchable": "text"})", R"({"category": -1})",
                           R"({"userLib": -1})", R"({"collectionsToSync": -1})",      R"({"userId": -1})",         R"({"veskUUID": -1})",
                           R"({"soundID": -1})" };
    std::vector<std::string> names { "_id_" };
    // The second round asks for the same indexes again, which must succeed without adding any;
    // names are therefore recorded only once.
    for (int round = 0; round < 2; ++round)
    {
        for (const char* k : keys)
        {
            bson_t* key = fromJson (k);
            char* name = mongoc_collection_keys_to_index_string (key);
            if (round == 0)
                names.push_back (name);
            // Only the key with both veskUUID and a closing userId is made unique; {"userId": -1}
            // and {"veskUUID": -1} each fail one of the two searches.
            bson_t* cmd =
                BCON_NEW ("createIndexes", BCON_UTF8 ("sounds"), "indexes", "[", "{", "key", BCON_DOCUMENT (key), "name", BCON_UTF8 (name), "unique",
                          BCON_BOOL (std::string (k).find ("userId\": -1}") != std::string::npos && std::string (k).find ("veskUUID") != std::string::npos),
                          "}", "]");
            bson_t reply;
            bson_error_t err;
            EXPECT_TRUE (mongoc_client_command_simple (s.client(), "qfnOrvanta_x", cmd, nullptr, &reply, &err)) << k << ": " << err.message;
            bson_destroy (&reply);
            bson_destroy (cmd);
            bson_free (name);
            bson_destroy (key);
        }
    }
    std::vector<std::string> listed;
    for (const auto& d : s.findJson ("qfnOrvanta_x", "sounds", "{}"))
        listed.push_back (d); // collection exists, empty
    EXPECT_TRUE (listed.empty());
    bson_t* r = s.commandReply ("qfnOrvanta_x", R"({"listIndexes": "sounds"})");
    bson_iter_t it, batch;
    // The iterators point into r, so it is destroyed only after the names have been copied out.
    ASSERT_TRUE (bson_iter_init (&it, r) && bson_iter_find_descendant (&it, "cursor.firstBatch", &it) && bson_iter_recurse (&it, &batch));
    std::vector<std::string> got;
    while (bson_iter_next (&batch))
    {
        bson_iter_t f;
        if (bson_iter_recurse (&batch, &f) && bson_iter_find (&f, "name"))
            got.push_back (bson_iter_utf8 (&f, nullptr));
    }
    bson_destroy (r);
    // The order counts as well: the automatic _id_ index first, then the others as they were
    // created.
    EXPECT_EQ (got, names);
    EXPECT_EQ (names[2], "veskUUID_-1_userId_-1");
    EXPECT_EQ (names[3], "searchable_text");

    // The store is empty, so all three are inserted.
    EXPECT_EQ (flush (s,
                      { { "me", "u1", "/a/door.wav", "door slam" }, { "me", "u2", "/a/wood.wav", "wood creak" }, { "system", "u3", "Cloud", "cloud door" } }),
               std::make_pair (3, 0));
    // Same sounds again, one found by its file path under a new id.
    EXPECT_EQ (flush (s, { { "me", "u1", "/a/door.wav", "door slam" }, { "me", "u9", "/a/wood.wav", "wood creak renamed" } }), std::make_pair (0, 2));
    // The path branch matched the sound stored as u2, and $set gave it the id u9, so the total
    // stays at three.
    EXPECT_EQ (s.findJson ("qfnOrvanta_x", "sounds", R"({"veskUUID": "u9"})").size(), 1u);
    EXPECT_EQ (s.findJson ("qfnOrvanta_x", "sounds", "{}").size(), 3u);

    // The local search filter: ownership, collections, text and patterns.
    const char* search = R"x({"$and": [{"$or": [{"userId": "me"}, {"userId": "system"}]},
        {"userLib": {"$in": ["lib1"]}},
        {"$text": {"$search": "door"}},
        {"searchable": {"$nin": [{"$regularExpression": {"pattern": "(?i)( creak )", "options": ""}}]}},
        {"$and": [{"searchable": {"$in": [{"$regularExpression": {"pattern": "(?i)(?=.*slam)", "options": ""}}]}}]}]})x";
    // "door" finds u1 and u3, whose text is "cloud door"; the slam pattern then leaves only u1.
    auto found = s.findJson ("qfnOrvanta_x", "sounds", search, R"({"sort": {"filename_normalized": 1}, "batchSize": 50})");
    ASSERT_EQ (found.size(), 1u);
    EXPECT_NE (found[0].find ("\"u1\""), std::string::npos);
    // An empty $in matches nothing, even though "me" owns two sounds.
    EXPECT_TRUE (s.findJson ("qfnOrvanta_x", "sounds", R"({"$and": [{"userId": "me"}, {"userLib": {"$in": []}}]})").empty());
}

} // namespace
