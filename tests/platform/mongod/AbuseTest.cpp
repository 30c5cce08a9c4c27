// The server under abuse: hostile paths, message headers, patterns and
// resource limits end in an error for the one request (or connection) and
// the server goes on serving everyone else.

#include "MongodTestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

long statusKb (int pid, const char* field)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    while (std::getline (in, line))
        if (line.rfind (field, 0) == 0)
            return atol (line.c_str() + strlen (field));
    return 0;
}

// The CPU time the process has used, in milliseconds.
long cpuMs (int pid)
{
    std::string stat = readTextFile ("/proc/" + std::to_string (pid) + "/stat");
    std::istringstream fields (stat.substr (stat.rfind (')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i)
    {
        if (i == 14)
            utime = atol (f.c_str());
        if (i == 15)
            stime = atol (f.c_str());
    }
    return (utime + stime) * 1000 / sysconf (_SC_CLK_TCK);
}

bool alive (int pid)
{
    int status = 0;
    return waitpid (pid, &status, WNOHANG) == 0;
}

int localPort (int fd)
{
    sockaddr_in sa {};
    socklen_t len = sizeof sa;
    getsockname (fd, (sockaddr*) &sa, &len);
    return ntohs (sa.sin_port);
}

// The receive queue of the server's end of a loopback connection: bytes that
// arrived and the server has not read yet (-1 when the connection is not listed).
long serverReceiveQueue (int serverPort, int clientPort)
{
    std::ifstream in ("/proc/net/tcp");
    std::string line;
    std::getline (in, line);
    while (std::getline (in, line))
    {
        unsigned slot, la, lp, ra, rp, st;
        unsigned long tx, rx;
        if (sscanf (line.c_str(), " %u: %8X:%4X %8X:%4X %2X %8lX:%8lX", &slot, &la, &lp, &ra, &rp, &st, &tx, &rx) == 8 && (int) lp == serverPort
            && (int) rp == clientPort)
            return (long) rx;
    }
    return -1;
}

bool ping (mongoc_client_t* client)
{
    bson_t* cmd = BCON_NEW ("ping", BCON_INT32 (1));
    bson_error_t err;
    bool ok = mongoc_client_command_simple (client, "admin", cmd, nullptr, nullptr, &err);
    bson_destroy (cmd);
    return ok;
}

// A new client (a new connection) answers a ping.
bool freshClientPings (int port)
{
    std::string uri = "mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=5000";
    mongoc_client_t* c = mongoc_client_new (uri.c_str());
    bool ok = ping (c);
    mongoc_client_destroy (c);
    return ok;
}

// The error code of a command: the command's own, else its first write
// error's; 0 when it succeeded.
uint32_t errorCodeOf (MongodTestServer& server, const std::string& db, const std::string& json)
{
    bson_t reply;
    bson_error_t err;
    bool ok = server.command (db, json, &reply, &err);
    uint32_t code = ok ? 0 : err.code;
    bson_iter_t it;
    if (ok && bson_iter_init (&it, &reply) && bson_iter_find_descendant (&it, "writeErrors.0.code", &it))
        code = (uint32_t) bson_iter_as_int64 (&it);
    bson_destroy (&reply);
    return code;
}

class AbuseTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_GT (server.pid, 0); }
    MongodTestServer server;
};

TEST_F (AbuseTest, PathsDeeperThanTheNestingLimitAreRefused)
{
    server.insertJson ("a", "c", { R"({"_id": 1, "x": 1})" });
    std::string deep = "a";
    for (int i = 1; i < 20000; ++i)
        deep += ".a";
    const std::string q = "\"" + deep + "\"";
    struct Case
    {
        const char* what;
        std::string command;
    };
    const Case cases[] = {
        { "$set", R"({"update": "c", "updates": [{"q": {"_id": 1}, "u": {"$set": {)" + q + R"(: 1}}}]})" },
        { "$rename", R"({"update": "c", "updates": [{"q": {"_id": 1}, "u": {"$rename": {"x": )" + q + R"(}}}]})" },
        { "upsert seeded from the filter", R"({"update": "c", "updates": [{"q": {)" + q + R"(: 1}, "u": {"$set": {"y": 1}}, "upsert": true}]})" },
        { "$addFields", R"({"aggregate": "c", "pipeline": [{"$addFields": {)" + q + R"(: 1}}], "cursor": {}})" },
        { "projection", R"({"find": "c", "projection": {)" + q + R"(: 1}})" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (errorCodeOf (server, "a", c.command), 15u);
        ASSERT_TRUE (alive (server.pid));
        EXPECT_TRUE (ping (server.client()));
    }
    // A path at the limit is still a path.
    std::string ok = "b";
    for (int i = 1; i < 100; ++i)
        ok += ".b";
    EXPECT_EQ (errorCodeOf (server, "a", R"({"update": "c", "updates": [{"q": {"_id": 1}, "u": {"$set": {")" + ok + R"(": 1}}}]})"), 0u);
}

// Whether a new raw connection is served: a ping sent on it is answered
// (true, the connection stays open in held) or the server closes it.
bool servedPing (int port, std::vector<int>& held)
{
    int fd = MongodTestServer::connectRaw (port);
    if (fd < 0)
        return false;
    bson_t* body = BCON_NEW ("ping", BCON_INT32 (1), "$db", "admin");
    std::string m (21, '\0');
    int32_t header[4] = { (int32_t) (21 + body->len), 1, 0, 2013 };
    memcpy (&m[0], header, sizeof header);
    m.append ((const char*) bson_get_data (body), body->len);
    bson_destroy (body);
    char byte;
    bool answered = send (fd, m.data(), m.size(), MSG_NOSIGNAL) == (ssize_t) m.size() && recv (fd, &byte, 1, 0) == 1;
    held.push_back (fd);
    return answered;
}

TEST_F (AbuseTest, AConnectionWithoutAThreadIsRefusedAndServingGoesOn)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space up front, so no address-space limit can be set under it";
#endif
    server.insertJson ("a", "c", { R"({"_id": 1})" });
    rlimit old {};
    ASSERT_EQ (prlimit (server.pid, RLIMIT_AS, nullptr, &old), 0);
    // No room left for another thread's stack.
    rlimit tight { (rlim_t) (statusKb (server.pid, "VmSize:") + 1024) * 1024, old.rlim_max };
    ASSERT_EQ (prlimit (server.pid, RLIMIT_AS, &tight, nullptr), 0);
    // Stacks of ended threads are reused without new memory, so the first
    // few connections may still be served; soon one is refused.
    std::vector<int> held;
    bool refused = false;
    for (int i = 0; i < 32 && ! refused; ++i)
        refused = ! servedPing (server.port, held);
    ASSERT_EQ (prlimit (server.pid, RLIMIT_AS, &old, nullptr), 0);
    for (int fd : held)
        close (fd);
    ASSERT_TRUE (alive (server.pid));
    EXPECT_TRUE (refused);
    EXPECT_TRUE (freshClientPings (server.port));
    EXPECT_NE (readTextFile (server.logPath).find ("cannot start a thread"), std::string::npos);
}

TEST_F (AbuseTest, AnAnnouncedLengthIsNotAllocatedBeforeTheBytesArrive)
{
    server.insertJson ("a", "c", { R"({"_id": 1})" });
    const int connections = 6;
    const int32_t announced = 47000000;
    const size_t sent = 1 << 20;
    long before = statusKb (server.pid, "VmRSS:");
    std::vector<int> fds;
    std::string message (16 + sent, '\0');
    int32_t header[4] = { announced, 1, 0, 2013 };
    memcpy (&message[0], header, sizeof header);
    for (int i = 0; i < connections; ++i)
    {
        int fd = MongodTestServer::connectRaw (server.port);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (send (fd, message.data(), message.size(), MSG_NOSIGNAL), (ssize_t) message.size());
        fds.push_back (fd);
    }
    // Every byte sent has reached the server and been read by it.
    EXPECT_TRUE (pumpUntil (
        [&]
        {
        for (int fd : fds)
        {
            int unsent = 0;
            ioctl (fd, SIOCOUTQ, &unsent);
            if (unsent != 0 || serverReceiveQueue (server.port, localPort (fd)) != 0)
                return false;
        }
        return true;
    }));
    long grown = statusKb (server.pid, "VmRSS:") - before;
    EXPECT_LT (grown, (long) connections * announced / 1024 / 4) << "resident memory grew by " << grown << " KB";
    for (int fd : fds)
        close (fd);
    ASSERT_TRUE (alive (server.pid));
    EXPECT_TRUE (ping (server.client()));
}

TEST (AbuseProcessTest, AnUnwritableDataFolderSaysWhatFailed)
{
    std::string dir = MongodTestServer::makeTempDir();
    std::string dbPath = dir + "/db";
    bool asRoot = geteuid() == 0;
    // The folder exists and can be entered, but not written.
    chmod (dir.c_str(), 0755);
    ASSERT_EQ (mkdir (dbPath.c_str(), 0755), 0);
    if (! asRoot)
        chmod (dbPath.c_str(), 0555);
    int out[2];
    ASSERT_EQ (pipe (out), 0);
    std::string port = std::to_string (MongodTestServer::freePort());
    pid_t pid = fork();
    if (pid == 0)
    {
        dup2 (out[1], 1);
        dup2 (out[1], 2);
        close (out[0]);
        // Root may write anywhere: run as nobody, to whom the folder is closed.
        if (asRoot && (setgid (65534) != 0 || setuid (65534) != 0))
            _exit (126);
        execl (MONGOD_PATH, MONGOD_PATH, "--dbpath", dbPath.c_str(), "--port", port.c_str(), "--bind_ip", "127.0.0.1", (char*) nullptr);
        _exit (127);
    }
    close (out[1]);
    std::string output;
    char buf[4096];
    ssize_t n;
    while ((n = read (out[0], buf, sizeof buf)) > 0)
        output.append (buf, (size_t) n);
    close (out[0]);
    int status = 0;
    waitpid (pid, &status, 0);
    chmod (dbPath.c_str(), 0700);
    MongodTestServer::removeTree (dir);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 100);
    EXPECT_NE (output.find ("Permission denied"), std::string::npos) << output;
    EXPECT_EQ (output.find ("another server"), std::string::npos) << output;
}

