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

namespace
{
// Every document a $text search finds, with its score, in natural order.
std::vector<std::string> textHits (MongodTestServer& server, const std::string& words)
{
    return server.findJson ("r", "t", "{\"$text\": {\"$search\": \"" + words + "\"}}", R"({"projection": {"_id": 1, "s": {"$meta": "textScore"}}})", true);
}

size_t occurrences (const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
        ++n;
    return n;
}
} // namespace

// A clean stop keeps the text index in a file beside the store, and the next
// start reads it instead of building it: only over the documents it was
// made from. A start after writes that ended in a SIGKILL, a file changed on
// disk, or an index made again with other options builds the index from the
// documents; whichever way, $text finds exactly what it found over the same
// documents before the restart, with the same scores.
TEST (RestartTest, TextIndexesKeptAtACleanStopAreReadOnlyOverTheirDocuments)
{
    MongodTestServer server;
    run (server, "r", R"({"createIndexes": "t", "indexes": [{"key": {"body": "text"}, "name": "body_text"}]})");
    std::string cmd = R"({"insert": "t", "documents": [)";
    const char* words[] = { "door", "metal", "wood", "creak", "slam", "rain" };
    for (int i = 0; i < 3000; ++i)
        cmd += (i > 0 ? ", " : "") + ("{\"_id\": " + std::to_string (i) + ", \"body\": \"" + words[i % 6] + " " + words[(i / 6) % 6] + " door\"}");
    run (server, "r", cmd + "]}");
    const std::vector<std::string> searches = { "door", "metal slam", "\\\"wood creak\\\"", "rain -door", "nothing" };
    auto expectSame = [&] (const std::vector<std::vector<std::string>>& wanted)
    {
        for (size_t i = 0; i < searches.size(); ++i)
            EXPECT_EQ (textHits (server, searches[i]), wanted[i]) << searches[i];
    };
    std::vector<std::vector<std::string>> before;
    for (const auto& s : searches)
        before.push_back (textHits (server, s));
    ASSERT_EQ (before[0].size(), 3000u);
    // Asked after a $text search, which waits for the start to have its text
    // index (read or built).
    auto readFromFile = [&]
    {
        textHits (server, "door");
        return occurrences (readTextFile (server.logPath), "read from its kept file");
    };

    // A clean stop, then a start that reads the kept file.
    server.stop();
    ASSERT_TRUE (server.start());
    EXPECT_EQ (readFromFile(), 1u);
    expectSame (before);

    // A write, then a SIGKILL: the file is older than the documents.
    run (server, "r", R"({"insert": "t", "documents": [{"_id": "new", "body": "door thunder"}]})");
    run (server, "r", R"({"delete": "t", "deletes": [{"q": {"_id": 5}, "limit": 1}]})");
    std::vector<std::vector<std::string>> afterWrites;
    for (const auto& s : searches)
        afterWrites.push_back (textHits (server, s));
    server.stop (true);
    ASSERT_TRUE (server.start());
    EXPECT_EQ (readFromFile(), 0u) << "read a file the writes since made stale";
    expectSame (afterWrites);
    EXPECT_EQ (textHits (server, "thunder").size(), 1u);

    // A kept file changed on disk is not read.
    server.stop();
    std::string file;
    {
        std::string path = server.dbPath + "/text-";
        for (int id = 0; id < 64 && file.empty(); ++id)
            if (access ((path + std::to_string (id) + ".postings").c_str(), F_OK) == 0)
                file = path + std::to_string (id) + ".postings";
    }
    ASSERT_FALSE (file.empty());
    {
        const int fd = open (file.c_str(), O_RDWR);
        ASSERT_GE (fd, 0);
        struct stat st
        {
        };
        fstat (fd, &st);
        char byte = 0;
        ASSERT_EQ (pread (fd, &byte, 1, st.st_size / 2), 1);
        byte = (char) (byte ^ 0x5a);
        ASSERT_EQ (pwrite (fd, &byte, 1, st.st_size / 2), 1);
        close (fd);
    }
    ASSERT_TRUE (server.start());
    EXPECT_EQ (readFromFile(), 0u) << "read a damaged file";
    expectSame (afterWrites);

    // The index made again with weights: what the next stop keeps is the new
    // index, with its own scores.
    server.stop();
    ASSERT_TRUE (server.start());
    EXPECT_EQ (readFromFile(), 1u);
    run (server, "r", R"({"dropIndexes": "t", "index": "body_text"})");
    run (server, "r", R"({"createIndexes": "t", "indexes": [{"key": {"body": "text"}, "name": "body_text", "weights": {"body": 3}}]})");
    std::vector<std::vector<std::string>> weighted;
    for (const auto& s : searches)
        weighted.push_back (textHits (server, s));
    EXPECT_NE (weighted[0], afterWrites[0]) << "the weights change the scores";
    server.stop();
    ASSERT_TRUE (server.start());
    expectSame (weighted);
}

