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

} // namespace
