#pragma once

#include <sqlite3.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace mongod
{

// The durable store: one SQLite database in the data folder (WAL journal,
// synchronous commits), a catalogue of collections and indexes, and one
// table of raw BSON documents per collection keyed by insertion sequence.
//
// The write-ahead log is checkpointed beside the writes rather than inside
// their commits: a commit that leaves the log kCheckpointPages or more long
// wakes a thread that checkpoints it over a connection of its own, without
// waiting for the writer (SQLite's passive mode). The writer rewinds the log
// at its next transaction once a checkpoint has copied all of it. Only a
// commit that leaves the log kWalLimitPages or more long (checkpoints kept
// from catching up) checkpoints it itself before it returns.
class Storage
{
public:
    static constexpr int kCheckpointPages = 4000;
    static constexpr int kWalLimitPages = 4 * kCheckpointPages;

    struct CollectionRow
    {
        int64_t id;
        std::string db, name;
        std::string options;
    };
    struct IndexRow
    {
        int64_t collection;
        std::string name;
        std::string spec;
    };

    ~Storage();
    bool open (const std::string& file, std::string& error);
    void close();

    std::vector<CollectionRow> collections();
    std::vector<IndexRow> indexes();
    // The tokens of the files kept beside the store (text indexes written
    // at a clean stop), by collection. A token stands only while no write
    // has reached the store since its file was written: a start takes them
    // all out (clearKeptFiles) before it accepts writes, and a clean stop
    // puts back those of the files it wrote.
    std::map<int64_t, uint64_t> keptFiles();
    void clearKeptFiles();
    void putKeptFiles (const std::map<int64_t, uint64_t>& tokens);
    void forEachDocument (int64_t collection, const std::function<void (int64_t, const void*, int)>& f);
    // The lowest and highest sequence of the collection's documents; false
    // when it has none (or no table); throws std::runtime_error when they
    // cannot be read.
    bool sequenceRange (int64_t collection, int64_t& low, int64_t& high);
    // The documents with sequences from low to high, in `parts` ranges read
    // at once, each on a read-only connection of its own (on this one when
    // none opens or no thread starts); f (part, seq, data, length) sees each
    // part's documents in sequence order, parts on different threads (a
    // part that a read error ended early is read again, so f may see some
    // documents twice); false when a part could not be read to its end.
    // Only while nothing writes.
    bool forEachDocumentInParts (int64_t collection, int64_t low, int64_t high, size_t parts, const std::function<void (size_t, int64_t, const void*, int)>& f);

    // All writes below throw std::runtime_error on failure.
    void begin();
    void commit();
    void rollback();
    int64_t createCollection (const std::string& db, const std::string& name, const std::string& options);
    void dropCollection (int64_t id);
    void renameCollection (int64_t id, const std::string& db, const std::string& name);
    void putIndex (int64_t collection, const std::string& name, const std::string& spec);
    void dropIndex (int64_t collection, const std::string& name);
    void putDocument (int64_t collection, int64_t seq, const std::string& bytes) { putDocument (collection, seq, bytes.data(), bytes.size()); }
    void putDocument (int64_t collection, int64_t seq, const void* bytes, size_t size);
    void deleteDocument (int64_t collection, int64_t seq);
    void clearCollection (int64_t collection);
    int64_t fileSize() const;
    // The length of the log in pages after the last commit.
    int walPages() const { return lastWalPages; }
    // Checkpoints run so far on the checkpoint thread and by the writer
    // itself (past kWalLimitPages), whether they copied the whole log or not.
    int64_t backgroundCheckpoints() const { return threadCheckpoints; }
    int64_t writerCheckpoints() const { return ownCheckpoints; }
    // Keeps every checkpoint from starting while the lock is held, as one
    // that runs long would (for tests).
    std::unique_lock<std::mutex> holdCheckpoints() { return std::unique_lock<std::mutex> (checkpointMutex); }

private:
    void exec (const std::string& sql);
    sqlite3_stmt* statement (const std::string& sql);
    void check (int rc, const char* what);
    static int walCommitted (void* self, sqlite3*, const char* name, int pages);
    bool startCheckpoints();
    void stopCheckpoints();
    void runCheckpoints();

    sqlite3* db = nullptr;
    std::string path;
    std::unordered_map<std::string, sqlite3_stmt*> statements;
    int depth = 0;
    int lastWalPages = 0;

    sqlite3* checkpointDb = nullptr; // the checkpoint thread's connection
    std::thread checkpointThread;
    std::mutex checkpointMutex; // one checkpoint at a time: SQLite refuses a second
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool checkpointDue = false, stopping = false;
    std::atomic<int64_t> threadCheckpoints { 0 }, ownCheckpoints { 0 };
};

} // namespace mongod