// Regular expressions over many documents: "^(a+)+$" against n a's and a b
// backtracks about 2^n steps, so n picks how heavy each match is.
class RegexWorkTest : public AbuseTest
{
protected:
    void insertRuns (const char* coll, int count, int as)
    {
        mongoc_collection_t* c = server.collection ("r", coll);
        const std::string run = std::string ((size_t) as, 'a') + "b";
        std::vector<void*> docs; // not bson_t*: its alignment attribute would be dropped
        for (int i = 0; i < count; ++i)
        {
            docs.push_back (BCON_NEW ("_id", BCON_INT32 (i), "s", BCON_UTF8 (run.c_str()), "k", BCON_INT32 (i % 97)));
            if (docs.size() == 1000 || i + 1 == count)
            {
                bson_error_t err;
                bool ok = mongoc_collection_insert_many (c, (const bson_t**) docs.data(), docs.size(), nullptr, nullptr, &err);
                for (void* d : docs)
                    bson_destroy ((bson_t*) d);
                docs.clear();
                ASSERT_TRUE (ok) << err.message;
            }
        }
        mongoc_collection_destroy (c);
    }
    static constexpr const char* kFind = R"({"find": "c", "filter": {"s": {"$regex": "^(a+)+$"}}, "sort": {"k": 1}})";
};

