// The server as a process: exit codes, the data-folder lock, file modes,
// log rotation, durability across SIGKILL, and malformed wire messages.

#include "MongodTestServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

namespace
{

// Keeps the names starting with "mongo.log."; because of the trailing dot a plain "mongo.log" is
// not counted as rotated. readdir promises no order, so the names are sorted before they are
// returned and callers can compare them by position.
std::vector<std::string> rotatedLogs (const std::string& dir)
{
    std::vector<std::string> out;
    DIR* d = opendir (dir.c_str());
    while (dirent* e = readdir (d))
    {
        std::string n = e->d_name;
        if (n.rfind ("mongo.log.", 0) == 0)
            out.push_back (n);
    }
    closedir (d);
    std::sort (out.begin(), out.end());
    return out;
}

// Answers -1 when stat fails, which tells a missing file from an empty one (0). The rotation test
// depends on that difference when it checks for a size of at least 0.
off_t fileSize (const std::string& path)
{
    struct stat st;
    return stat (path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The mask drops the file type bits, so the result compares directly with octal values such as
// 0600; -1 stands for a path that can't be read.
int modeOf (const std::string& path)
{
    struct stat st;
    return stat (path.c_str(), &st) == 0 ? (int) (st.st_mode & 0777) : -1;
}

// Arguments for a second server next to the one under test. Callers pass a log path of their own,
// so a failed start does not write into the log of the running server.
std::vector<std::string> serverArgs (const std::string& dbPath, int port, const std::string& log)
{
    return { MONGOD_PATH, "--dbpath", dbPath, "--port", std::to_string (port), "--verbose", "--bind_ip", "127.0.0.1", "--logpath", log };
}

// The first server has to stay up during the start attempts, since it is what occupies the port
// and the data folder they collide with. Only afterwards is it pinged and stopped.
TEST (ProcessTest, ExitCodesForOptionsPortAndLock)
{
    MongodTestServer server;
    std::string other = server.dir + "/other";
    EXPECT_EQ (MongodTestServer::runToExit ({ MONGOD_PATH, "--dbpath", other, "--bogus" }, 3000), 2);
    // Folder unused, port taken: the code is 48. The next line turns this around, with a free port
    // and a data folder in use, and expects 100.
    EXPECT_EQ (MongodTestServer::runToExit (serverArgs (other, server.port, server.dir + "/o.log"), 3000), 48);
    EXPECT_EQ (MongodTestServer::runToExit (serverArgs (server.dbPath, MongodTestServer::freePort(), server.dir + "/l.log"), 3000), 100);
    std::string broken = server.dir + "/broken";
    mkdir (broken.c_str(), 0700);
    // A directory in the place of the database file makes opening it fail even for root, which
    // permission bits would not do. The start must then end with 100, the same code as for a
    // locked folder.
    mkdir ((broken + "/storage.sqlite").c_str(), 0700);
    EXPECT_EQ (MongodTestServer::runToExit (serverArgs (broken, MongodTestServer::freePort(), server.dir + "/b.log"), 3000), 100);
    EXPECT_EQ (MongodTestServer::runToExit ({ MONGOD_PATH, "--version" }, 3000), 0);
    // The first server is unaffected and stops cleanly on SIGTERM.
    bson_t reply;
    EXPECT_TRUE (server.command ("admin", R"({"ping": 1})", &reply));
    bson_destroy (&reply);
    // The result is a raw wait status, so WIFEXITED has to hold before WEXITSTATUS means anything;
    // death by a signal fails the check too.
    int status = server.stop();
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    EXPECT_EQ (modeOf (server.dbPath), 0700);
    EXPECT_EQ (modeOf (server.logPath), 0600);
    EXPECT_EQ (modeOf (server.dbPath + "/storage.sqlite"), 0600);
}

// Counts rotated files through three events: none at first, two after two logRotate commands, and
// a third after a restart, which moves the existing log aside.
TEST (ProcessTest, LogGrowsRotatesAndIsMovedAsideAtStart)
{
    MongodTestServer server;
    bson_t reply;
    off_t before = fileSize (server.logPath);
    ASSERT_TRUE (server.command ("admin", R"({"ping": 1})", &reply));
    bson_destroy (&reply);
    EXPECT_GT (fileSize (server.logPath), before);
    EXPECT_TRUE (rotatedLogs (server.dir).empty());
    ASSERT_TRUE (server.command ("admin", R"({"logRotate": 1})", &reply));
    bson_destroy (&reply);
    // The second rotation follows at once, so it needs a name different from the first. If both
    // had the same name, only one file would be left and the count of 2 below would fail.
    ASSERT_TRUE (server.command ("admin", R"({"logRotate": 1})", &reply));
    bson_destroy (&reply);
    std::vector<std::string> rotated = rotatedLogs (server.dir);
    ASSERT_EQ (rotated.size(), 2u);
    EXPECT_GE (fileSize (server.logPath), 0);
    server.stop();
    ASSERT_TRUE (server.start());
    std::vector<std::string> after = rotatedLogs (server.dir);
    ASSERT_EQ (after.size(), 3u);
    // Names sort in the order of rotation.
    EXPECT_EQ (after[0], rotated[0]);
    EXPECT_EQ (after[1], rotated[1]);
}

// A writer thread inserts batches of 50 and publishes how many were answered, while the main
// thread kills the server in the middle. After a restart on a copy of the folder, each answered
// batch must be there in full.
TEST (ProcessTest, AcknowledgedWritesSurviveSigkill)
{
    MongodTestServer server;
    const int batch = 50;
    std::atomic<int> acknowledged { 0 };
    std::atomic<bool> stop { false };
    std::string payload (2000, 'p');
    std::thread writer (
        [&]
        {
        mongoc_collection_t* c = server.collection ("d", "docs");
        // The bound equals the size of perBatch below, which is indexed by b; raise both together.
        for (int b = 0; ! stop && b < 100000; ++b)
        {
            bson_t* docs[batch];
            for (int i = 0; i < batch; ++i)
                docs[i] = BCON_NEW ("b", BCON_INT32 (b), "i", BCON_INT32 (i), "payload", BCON_UTF8 (payload.c_str()));
            bson_error_t err;
            bool ok = mongoc_collection_insert_many (c, (const bson_t**) docs, batch, nullptr, nullptr, &err);
            for (int i = 0; i < batch; ++i)
                bson_destroy (docs[i]);
            // The kill shows up here as a failed insert and ends the loop, so the thread can be
            // joined even before it sees the stop flag.
            if (! ok)
                break;
            // Set only after a successful reply: a value of 20 means that batches 0 to 19 were
            // acknowledged.
            acknowledged = b + 1;
        }
        mongoc_collection_destroy (c);
    });
    while (acknowledged < 20)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    kill (server.pid, SIGKILL);
    int status;
    // Reaps the killed process, so it has ended before its folder is copied; the pid is then reset
    // because it no longer names a child.
    waitpid (server.pid, &status, 0);
    server.pid = -1;
    stop = true;
    // Joined before the counter is read, so acked is final and no insert from this thread can
    // reach the restarted server.
    writer.join();
    int acked = acknowledged;
    // A stopped data folder is a plain set of files: a copy opens as well.
    std::string copy = server.dir + "/copy";
    ASSERT_EQ (system (("cp -r '" + server.dbPath + "' '" + copy + "'").c_str()), 0);
    server.dbPath = copy;
    ASSERT_TRUE (server.start());
    bson_t* r = server.commandReply ("d", R"({"count": "docs"})");
    bson_iter_t it;
    ASSERT_TRUE (bson_iter_init_find (&it, r, "n"));
    int n = bson_iter_int32 (&it);
    bson_destroy (r);
    // At least, not exactly: the kill may fall between storing a batch and answering it. With 20
    // batches acknowledged, 1000 documents are required and 1050 are fine as well, but 1020 would
    // fail the next check as a partly stored batch.
    EXPECT_GE (n, acked * batch);
    EXPECT_EQ (n % batch, 0) << "a bulk write is all or nothing";
    mongoc_collection_t* c = server.collection ("d", "docs");
    bson_t* all = bson_new();
    mongoc_cursor_t* cur = mongoc_collection_find_with_opts (c, all, nullptr, nullptr);
    const bson_t* doc;
    std::vector<int> perBatch (100000, 0);
    while (mongoc_cursor_next (cur, &doc))
    {
        bson_iter_t f;
        ASSERT_TRUE (bson_iter_init_find (&f, doc, "payload"));
        uint32_t len;
        bson_iter_utf8 (&f, &len);
        // Checks the content as well as the count: a document that came back with a shortened
        // payload would still be counted in n.
        EXPECT_EQ (len, payload.size());
        ASSERT_TRUE (bson_iter_init_find (&f, doc, "b"));
        perBatch[static_cast<size_t> (bson_iter_int32 (&f))]++;
    }
    mongoc_cursor_destroy (cur);
    bson_destroy (all);
    mongoc_collection_destroy (c);
    // Stops at acked, because a later batch may or may not have been stored.
    for (int b = 0; b < acked; ++b)
        EXPECT_EQ (perBatch[static_cast<size_t> (b)], batch) << "batch " << b;
}

// Raw wire access for the malformed-message cases.
int connectRaw (int port) { return MongodTestServer::connectRaw (port); }

// Appends the bytes in host order, which matches the little-endian wire format on little-endian
// machines.
void put32 (std::string& s, int32_t v) { s.append ((const char*) &v, 4); }

// Builds a message as four int32 header fields (length, request id, response id, opcode), then
// flags at offset 16, the section kind 0 at 20 and the BSON body at 21. The malformed cases
// overwrite bytes at these offsets, so a change of layout here must be carried over there.
std::string opMsg (const bson_t* body, uint32_t flags, const std::string& extraSections = "")
{
    std::string m;
    put32 (m, 0);
    put32 (m, 7);
    put32 (m, 0);
    put32 (m, 2013);
    put32 (m, (int32_t) flags);
    m.push_back (0);
    m.append ((const char*) bson_get_data (body), body->len);
    m += extraSections;
    // Flag bit 0 announces a trailing four-byte checksum. Zeros are sent for it, and the test
    // still expects a reply.
    if (flags & 1)
        put32 (m, 0);
    // Filled in last, since the length covers the whole message including extra sections and
    // checksum.
    int32_t len = (int32_t) m.size();
    memcpy (&m[0], &len, 4);
    return m;
}

// Sends raw bytes; returns the reply (empty when the server closed the
// connection without answering).
std::string rawExchange (int port, const std::string& bytes, bool closeWrite = false)
{
    int fd = connectRaw (port);
    // A text instead of an empty string, so a failed connect can't pass for a connection closed
    // without a reply. At 15 characters it also fails the checks for more than 21 bytes.
    if (fd < 0)
        return "<no connection>";
    // With MSG_NOSIGNAL, a server that has already closed the connection causes an error here, not
    // a SIGPIPE that would end the test program.
    send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Closing only the sending side lets the server see the end of input while a reply could still
    // be read. Without it, a server waiting for the rest of a truncated message would leave both
    // sides waiting.
    if (closeWrite)
        shutdown (fd, SHUT_WR);
    char buf[65536];
    std::string out;
    while (true)
    {
        ssize_t n = recv (fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append (buf, (size_t) n);
        // A reply may arrive in pieces; its first four bytes give the full length, and reading
        // stops once that many are there.
        if (out.size() >= 4)
        {
            int32_t len;
            memcpy (&len, out.data(), 4);
            if ((int32_t) out.size() >= len)
                break;
        }
    }
    close (fd);
    return out;
}

TEST (ProcessTest, MalformedMessagesCloseOnlyTheirConnection)
{
    MongodTestServer server;
    bson_t* ping = BCON_NEW ("ping", BCON_INT32 (1), "$db", BCON_UTF8 ("admin"));
    std::string good = opMsg (ping, 0);
    // 21 bytes are the header, flags and kind byte (16 + 4 + 1), so anything longer carries a
    // body.
    ASSERT_GT (rawExchange (server.port, good).size(), 21u);
    ASSERT_GT (rawExchange (server.port, opMsg (ping, 1)).size(), 21u); // checksum present
    // Claims 10 bytes, less than the 16-byte header alone.
    std::string shortLen = good;
    int32_t ten = 10;
    memcpy (&shortLen[0], &ten, 4);
    std::string huge = good;
    int32_t big = 100 * 1000 * 1000;
    memcpy (&huge[0], &big, 4);
    // Offset 21 holds the body's own length, which now runs far past the end of the message while
    // the outer length stays right.
    std::string badBson = good;
    int32_t wrong = 9999;
    memcpy (&badBson[21], &wrong, 4);
    std::string badOpcode = good;
    int32_t op = 9999;
    memcpy (&badOpcode[12], &op, 4);
    std::string badSection = opMsg (ping, 0, std::string ("\x07", 1));
    // The length field still counts the three bytes cut off.
    std::string truncated = good.substr (0, good.size() - 3);
    std::string garbage (64, '\xff');
    for (const std::string* m : { &shortLen, &huge, &badBson, &badOpcode, &badSection, &truncated, &garbage })
    {
        EXPECT_EQ (rawExchange (server.port, *m, true), "");
        bson_t reply;
        EXPECT_TRUE (server.command ("admin", R"({"ping": 1})", &reply));
        bson_destroy (&reply);
    }
    // A kind-1 document sequence is merged into the command.
    bson_t* insert = BCON_NEW ("insert", BCON_UTF8 ("seq"), "$db", BCON_UTF8 ("w"));
    std::string section;
    section.push_back (1);
    bson_t* d1 = BCON_NEW ("a", BCON_INT32 (1));
    bson_t* d2 = BCON_NEW ("a", BCON_INT32 (2));
    std::string payload = "documents";
    payload.push_back ('\0');
    payload.append ((const char*) bson_get_data (d1), d1->len);
    payload.append ((const char*) bson_get_data (d2), d2->len);
    // The size counts itself but not the kind byte. Here the payload is "documents" with its zero
    // byte (10) and two documents of 12 bytes, 34 in all, so 38 is written.
    put32 (section, (int32_t) (payload.size() + 4));
    section += payload;
    std::string reply = rawExchange (server.port, opMsg (insert, 0, section));
    ASSERT_GT (reply.size(), 21u);
    bson_t r;
    // The view borrows the bytes of reply, which must outlive it, and needs no bson_destroy.
    ASSERT_TRUE (bson_init_static (&r, (const uint8_t*) reply.data() + 21, reply.size() - 21));
    bson_iter_t it;
    ASSERT_TRUE (bson_iter_init_find (&it, &r, "n"));
    EXPECT_EQ (bson_iter_int32 (&it), 2);
    for (bson_t* b : { ping, insert, d1, d2 })
        bson_destroy (b);
}

} // namespace

namespace
{

TEST (ProcessTest, ConnectionsOfOtherUsersAreRefused)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    MongodTestServer server;
    bson_t* ping = BCON_NEW ("ping", BCON_INT32 (1), "$db", BCON_UTF8 ("admin"));
    std::string msg = opMsg (ping, 0);
    bson_destroy (ping);
    pid_t child = fork();
    if (child == 0)
    {
        // Exit code 3 keeps a failed change of user apart from the results: 0 for no reply, 1 for
        // any. _exit also keeps the child from running on through the rest of the test program.
        if (setuid (65534) != 0)
            _exit (3);
        std::string reply = rawExchange (server.port, msg);
        _exit (reply.empty() ? 0 : 1);
    }
    int status = 0;
    waitpid (child, &status, 0);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << "a connection from another uid was served";
    // The same bytes from the server's own user are answered, so the child's empty reply was not
    // due to a bad message or a dead server.
    EXPECT_GT (rawExchange (server.port, msg).size(), 21u);
}

} // namespace
