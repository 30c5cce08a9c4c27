// A restart reads the stored documents back in ranges at once: every
// collection comes back whole, in the same natural order, and a store that
// cannot be read whole is not served.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace
{

void run (MongodTestServer& server, const std::string& db, const std::string& json)
{
    bson_t reply;
    ASSERT_TRUE (server.command (db, json, &reply)) << json;
    bson_destroy (&reply);
}

void insertNumbered (MongodTestServer& server, const std::string& coll, int from, int to, size_t padding)
{
    const std::string pad (padding, 'x');
    for (int b = from; b < to; b += 5000)
    {
        std::string cmd = R"({"insert": ")" + coll + R"(", "documents": [)";
        for (int i = b; i < std::min (to, b + 5000); ++i)
            cmd += (i > b ? ", " : "") + ("{\"_id\": " + std::to_string (i) + ", \"k\": " + std::to_string (i % 11) + ", \"p\": \"" + pad + "\"}");
        run (server, "r", cmd + "]}");
    }
}

// What a client sees of a collection: every document in natural order.
std::vector<std::string> everything (MongodTestServer& server, const std::string& coll) { return server.findJson ("r", coll, "{}", "{}", true); }

// Each collection shape stresses another edge of the reading ranges: none
// at all, a single document, sequences that start late and have holes
// (removed documents) across several ranges, documents rewritten in place.
// The first restart comes after a SIGKILL right after the writes.
TEST (RestartTest, EveryCollectionComesBackWholeInItsNaturalOrder)
{
    struct Shape
    {
        const char* name;
        void (*make) (MongodTestServer&);
    };
    const Shape shapes[] = {
        { "empty", [] (MongodTestServer& s) { run (s, "r", R"({"create": "empty"})"); } },
        { "one", [] (MongodTestServer& s) { insertNumbered (s, "one", 0, 1, 10); } },
        { "holes",
          [] (MongodTestServer& s)
          {
              insertNumbered (s, "holes", 0, 45000, 20);
              run (s, "r", R"({"delete": "holes", "deletes": [{"q": {"_id": {"$lt": 100}}, "limit": 0}]})");
              run (s, "r", R"({"delete": "holes", "deletes": [{"q": {"_id": {"$gte": 9000, "$lt": 21000}}, "limit": 0}]})");
              run (s, "r", R"({"delete": "holes", "deletes": [{"q": {"_id": {"$gte": 44950}}, "limit": 0}]})");
              run (s, "r", R"({"delete": "holes", "deletes": [{"q": {"k": 3}, "limit": 0}]})");
          } },
        { "rewritten",
          [] (MongodTestServer& s)
          {
              insertNumbered (s, "rewritten", 0, 12000, 40);
              run (s, "r", R"({"update": "rewritten", "updates": [{"q": {"k": 5}, "u": {"$set": {"p": "changed"}}, "multi": true}]})");
              run (s, "r", R"({"update": "rewritten", "updates": [{"q": {"_id": 7}, "u": {"_id": 7, "whole": "replacement"}}]})");
          } },
    };
    MongodTestServer server;
    for (const Shape& shape : shapes)
        shape.make (server);
    std::vector<std::vector<std::string>> before;
    for (const Shape& shape : shapes)
        before.push_back (everything (server, shape.name));
    size_t holesLeft = 0;
    for (int i = 100; i < 44950; ++i)
        holesLeft += (i < 9000 || i >= 21000) && i % 11 != 3;
    ASSERT_EQ (before[2].size(), holesLeft);

    // A SIGKILL first, which leaves the writes in the store's journal
    // (every reading connection reads them from there), then a clean stop.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "after SIGKILL" : "after a clean stop");
        server.stop (round == 0);
        ASSERT_TRUE (server.start());
        for (size_t i = 0; i < std::size (shapes); ++i)
        {
            EXPECT_EQ (everything (server, shapes[i].name), before[i]) << shapes[i].name;
            // A document inserted after the restart comes last, after every
            // document read back, and stays there through the next restart.
            std::string added = "{\"_id\": \"added " + std::to_string (round) + "\"}";
            run (server, "r", std::string (R"({"insert": ")") + shapes[i].name + R"(", "documents": [)" + added + "]}");
            before[i] = everything (server, shapes[i].name);
            ASSERT_FALSE (before[i].empty());
            EXPECT_NE (before[i].back().find ("added " + std::to_string (round)), std::string::npos) << shapes[i].name;
        }
    }
}

// A store whose documents cannot all be read (a damaged page among them) is
// not served with the ones that could: the server says which collection and
// stops with the storage exit code.
TEST (RestartTest, AStoreThatCannotBeReadWholeIsNotServed)
{
    MongodTestServer server;
    insertNumbered (server, "sounds", 0, 20000, 600);
    std::string file = server.dbPath + "/storage.sqlite";
    server.stop();
    struct stat st;
    ASSERT_EQ (stat (file.c_str(), &st), 0);
    ASSERT_GT (st.st_size, 4 * 1024 * 1024);
    // Sixteen pages of the middle of the file, which holds documents only.
    int fd = open (file.c_str(), O_WRONLY);
    ASSERT_GE (fd, 0);
    const std::string garbage (16 * 4096, '\xff');
    off_t middle = st.st_size / 2 / 4096 * 4096;
    ASSERT_EQ (pwrite (fd, garbage.data(), garbage.size(), middle), (ssize_t) garbage.size());
    close (fd);

    std::string log = server.dir + "/damaged.log";
    EXPECT_EQ (MongodTestServer::runToExit ({ MONGOD_PATH, "--dbpath", server.dbPath, "--port", std::to_string (MongodTestServer::freePort()), "--bind_ip",
                                              "127.0.0.1", "--logpath", log },
                                            20000),
               100);
    EXPECT_NE (readTextFile (log).find ("cannot read the documents of r.sounds"), std::string::npos) << readTextFile (log);
}

} // namespace
