/*
 * Keeps collections, index specs and documents in one SQLite file, with a table docs_<id> per
 * collection keyed by the document's sequence number. Writes go through the connection db, with
 * cached statements and a nesting transaction counter. After a commit, a hook looks at the log's
 * length and may wake a second thread, which copies the log into the file over its own connection.
 * checkpointMutex lets one checkpoint run at a time, and wakeMutex guards the flags that request
 * one. open must succeed before other calls use db, and close joins the thread before it releases
 * db.
 */
#include "Storage.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <sys/stat.h>

namespace mongod
{

Storage::~Storage() { close(); }

bool Storage::open (const std::string& file, std::string& error)
{
    path = file;
    // NOMUTEX leaves it to the callers to use db from one thread at a time; the statement cache
    // and depth have no lock either.
    int rc = sqlite3_open_v2 (file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
    {
        // SQLite usually hands back a handle even when opening fails. It holds the message and
        // must still be closed, so the text is copied before close().
        error = db ? sqlite3_errmsg (db) : "cannot open storage";
        close();
        return false;
    }
    try
    {
        // WAL with full synchronous commits: an acknowledged write is on disk
        // before the reply leaves, so a SIGKILL loses nothing acknowledged.
        exec ("PRAGMA journal_mode=WAL");
        exec ("PRAGMA synchronous=FULL");
        // A negative cache size counts KiB, so this is 8 MiB. The next limit, 64 MiB, is what a
        // log file left larger is cut back to when it is reset.
        exec ("PRAGMA cache_size=-8192");
        exec ("PRAGMA journal_size_limit=67108864");
        exec ("CREATE TABLE IF NOT EXISTS collections(id INTEGER PRIMARY KEY, db TEXT NOT NULL, name TEXT NOT NULL, options BLOB, UNIQUE(db, name))");
        exec ("CREATE TABLE IF NOT EXISTS indexes(coll INTEGER NOT NULL, name TEXT NOT NULL, spec BLOB NOT NULL, PRIMARY KEY(coll, name))");
        exec ("CREATE TABLE IF NOT EXISTS kept_files(coll INTEGER PRIMARY KEY, token INTEGER NOT NULL)");
        // Checkpoints on a thread of their own; without one, inside the
        // commits as SQLite does by itself.
        if (startCheckpoints())
        {
            exec ("PRAGMA wal_autocheckpoint=0");
            sqlite3_wal_hook (db, &Storage::walCommitted, this);
        }
        else
        {
            exec ("PRAGMA wal_autocheckpoint=" + std::to_string (kCheckpointPages));
        }
    }
    catch (const std::exception& e)
    {
        error = e.what();
        close();
        return false;
    }
    return true;
}

void Storage::close()
{
    // The checkpoint connection goes first: the last one to close copies
    // the whole log into the file and removes it.
    stopCheckpoints();
    // sqlite3_close refuses a connection that still has prepared statements, so they are finalized
    // first. Clearing the map and nulling db let close() run again, as it does from the
    // destructor.
    for (auto& s : statements)
        sqlite3_finalize (s.second);
    statements.clear();
    if (db)
        sqlite3_close (db);
    db = nullptr;
}

bool Storage::startCheckpoints()
{
    // Zero means SQLite was built without its mutexes, and then two threads must not use it even
    // on separate connections.
    if (! sqlite3_threadsafe())
        return false;
    // A read first, so that the new connection has the log open before its
    // first checkpoint.
    if (sqlite3_open_v2 (path.c_str(), &checkpointDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK
        || sqlite3_exec (checkpointDb, "PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=0; SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr)
               != SQLITE_OK)
    {
        sqlite3_close (checkpointDb);
        checkpointDb = nullptr;
        return false;
    }
    // Set without the lock because the thread that reads them does not exist yet.
    stopping = false;
    checkpointDue = false;
    try
    {
        checkpointThread = std::thread ([this] { runCheckpoints(); });
    }
    catch (const std::system_error&)
    {
        sqlite3_close (checkpointDb);
        checkpointDb = nullptr;
        return false;
    }
    return true;
}

void Storage::stopCheckpoints()
{
    if (checkpointThread.joinable())
    {
        {
            // Setting the flag under the mutex keeps the thread from missing it between testing
            // its condition and going to sleep.
            std::lock_guard<std::mutex> lk (wakeMutex);
            stopping = true;
        }
        wake.notify_one();
        checkpointThread.join();
    }
    sqlite3_close (checkpointDb);
    checkpointDb = nullptr;
}

void Storage::runCheckpoints()
{
    std::unique_lock<std::mutex> lk (wakeMutex);
    for (;;)
    {
        // The condition is tested before sleeping, so a request made during the previous
        // checkpoint is served at once and a spurious wake-up does nothing.
        wake.wait (lk, [this] { return checkpointDue || stopping; });
        if (stopping)
            return;
        // Cleared before the copy, not after it: a commit that arrives meanwhile sets it again and
        // gets another round.
        checkpointDue = false;
        // Released for the length of the copy, since walCommitted takes this mutex and commits
        // would otherwise stall behind the disk work.
        lk.unlock();
        {
            // Passive: it copies what no reader still needs and never waits
            // for the writer, whose commits go on meanwhile. A failure (a
            // full disk) leaves the log whole; a later commit asks again.
            std::lock_guard<std::mutex> one (checkpointMutex);
            sqlite3_wal_checkpoint_v2 (checkpointDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            ++threadCheckpoints;
        }
        lk.lock();
    }
}

int Storage::walCommitted (void* self, sqlite3*, const char*, int pages)
{
    // Called on the writer's thread after each commit, its locks released.
    auto& s = *static_cast<Storage*> (self);
    s.lastWalPages = pages;
    if (pages >= kWalLimitPages)
    {
        // Checkpoints have fallen far behind: this commit waits for the one
        // under way and copies the rest itself, so that the next
        // transaction rewinds the log.
        std::lock_guard<std::mutex> one (s.checkpointMutex);
        sqlite3_wal_checkpoint_v2 (s.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        ++s.ownCheckpoints;
    }
    else if (pages >= kCheckpointPages)
    {
        {
            // Several commits during one copy set the same flag, so they merge into a single
            // further checkpoint.
            std::lock_guard<std::mutex> lk (s.wakeMutex);
            s.checkpointDue = true;
        }
        s.wake.notify_one();
    }
    // The commit has taken place whatever a checkpoint did.
    return SQLITE_OK;
}

// Accepts ROW and DONE as well as OK, so it serves the results of sqlite3_step and of the other
// calls alike. The message comes from db and must be read before another call on it replaces the
// text.
void Storage::check (int rc, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error (std::string (what) + ": " + sqlite3_errmsg (db));
}

void Storage::exec (const std::string& sql)
{
    char* err = nullptr;
    int rc = sqlite3_exec (db, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK)
    {
        // Copied before the free, because SQLite allocated the text and the exception outlives it.
        std::string msg = err ? err : "sqlite error";
        sqlite3_free (err);
        throw std::runtime_error (msg);
    }
}

// The SQL text is the cache key and the cache owns the statement, so callers must not finalize it.
// A hit is reset and unbound, which ends any earlier use of the same SQL: two loops over one text
// cannot overlap. A failed prepare throws before anything is stored.
sqlite3_stmt* Storage::statement (const std::string& sql)
{
    auto it = statements.find (sql);
    if (it != statements.end())
    {
        sqlite3_reset (it->second);
        sqlite3_clear_bindings (it->second);
        return it->second;
    }
    sqlite3_stmt* st = nullptr;
    check (sqlite3_prepare_v2 (db, sql.c_str(), -1, &st, nullptr), "prepare");
    statements[sql] = st;
    return st;
}

// Table names cannot be bound as parameters, so this goes into the SQL as text; being made from an
// integer, it needs no quoting.
static std::string table (int64_t id) { return "docs_" + std::to_string (id); }

std::vector<Storage::CollectionRow> Storage::collections()
{
    std::vector<CollectionRow> out;
    sqlite3_stmt* st = statement ("SELECT id, db, name, options FROM collections ORDER BY id");
    while (sqlite3_step (st) == SQLITE_ROW)
    {
        CollectionRow r;
        r.id = sqlite3_column_int64 (st, 0);
        r.db = (const char*) sqlite3_column_text (st, 1);
        r.name = (const char*) sqlite3_column_text (st, 2);
        const void* b = sqlite3_column_blob (st, 3);
        // A NULL or zero-length blob comes back as a null pointer and becomes an empty string. The
        // byte count is asked for after the blob, the order SQLite expects.
        r.options.assign ((const char*) b, b ? (size_t) sqlite3_column_bytes (st, 3) : 0);
        out.push_back (r);
    }
    return out;
}

std::vector<Storage::IndexRow> Storage::indexes()
{
    std::vector<IndexRow> out;
    // Within a collection, rowid gives the order of insertion. An index that putIndex replaces is
    // a new row and moves to the end.
    sqlite3_stmt* st = statement ("SELECT coll, name, spec FROM indexes ORDER BY coll, rowid");
    while (sqlite3_step (st) == SQLITE_ROW)
    {
        IndexRow r;
        r.collection = sqlite3_column_int64 (st, 0);
        r.name = (const char*) sqlite3_column_text (st, 1);
        const void* b = sqlite3_column_blob (st, 2);
        r.spec.assign ((const char*) b, b ? (size_t) sqlite3_column_bytes (st, 2) : 0);
        out.push_back (r);
    }
    return out;
}

std::map<int64_t, uint64_t> Storage::keptFiles()
{
    std::map<int64_t, uint64_t> out;
    sqlite3_stmt* st = statement ("SELECT coll, token FROM kept_files");
    while (sqlite3_step (st) == SQLITE_ROW)
        out[sqlite3_column_int64 (st, 0)] = (uint64_t) sqlite3_column_int64 (st, 1);
    sqlite3_reset (st);
    return out;
}

void Storage::clearKeptFiles()
{
    begin();
    exec ("DELETE FROM kept_files");
    commit();
}

// Replaces the whole set in one transaction, so a crash leaves either the old tokens or the new
// ones.
void Storage::putKeptFiles (const std::map<int64_t, uint64_t>& tokens)
{
    begin();
    exec ("DELETE FROM kept_files");
    sqlite3_stmt* st = statement ("INSERT INTO kept_files(coll, token) VALUES(?, ?)");
    for (const auto& [coll, token] : tokens)
    {
        sqlite3_bind_int64 (st, 1, coll);
        // SQLite integers are signed, so the upper half of the token range is stored as negative
        // numbers; the cast in keptFiles restores the same bits.
        sqlite3_bind_int64 (st, 2, (int64_t) token);
        check (sqlite3_step (st), "kept file");
        sqlite3_reset (st);
    }
    commit();
}

// Uses a statement of its own instead of the cache, so f may call methods that go through
// statement(). The bytes passed to f are valid only during that call, because the next step reuses
// them.
void Storage::forEachDocument (int64_t collection, const std::function<void (int64_t, const void*, int)>& f)
{
    sqlite3_stmt* st = nullptr;
    std::string sql = "SELECT seq, body FROM " + table (collection) + " ORDER BY seq";
    if (sqlite3_prepare_v2 (db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return;
    while (sqlite3_step (st) == SQLITE_ROW)
        f (sqlite3_column_int64 (st, 0), sqlite3_column_blob (st, 1), sqlite3_column_bytes (st, 1));
    sqlite3_finalize (st);
}

// Returns false for an empty table or one that cannot be prepared, and then low and high are not
// to be used. A failed read throws instead, so it is not mistaken for an empty collection.
bool Storage::sequenceRange (int64_t collection, int64_t& low, int64_t& high)
{
    // Two statements: each of min() and max() alone is one look at the end
    // of the table, both in one statement would read all of it.
    auto end = [&] (const char* which, int64_t& out)
    {
        sqlite3_stmt* st = nullptr;
        std::string sql = std::string ("SELECT ") + which + "(seq) FROM " + table (collection);
        if (sqlite3_prepare_v2 (db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return false;
        if (sqlite3_step (st) != SQLITE_ROW)
        {
            std::string error = sqlite3_errmsg (db);
            sqlite3_finalize (st);
            throw std::runtime_error ("read " + table (collection) + ": " + error);
        }
        // min() and max() yield a row even for an empty table, with NULL in it, so the type tells
        // "no documents" from a real number.
        bool any = sqlite3_column_type (st, 0) != SQLITE_NULL;
        if (any)
            out = sqlite3_column_int64 (st, 0);
        sqlite3_finalize (st);
        return any;
    };
    return end ("min", low) && end ("max", high);
}

// Splits low..high into equal ranges of sequence numbers and reads them in parallel. f is called
// from several threads at once, in sequence order within a part, and must be able to start a part
// over. The separate connections see committed data only, so writes still open on db are missed.
// False means that a part failed on its second reading too.
bool Storage::forEachDocumentInParts (int64_t collection, int64_t low, int64_t high, size_t parts,
                                      const std::function<void (size_t, int64_t, const void*, int)>& f)
{
    if (high < low)
        return true;
    // Keeps a part from being too small for a thread: for 1..10000 with 8 asked, 9999 / 4096 + 1
    // allows 3.
    parts = std::max<size_t> (1, std::min<size_t> (parts, (size_t) (high - low) / 4096 + 1));
    // The added 1 makes the parts reach high: 9999 / 3 + 1 = 3334 gives 1..3334, 3335..6668 and
    // 6669..10000, the last clipped from 10002 by the min in readPart.
    int64_t span = (high - low) / (int64_t) parts + 1;
    std::string select = "SELECT seq, body FROM " + table (collection) + " WHERE seq BETWEEN ? AND ? ORDER BY seq";
    auto readPart = [&] (size_t part, sqlite3* conn)
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2 (conn, select.c_str(), -1, &st, nullptr) != SQLITE_OK)
            return false;
        int64_t from = low + (int64_t) part * span;
        sqlite3_bind_int64 (st, 1, from);
        sqlite3_bind_int64 (st, 2, std::min (high, from + span - 1));
        int rc;
        while ((rc = sqlite3_step (st)) == SQLITE_ROW)
            f (part, sqlite3_column_int64 (st, 0), sqlite3_column_blob (st, 1), sqlite3_column_bytes (st, 1));
        sqlite3_finalize (st);
        return rc == SQLITE_DONE; // else a read error ended the part early
    };
    // Every part on a read-only connection of its own. Its pages are read
    // with plain reads: through a mapping of the file the page faults of
    // the threads contend, which made reading slower, and uneven over the
    // parts.
    auto readOwn = [&] (size_t part)
    {
        sqlite3* conn = nullptr;
        bool read = false;
        if (sqlite3_open_v2 (path.c_str(), &conn, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
            read = readPart (part, conn);
        sqlite3_close (conn);
        return read;
    };
    // char, not bool: vector<bool> packs its flags into shared words, and threads setting
    // different parts would race.
    std::vector<char> done (parts, 0);
    std::vector<std::thread> threads;
    for (size_t p = 1; p < parts; ++p)
    {
        try
        {
            // p is captured by value because the loop changes it while the thread runs.
            threads.emplace_back ([&, p]() { done[p] = readOwn (p); });
        }
        catch (const std::system_error&)
        {
            break; // no thread: the parts left are read below, on this one
        }
    }
    // Part 0 runs on the calling thread, so a single part starts no thread at all.
    done[0] = readOwn (0);
    // All threads must end before done is read, before db is used for the second readings and
    // before the locals they refer to go away.
    for (auto& t : threads)
        t.join();
    // A part not read to its end is read again on this connection (f sees
    // its documents again).
    for (size_t p = 0; p < parts; ++p)
        if (! done[p] && ! readPart (p, db))
            return false;
    return true;
}

// Calls nest, and only the outermost opens a transaction. IMMEDIATE takes the write lock at once,
// so a conflict with another writer shows here and not halfway through the changes.
void Storage::begin()
{
    if (depth++ == 0)
        exec ("BEGIN IMMEDIATE");
}

// An inner commit only counts down: after two begins, the second commit is the one that sends
// COMMIT and makes the changes durable. With nothing open it does nothing.
void Storage::commit()
{
    if (depth == 0)
        return;
    if (--depth == 0)
        exec ("COMMIT");
}

// Undoes all nesting levels at once, so commits still due from outer levels find depth 0 and do
// nothing. The result is ignored and nothing is thrown, which suits cleanup after an error where
// SQLite may already have rolled back by itself.
void Storage::rollback()
{
    if (depth == 0)
        return;
    depth = 0;
    sqlite3_exec (db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Adds the catalogue row and then the table named after its id; the two are atomic only inside the
// caller's begin and commit. A db and name pair that already exists breaks the UNIQUE rule and
// throws.
int64_t Storage::createCollection (const std::string& dbName, const std::string& name, const std::string& options)
{
    sqlite3_stmt* st = statement ("INSERT INTO collections(db, name, options) VALUES(?, ?, ?)");
    // TRANSIENT has SQLite copy the bytes, since the cached statement outlives the caller's
    // strings.
    sqlite3_bind_text (st, 1, dbName.data(), (int) dbName.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text (st, 2, name.data(), (int) name.size(), SQLITE_TRANSIENT);
    sqlite3_bind_blob (st, 3, options.data(), (int) options.size(), SQLITE_TRANSIENT);
    check (sqlite3_step (st), "create collection");
    // The id column is the table's rowid, so this is the new id. It must be read before another
    // insert on this connection changes it.
    int64_t id = sqlite3_last_insert_rowid (db);
    exec ("CREATE TABLE IF NOT EXISTS " + table (id) + "(seq INTEGER PRIMARY KEY, body BLOB NOT NULL)");
    return id;
}

// Removes the catalogue row, the index rows and the table in separate statements, so the caller
// needs a transaction around it to make them one change.
void Storage::dropCollection (int64_t id)
{
    sqlite3_stmt* st = statement ("DELETE FROM collections WHERE id = ?");
    sqlite3_bind_int64 (st, 1, id);
    check (sqlite3_step (st), "drop collection");
    sqlite3_stmt* si = statement ("DELETE FROM indexes WHERE coll = ?");
    sqlite3_bind_int64 (si, 1, id);
    check (sqlite3_step (si), "drop indexes");
    // Statements prepared on the table must go before the table does.
    for (auto it = statements.begin(); it != statements.end();)
    {
        // The character after the name keeps docs_1 from matching docs_12. "(" finds the INSERT of
        // putDocument, and the space finds the DELETE of deleteDocument.
        if (it->first.find (" " + table (id) + "(") != std::string::npos || it->first.find (" " + table (id) + " ") != std::string::npos)
        {
            sqlite3_finalize (it->second);
            it = statements.erase (it);
        }
        else
        {
            ++it;
        }
    }
    exec ("DROP TABLE IF EXISTS " + table (id));
}

// Only the catalogue row changes: the document table is named by id, so no data moves and cached
// statements stay usable.
void Storage::renameCollection (int64_t id, const std::string& dbName, const std::string& name)
{
    sqlite3_stmt* st = statement ("UPDATE collections SET db = ?, name = ? WHERE id = ?");
    sqlite3_bind_text (st, 1, dbName.data(), (int) dbName.size(), SQLITE_TRANSIENT);
    sqlite3_bind_text (st, 2, name.data(), (int) name.size(), SQLITE_TRANSIENT);
    sqlite3_bind_int64 (st, 3, id);
    check (sqlite3_step (st), "rename collection");
}

// An index of the same name in the collection has its spec overwritten; it is not an error.
void Storage::putIndex (int64_t collection, const std::string& name, const std::string& spec)
{
    sqlite3_stmt* st = statement ("INSERT OR REPLACE INTO indexes(coll, name, spec) VALUES(?, ?, ?)");
    sqlite3_bind_int64 (st, 1, collection);
    sqlite3_bind_text (st, 2, name.data(), (int) name.size(), SQLITE_TRANSIENT);
    sqlite3_bind_blob (st, 3, spec.data(), (int) spec.size(), SQLITE_TRANSIENT);
    check (sqlite3_step (st), "create index");
}

// A name that does not exist deletes no row and passes without an error.
void Storage::dropIndex (int64_t collection, const std::string& name)
{
    sqlite3_stmt* st = statement ("DELETE FROM indexes WHERE coll = ? AND name = ?");
    sqlite3_bind_int64 (st, 1, collection);
    sqlite3_bind_text (st, 2, name.data(), (int) name.size(), SQLITE_TRANSIENT);
    check (sqlite3_step (st), "drop index");
}

// Serves for inserts and updates alike: a document already stored under seq is replaced.
void Storage::putDocument (int64_t collection, int64_t seq, const void* bytes, size_t size)
{
    sqlite3_stmt* st = statement ("INSERT OR REPLACE INTO " + table (collection) + "(seq, body) VALUES(?, ?)");
    sqlite3_bind_int64 (st, 1, seq);
    // STATIC avoids copying the document. The bytes are read during the step below, and
    // statement() clears the binding before the next use, so they need to live only until this
    // call returns.
    sqlite3_bind_blob (st, 2, bytes, (int) size, SQLITE_STATIC);
    check (sqlite3_step (st), "write document");
    sqlite3_reset (st);
}

// An unknown seq deletes nothing and does not throw.
void Storage::deleteDocument (int64_t collection, int64_t seq)
{
    sqlite3_stmt* st = statement ("DELETE FROM " + table (collection) + " WHERE seq = ?");
    sqlite3_bind_int64 (st, 1, seq);
    check (sqlite3_step (st), "delete document");
}

// Empties the table but keeps it, along with its catalogue row and indexes.
void Storage::clearCollection (int64_t collection) { exec ("DELETE FROM " + table (collection)); }

// Counts the log too, because committed documents may exist only there until a checkpoint. A file
// that cannot be examined, such as a log already removed, counts as 0.
int64_t Storage::fileSize() const
{
    struct stat st;
    int64_t total = 0;
    if (stat (path.c_str(), &st) == 0)
        total += st.st_size;
    if (stat ((path + "-wal").c_str(), &st) == 0)
        total += st.st_size;
    return total;
}

} // namespace mongod