// The order keys of the single-field indexes are kept the same way: after a
// clean stop the next start reads them, and sorted reads (keys of one size
// and of many, arrays among them), equality lookups and unique checks give
// what they gave before; after writes that ended in a SIGKILL the start
// builds them from the documents again.
TEST (RestartTest, OrderKeysKeptAtACleanStopAnswerAsBefore)
{
    MongodTestServer server;
    run (server, "r", R"({"createIndexes": "o", "indexes": [{"key": {"n": 1}, "name": "n_1"}, {"key": {"name": -1}, "name": "name_-1"},
        {"key": {"tags": 1}, "name": "tags_1"}, {"key": {"code": 1}, "name": "code_1", "unique": true}]})");
    std::string cmd = R"({"insert": "o", "documents": [)";
    for (int i = 0; i < 2500; ++i)
        cmd += (i > 0 ? ", " : "")
               + ("{\"_id\": " + std::to_string (i) + ", \"n\": " + std::to_string ((i * 7919) % 500) + ", \"name\": \""
                  + std::string (static_cast<size_t> (1 + i % 13), (char) ('a' + i % 5)) + "\", \"tags\": [\"t" + std::to_string (i % 3) + "\", \"u"
                  + std::to_string (i % 7) + "\"], \"code\": \"c" + std::to_string (i) + "\"}");
    run (server, "r", cmd + "]}");
    const std::vector<std::pair<std::string, std::string>> reads = {
        { "{}", R"({"sort": {"n": 1}, "projection": {"_id": 1}})" },
        { "{}", R"({"sort": {"name": -1}, "projection": {"_id": 1}})" },
        { "{}", R"({"sort": {"tags": -1}, "projection": {"_id": 1}})" },
        { R"({"n": 42})", R"({"projection": {"_id": 1}})" },
        { R"({"tags": "u3"})", R"({"projection": {"_id": 1}})" },
        { R"({"code": "c77"})", R"({"projection": {"_id": 1}})" },
        { R"({"name": {"$regex": "^bb"}})", R"({"projection": {"_id": 1}})" },
    };
    auto answers = [&]
    {
        std::vector<std::vector<std::string>> out;
        for (const auto& [filter, opts] : reads)
            out.push_back (server.findJson ("r", "o", filter, opts, true));
        return out;
    };
    const auto before = answers();
    auto keysRead = [&] { return occurrences (readTextFile (server.logPath), "order keys of 5 indexes of r.o read from their kept file"); };

    server.stop();
    ASSERT_TRUE (server.start());
    EXPECT_EQ (answers(), before);
    EXPECT_EQ (keysRead(), 1u) << readTextFile (server.logPath);
    bson_t reply;
    bson_error_t error;
    EXPECT_FALSE (server.command ("r", R"({"insert": "o", "documents": [{"code": "c5"}]})", &reply, &error) && ! bson_has_field (&reply, "writeErrors"))
        << "the unique index lets a second c5 in";
    bson_destroy (&reply);

    run (server, "r", R"({"update": "o", "updates": [{"q": {"_id": 3}, "u": {"$set": {"n": -1, "name": "zzz"}}}]})");
    const auto afterWrites = answers();
    EXPECT_NE (afterWrites, before);
    server.stop (true);
    ASSERT_TRUE (server.start());
    EXPECT_EQ (answers(), afterWrites);
    EXPECT_EQ (keysRead(), 0u);
}
