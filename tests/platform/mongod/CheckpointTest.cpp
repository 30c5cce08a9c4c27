// The store's write-ahead log is checkpointed on a thread of its own: a
// commit never waits for a checkpoint until the log reaches its limit, the
// log rewinds once a checkpoint has copied it, and what was written before a
// checkpoint and a SIGKILL is all there after a restart.

#include "MongodTestServer.h"
#include "Storage.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <thread>

namespace
{

using mongod::Storage;

// Waits until cond holds, at most ms milliseconds; false when it never did.
bool waitFor (const std::function<bool()>& cond, int ms = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    while (! cond())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

// Runs f on a thread of its own; false when it has not returned within the
// bound (f is then still running, and the test cannot go on).
bool returns (std::future<void>& f, int ms = 30000) { return f.wait_for (std::chrono::milliseconds (ms)) == std::future_status::ready; }

// A store in a fresh folder, with the documents written to it kept aside.
struct Store
{
    Store()
        : dir (MongodTestServer::makeTempDir())
        , file (dir + "/storage.sqlite")
    {
        open();
    }
    ~Store()
    {
        storage.close();
        MongodTestServer::removeTree (dir);
    }

    void open()
    {
        std::string error;
        ASSERT_TRUE (storage.open (file, error)) << error;
        auto rows = storage.collections();
        if (! rows.empty())
        {
            collection = rows.front().id;
            return;
        }
        storage.begin();
        collection = storage.createCollection ("d", "c", "");
        storage.commit();
    }

    // One transaction of `count` new documents of 4 KB each (about one page
    // of the log apiece).
    void writeTransaction (int count)
    {
        storage.begin();
        for (int i = 0; i < count; ++i)
        {
            const int64_t seq = next++;
            std::string bytes = std::to_string (seq) + ":" + std::string (4000, (char) ('a' + seq % 26));
            storage.putDocument (collection, seq, bytes);
            written[seq] = bytes;
        }
        storage.commit();
    }

    // Every stored document after closing and opening the store again.
    std::map<int64_t, std::string> reopened()
    {
        storage.close();
        open();
        std::map<int64_t, std::string> out;
        storage.forEachDocument (collection, [&] (int64_t seq, const void* data, int length) { out[seq] = std::string ((const char*) data, (size_t) length); });
        return out;
    }

    std::string dir, file;
    Storage storage;
    int64_t collection = 0, next = 1;
    std::map<int64_t, std::string> written;
};

constexpr int kPerTransaction = 500;

} // namespace

// While a checkpoint holds the log (one that runs long), commits go on
// without waiting for it; only the commit that leaves the log at its limit
// waits and checkpoints it itself, and the transaction after that starts the
// log over. Everything comes back after a reopen.
TEST (CheckpointTest, CommitsWaitForACheckpointOnlyAtTheLogsLimit)
{
    Store store;
    Storage& s = store.storage;
    // The writes run on threads of their own (a commit that waits for the
    // hold would wait for this thread); the hold is let go before a write
    // that did not return is waited for.
    std::future<void> belowLimit, pastLimit, after;
    auto hold = s.holdCheckpoints();
    belowLimit = std::async (std::launch::async,
                             [&]
                             {
        while (s.walPages() + 2 * kPerTransaction < Storage::kWalLimitPages)
            store.writeTransaction (kPerTransaction);
    });
    ASSERT_TRUE (returns (belowLimit)) << "a commit below the limit waited for the checkpoint";
    EXPECT_GE (s.walPages(), Storage::kCheckpointPages);
    EXPECT_EQ (s.writerCheckpoints(), 0);
    EXPECT_EQ (s.backgroundCheckpoints(), 0) << "no checkpoint can start while one is held";

    pastLimit = std::async (std::launch::async,
                            [&]
                            {
        while (s.walPages() < Storage::kWalLimitPages)
            store.writeTransaction (kPerTransaction);
    });
    hold.unlock();
    ASSERT_TRUE (returns (pastLimit));
    EXPECT_EQ (s.writerCheckpoints(), 1);

    // With the thread's checkpoints held again (those asked for meanwhile
    // would find nothing left to copy), the next transaction starts the log
    // over, so its commit needs no checkpoint.
    hold.lock();
    after = std::async (std::launch::async, [&] { store.writeTransaction (kPerTransaction); });
    ASSERT_TRUE (returns (after)) << "the log did not start over";
    hold.unlock();
    EXPECT_LT (s.walPages(), Storage::kCheckpointPages);
    EXPECT_EQ (s.writerCheckpoints(), 1);

    EXPECT_EQ (store.reopened(), store.written);
}

// A commit that leaves the log past the threshold has it checkpointed on
// the thread, after which the next transaction starts the log over; the
// writer checkpoints nothing itself.
TEST (CheckpointTest, TheThreadCheckpointsALongLog)
{
    Store store;
    Storage& s = store.storage;
    while (s.walPages() < Storage::kCheckpointPages)
        store.writeTransaction (kPerTransaction);
    // Only the last commit asked for one, and nothing was written while it
    // ran: it copied the whole log.
    ASSERT_TRUE (waitFor ([&] { return s.backgroundCheckpoints() > 0; }));
    store.writeTransaction (1);
    EXPECT_LT (s.walPages(), kPerTransaction);
    EXPECT_EQ (s.backgroundCheckpoints(), 1);
    EXPECT_EQ (s.writerCheckpoints(), 0);
    EXPECT_EQ (store.reopened(), store.written);
}

// The server's documents reach the database file only through checkpoints:
// once that file has grown, one has run. Documents acknowledged before and
// after it, up to a SIGKILL, are all there after the restart, as written;
// a clean stop then leaves no log behind.
TEST (CheckpointTest, WritesBeforeACheckpointAndASigkillSurviveTheRestart)
{
    MongodTestServer server;
    const std::string file = server.dbPath + "/storage.sqlite";
    auto fileSize = [&]
    {
        struct stat st;
        return stat (file.c_str(), &st) == 0 ? (int64_t) st.st_size : (int64_t) 0;
    };
    const std::string pad (4000, 'q');
    int next = 0;
    auto insertBatch = [&]
    {
        std::string cmd = R"({"insert": "docs", "documents": [)";
        for (int i = 0; i < 500; ++i, ++next)
            cmd += (i > 0 ? ", " : "") + ("{\"_id\": " + std::to_string (next) + ", \"p\": \"" + std::to_string (next) + pad + "\"}");
        bson_t reply;
        ASSERT_TRUE (server.command ("k", cmd + "]}", &reply));
        bson_destroy (&reply);
    };
    insertBatch();
    const int64_t before = fileSize();
    // Well past the threshold, then until a checkpoint has written the file.
    while (next < 2 * Storage::kCheckpointPages)
        insertBatch();
    ASSERT_TRUE (waitFor ([&] { return fileSize() > before; }));
    // More writes, the last of them perhaps while the next checkpoint runs.
    for (int b = 0; b < 10; ++b)
        insertBatch();
    const int acknowledged = next;
    const int status = server.stop (true);
    ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL);
    ASSERT_TRUE (server.start());
    int seen = 0;
    server.findEach ("k", "docs", "{}", R"({"sort": {"_id": 1}})",
                     [&] (const bson_t* doc)
                     {
        bson_iter_t it;
        ASSERT_TRUE (bson_iter_init_find (&it, doc, "_id"));
        const int id = bson_iter_int32 (&it);
        EXPECT_EQ (id, seen);
        ASSERT_TRUE (bson_iter_init_find (&it, doc, "p"));
        EXPECT_EQ (std::string (bson_iter_utf8 (&it, nullptr)), std::to_string (id) + pad);
        ++seen;
    });
    EXPECT_EQ (seen, acknowledged);
    // A clean stop copies the whole log into the file and removes it.
    ASSERT_EQ (server.stop(), 0);
    struct stat st;
    EXPECT_NE (stat ((file + "-wal").c_str(), &st), 0);
}
