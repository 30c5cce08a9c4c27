// The CSV export tool against the server.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace
{

// Runs the export program against a live server and compares the file it writes, byte for byte,
// with the expected CSV. The test stores three documents, runs the tool once per query into one
// output path, and reads each result back in binary so that line endings count too. The server has
// to stay up until the last check, which needs its port unanswered.
std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST (ExportToolTest, WritesTheCsvContract)
{
    MongodTestServer server;
    server.insertJson (
        "e", "sounds",
        {
            R"({"veskUUID": "u1", "filename": "Boom, \"big\".wav", "duration": 1.5, "channels": 2, "dirty": true, "timeAdded": {"$date": "2024-01-02T03:04:05.678Z"}, "userLib": ["a", "b"], "meta": {"k": 1}})",
            R"({"veskUUID": "u2", "filename": "quiet.wav", "channels": {"$numberLong": "1"}})",
            R"({"veskUUID": "u3", "filename": "other.wav"})",
        });
    std::string out = server.dir + "/out.csv";
    {
        // Old contents make the first case fail if the tool appends instead of replacing the file;
        // the inner scope closes the stream, so the text is on disk before the tool runs.
        std::ofstream old (out);
        old << "stale contents\n";
    }
    struct Case
    {
        // One query ignores case through its options, the other through an inline (?i). The second
        // literal needs the x delimiter because its pattern contains )" itself.
        const char* query;
        // A field the document lacks leaves an empty cell: u2 has no duration, hence the two
        // commas before its 1. Arrays and documents become quoted JSON with inner quotes doubled.
        std::string expected;
    } cases[] = {
        { R"({ "filename" : { "$regularExpression" : { "pattern" : "BOOM|quiet", "options": "i" } } })",
          "veskUUID,filename,duration,channels,dirty,timeAdded,userLib,meta,missing\n"
          "u1,\"Boom, \"\"big\"\".wav\",1.5,2,true,2024-01-02T03:04:05.678Z,\"[\"\"a\"\",\"\"b\"\"]\",\"{\"\"k\"\":1}\",\n"
          "u2,quiet.wav,,1,,,,,\n" },
        { R"x({ "$and" : [ { "filename" : { "$regex" : "(?i)(OTHER)", "$options" : "" } } ] })x",
          "veskUUID,filename,duration,channels,dirty,timeAdded,userLib,meta,missing\nu3,other.wav,,,,,,,\n" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        int rc = MongodTestServer::runToExit ({ MONGOEXPORT_PATH, "--type=csv", "--port=" + std::to_string (server.port), "--query", c.query, "--fields",
                                                "veskUUID,filename,duration,channels,dirty,timeAdded,userLib,meta,missing", "--db", "e", "--collection",
                                                "sounds", "--out", out },
                                              20000);
        EXPECT_EQ (rc, 0);
        EXPECT_EQ (readFile (out), c.expected);
    }
    // Failures exit non-zero: a bad query, and a server that is not there.
    EXPECT_NE (MongodTestServer::runToExit ({ MONGOEXPORT_PATH, "--type=csv", "--port=" + std::to_string (server.port), "--query", "{bad", "--fields", "a",
                                              "--db", "e", "--collection", "sounds", "--out", out },
                                            20000),
               0);
    server.stop();
    // The URI limits server selection to 500 ms, so the failure comes quickly.
    EXPECT_NE (MongodTestServer::runToExit ({ MONGOEXPORT_PATH, "--type=csv",
                                              "--uri=mongodb://127.0.0.1:" + std::to_string (server.port) + "/?serverSelectionTimeoutMS=500", "--query", "{}",
                                              "--fields", "a", "--db", "e", "--collection", "sounds", "--out", out },
                                            20000),
               0);
}

} // namespace
