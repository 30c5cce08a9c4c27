// Writes from several connections at once: an update is applied in memory
// and stored after the data lock is let go, so another write (or read) can
// run while it reaches the disk. Whatever the interleaving, no update is
// lost, and the store holds after a restart exactly what was served before.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

bool runOn (mongoc_client_t* client, const std::string& json, std::string& failure)
{
    bson_error_t error;
    bson_t* command = bson_new_from_json ((const uint8_t*) json.data(), (ssize_t) json.size(), &error);
    if (command == nullptr)
    {
        failure = error.message;
        return false;
    }
    bson_t reply;
    const bool ok = mongoc_client_command_simple (client, "w", command, nullptr, &reply, &error);
    bson_iter_t it;
    if (! ok)
        failure = error.message;
    else if (bson_iter_init_find (&it, &reply, "writeErrors"))
        failure = "write errors";
    bson_destroy (&reply);
    bson_destroy (command);
    return ok && failure.empty();
}

// The same documents, or the first that differs.
::testing::AssertionResult sameDocuments (const std::vector<std::string>& expected, const std::vector<std::string>& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << expected.size() << " documents expected, " << actual.size() << " found";
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return ::testing::AssertionFailure() << "document " << i << ": expected " << expected[i] << ", found " << actual[i];
    return ::testing::AssertionSuccess();
}

// An insert of documents _id 0 … count - 1 into "shared", each with the fields given.
std::string numbered (int count, const std::string& fields)
{
    std::string insert = R"({"insert": "shared", "documents": [)";
    for (int i = 0; i < count; ++i)
        insert += (i > 0 ? ", " : "") + ("{\"_id\": " + std::to_string (i) + ", " + fields + "}");
    return insert + "]}";
}

mongoc_client_t* newClient (int port)
{
    const std::string uri = "mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=10000";
    return mongoc_client_new (uri.c_str());
}