TEST_F (RegexWorkTest, MaxTimeEndsASlowQueryWithTheTimeLimitError)
{
    insertRuns ("c", 3000, 15);
    std::string cmd = kFind;
    cmd.insert (cmd.size() - 1, R"(, "maxTimeMS": 1)");
    EXPECT_EQ (errorCodeOf (server, "r", cmd), 50u);
    EXPECT_EQ (errorCodeOf (server, "r", kFind), 0u) << "without a limit the same query runs to its end";
    EXPECT_EQ (errorCodeOf (server, "r", R"({"find": "c", "maxTimeMS": -1})"), 2u);
}

TEST_F (RegexWorkTest, BacktrackingIsBoundedOverTheWholeQuery)
{
    // Each match stays under the limit of one match; all of them together
    // exceed what one query may spend.
    insertRuns ("c", 600, 21);
    EXPECT_EQ (errorCodeOf (server, "r", kFind), 2u);
    // Light matches over the same number of documents draw on nothing.
    insertRuns ("light", 600, 12);
    EXPECT_EQ (errorCodeOf (server, "r", R"({"find": "light", "filter": {"s": {"$regex": "^(a+)+$"}}, "sort": {"k": 1}})"), 0u);
}

TEST_F (RegexWorkTest, ASortedRegexReadDoesNotHoldUpWriters)
{
    insertRuns ("c", 40000, 15);
    std::atomic<bool> readDone { false };
    long cpuBefore = cpuMs (server.pid);
    std::thread reader (
        [&]
        {
        std::string uri = "mongodb://127.0.0.1:" + std::to_string (server.port) + "/?serverSelectionTimeoutMS=5000&socketTimeoutMS=60000";
        mongoc_client_t* c = mongoc_client_new (uri.c_str());
        bson_t* cmd = fromJson (kFind);
        bson_error_t err;
        bson_t reply;
        mongoc_client_command_simple (c, "r", cmd, nullptr, &reply, &err);
        bson_destroy (&reply);
        bson_destroy (cmd);
        mongoc_client_destroy (c);
        readDone = true;
    });
    // The read is under way once the server has spent time on it.
    EXPECT_TRUE (pumpUntil ([&] { return readDone || cpuMs (server.pid) - cpuBefore >= 100; }));
    bool readWasRunning = ! readDone;
    server.insertJson ("r", "other", { R"({"_id": 1})" });
    long spentAtWrite = cpuMs (server.pid) - cpuBefore;
    reader.join();
    long spentInAll = cpuMs (server.pid) - cpuBefore;
    ASSERT_TRUE (readWasRunning) << "the read ended before the write began";
    // The write went through while most of the read's work was still ahead.
    EXPECT_LT (spentAtWrite, spentInAll / 2) << spentAtWrite << " of " << spentInAll << " ms of CPU time";
}

} // namespace
