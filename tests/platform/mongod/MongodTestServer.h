#pragma once

#include <bson/bson.h>
#include <mongoc/mongoc.h>

#include <string>
#include <vector>

// Starts the server under test on a free port with a fresh data folder,
// and talks to it through libmongoc.
class MongodTestServer
{
public:
    explicit MongodTestServer (bool start = true);
    ~MongodTestServer();
    MongodTestServer (const MongodTestServer&) = delete;
    MongodTestServer& operator= (const MongodTestServer&) = delete;

    // Starts the server on the current folder; false when it did not answer.
    bool start (std::vector<std::string> extraArgs = {});
    // SIGTERM (clean) or SIGKILL; returns the exit status from waitpid.
    int stop (bool kill = false);
    // Starts a process with the given arguments and waits for its exit code
    // (or -1 when it is still running after timeoutMs; it is then killed).
    static int runToExit (const std::vector<std::string>& args, int timeoutMs);
    static int freePort();
    // A plain socket to the server for raw wire access (5 s send and
    // receive timeouts); -1 when it cannot connect.
    static int connectRaw (int port);
    static std::string makeTempDir();
    static void removeTree (const std::string& path);

    mongoc_client_t* client();
    // Runs a command given as relaxed extended JSON; returns the reply as
    // canonical-ish JSON text and fills reply when given.
    bool command (const std::string& db, const std::string& json, bson_t* reply, bson_error_t* error = nullptr);
    bson_t* commandReply (const std::string& db, const std::string& json);
    mongoc_collection_t* collection (const std::string& db, const std::string& name);
    // Inserts documents given as JSON texts.
    void insertJson (const std::string& db, const std::string& coll, const std::vector<std::string>& docs);
    // The documents a filter finds, as JSON texts (relaxed extended JSON).
    std::vector<std::string> findJson (const std::string& db, const std::string& coll, const std::string& filter, const std::string& opts = "{}",
                                       bool canonical = false);
    // Runs a find and hands each document (a const bson_t*) to each,
    // walking the cursor to its end (getMore after getMore); throws when
    // the find fails.
    template <typename Each>
    void findEach (const std::string& db, const std::string& coll, const std::string& filter, const std::string& opts, const Each& each)
    {
        mongoc_cursor_t* cur = openFind (db, coll, filter, opts);
        const bson_t* doc;
        while (mongoc_cursor_next (cur, &doc))
            each (doc);
        closeFind (cur);
    }

    std::string dir;
    std::string dbPath;
    std::string logPath;
    int port = 0;
    int pid = -1;

private:
    mongoc_cursor_t* openFind (const std::string& db, const std::string& coll, const std::string& filter, const std::string& opts);
    // Destroys the cursor; throws when it ended in an error.
    static void closeFind (mongoc_cursor_t* cursor);
    mongoc_client_t* cl = nullptr;
};

std::string toJson (const bson_t* b, bool canonical = false);
// A whole file's text (empty when it cannot be read).
std::string readTextFile (const std::string& path);
bson_t* fromJson (const std::string& json);