TEST (ConcurrentWriteTest, WritesOfManyConnectionsAllCountAndTheDiskHoldsWhatWasServed)
{
    MongodTestServer server;
    constexpr int documents = 300, writers = 4, rounds = 25;
    {
        std::string failure;
        ASSERT_TRUE (runOn (server.client(), numbered (documents, R"("n": 0, "last": -1, "text": "first words")"), failure)) << failure;
        ASSERT_TRUE (runOn (server.client(), R"({"createIndexes": "shared", "indexes": [{"key": {"text": "text"}, "name": "text_text"}]})", failure))
            << failure;
    }

    // Each writer updates every shared document in each round, with a text
    // the text index keeps, as one command of many statements, and now and
    // then upserts into a collection of its own that the command creates.
    // A reader counts what it finds meanwhile; an inserter adds documents
    // through the other write path.
    std::atomic<bool> writing { true };
    std::vector<std::string> failures (writers + 2);
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back (
            [&, w]
            {
            mongoc_client_t* client = newClient (server.port);
            for (int round = 0; round < rounds && failures[(size_t) w].empty(); ++round)
            {
                std::string update = R"({"update": "shared", "ordered": false, "updates": [)";
                for (int i = 0; i < documents; ++i)
                {
                    const auto mark = std::to_string (w * 1000 + round);
                    update += (i > 0 ? ", " : "")
                              + ("{\"q\": {\"_id\": " + std::to_string (i) + "}, \"u\": {\"$inc\": {\"n\": 1}, \"$set\": {\"last\": " + mark
                                 + ", \"text\": \"writer" + std::to_string (w) + " round" + mark + "\"}}}");
                }
                if (! runOn (client, update + "]}", failures[(size_t) w]))
                    break;
                if (round % 5 == 0)
                {
                    const auto own = "own" + std::to_string (w) + "_" + std::to_string (round);
                    runOn (client,
                           R"({"update": ")" + own + R"(", "updates": [{"q": {"_id": 1}, "u": {"$set": {"w": )" + std::to_string (w)
                               + R"(}}, "upsert": true}]})",
                           failures[(size_t) w]);
                }
            }
            mongoc_client_destroy (client);
        });
    threads.emplace_back (
        [&]
        {
        mongoc_client_t* client = newClient (server.port);
        for (int i = 0; i < 200 && failures[writers].empty(); ++i)
            runOn (client, R"({"insert": "shared", "documents": [{"_id": "extra)" + std::to_string (i) + R"("}]})", failures[writers]);
        mongoc_client_destroy (client);
    });
    threads.emplace_back (
        [&]
        {
        mongoc_client_t* client = newClient (server.port);
        while (writing.load() && failures[writers + 1].empty())
        {
            std::string failure;
            if (! runOn (client, R"({"count": "shared", "query": {"n": {"$gte": 0}}})", failure))
                failures[writers + 1] = "count: " + failure;
        }
        mongoc_client_destroy (client);
    });
    for (int t = 0; t < writers + 1; ++t)
        threads[(size_t) t].join();
    writing = false;
    threads.back().join();
    for (const auto& failure : failures)
        ASSERT_TRUE (failure.empty()) << failure;

    int counted = 0;
    server.findEach ("w", "shared", R"({"n": {"$exists": true}})", "{}",
                     [&] (const bson_t* doc)
                     {
        bson_iter_t it;
        ASSERT_TRUE (bson_iter_init_find (&it, doc, "n"));
        EXPECT_EQ (bson_iter_as_int64 (&it), writers * rounds);
        ++counted;
    });
    EXPECT_EQ (counted, documents);
    EXPECT_EQ (server.findJson ("w", "shared", R"({"_id": {"$type": "string"}})").size(), 200u);

    // The last writer of each document won in memory; the disk must say the
    // same, after a kill as after a clean stop.
    const auto shared = server.findJson ("w", "shared", "{}", "{}", true);
    const auto text = server.findJson ("w", "shared", R"({"$text": {"$search": "writer0 writer1 writer2 writer3"}})", R"({"sort": {"_id": 1}})", true);
    EXPECT_EQ (text.size(), (size_t) documents);
    const auto own = server.findJson ("w", "own0_5", "{}", "{}", true);
    EXPECT_EQ (own.size(), 1u);
    for (int restart = 0; restart < 2; ++restart)
    {
        SCOPED_TRACE (restart == 0 ? "after SIGKILL" : "after a clean stop");
        server.stop (restart == 0);
        ASSERT_TRUE (server.start());
        EXPECT_TRUE (sameDocuments (shared, server.findJson ("w", "shared", "{}", "{}", true)));
        EXPECT_TRUE (sameDocuments (text, server.findJson ("w", "shared", R"({"$text": {"$search": "writer0 writer1 writer2 writer3"}})",
                                                           R"({"sort": {"_id": 1}})", true)));
        EXPECT_TRUE (sameDocuments (own, server.findJson ("w", "own0_5", "{}", "{}", true)));
    }
}

// Commands sent at the same moment reach memory in some order; the disk
// must hold the last of them too. Each round ends with a kill and a restart,
// so that what the disk holds is what the round's order left there.
TEST (ConcurrentWriteTest, CommandsSentTogetherReachTheDiskInTheOrderTheyReachedMemory)
{
    MongodTestServer server;
    constexpr int documents = 400, writers = 4, rounds = 6;
    {
        std::string failure;
        ASSERT_TRUE (runOn (server.client(), numbered (documents, R"("last": -1)"), failure)) << failure;
    }
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::atomic<int> ready { 0 };
        std::vector<std::string> failures (writers);
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w)
            threads.emplace_back (
                [&, w]
                {
                mongoc_client_t* client = newClient (server.port);
                std::string ping;
                runOn (client, R"({"ping": 1})", ping); // connected before the start
                std::string update = R"({"update": "shared", "ordered": false, "updates": [)";
                for (int i = 0; i < documents; ++i)
                    update +=
                        (i > 0 ? ", " : "") + ("{\"q\": {\"_id\": " + std::to_string (i) + "}, \"u\": {\"$set\": {\"last\": " + std::to_string (w) + "}}}");
                ++ready;
                while (ready.load() < writers)
                    std::this_thread::yield();
                runOn (client, update + "]}", failures[(size_t) w]);
                mongoc_client_destroy (client);
            });
        for (auto& t : threads)
            t.join();
        for (const auto& failure : failures)
            ASSERT_TRUE (failure.empty()) << failure;
        const auto served = server.findJson ("w", "shared", "{}", "{}", true);
        ASSERT_EQ (served.size(), (size_t) documents);
        server.stop (true);
        ASSERT_TRUE (server.start());
        ASSERT_TRUE (sameDocuments (served, server.findJson ("w", "shared", "{}", "{}", true)));
    }
}

} // namespace
