// Figures of the database server over the wire through libmongoc, on a
// generated corpus of sound-like documents with the application's indexes,
// and the same queries against SQLite with FTS5 on the same data (the
// "Sqlite…" figures) in the same run. Not part of the test run. Corpus size:
// MONGOD_BENCH_DOCS (default 1000000).

#include "OwnedBson.h"

#include <benchmark/benchmark.h>
#include <bson/bson.h>
#include <mongoc/mongoc.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <random>
#include <sqlite3.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using mongod::BsonPtr;
using CursorPtr = mongod::Handle<mongoc_cursor_t, mongoc_cursor_destroy>;
using BulkPtr = mongod::Handle<mongoc_bulk_operation_t, mongoc_bulk_operation_destroy>;
using ClientPtr = mongod::Handle<mongoc_client_t, mongoc_client_destroy>;
using CollectionPtr = mongod::Handle<mongoc_collection_t, mongoc_collection_destroy>;

// The state the benchmarks share: the running server and its connection, the SQLite copy, the text
// file for grep and the figures of the load. buildCorpus fills it once. The functions that restart
// the server replace pid, client and sounds in place, while dir, dbPath and port stay, so that the
// new server opens the same store on the same port.
struct Corpus
{
    std::string dir, dbPath;
    int port = 0;
    pid_t pid = -1;
    // Declared after the client: the collection handle is released first.
    ClientPtr client;
    CollectionPtr sounds;
    // The order is the rank: word() favours low indexes, and the query benchmarks draw from the
    // first 100, 200 or 500 entries to get common words.
    std::vector<std::string> vocabulary;
    // Has to be at least 1, because lookups and upserts take numbers modulo it. Document numbers
    // run from 0 to docs - 1, the SQLite seq from 1 to docs.
    int docs = 0;
    int64_t bsonBytes = 0;
    double loadSeconds = 0; // the inserts, as the client sends them and the server answers
    double generateSeconds = 0; // the making of the documents (and their BSON) on the client
    sqlite3* sql = nullptr; // the reference copy of the same documents
    std::string sqlPath;
    double sqlLoadSeconds = 0;
    std::string textsPath; // one line a document: its file name, a tab, its "searchable" text (what grep searches)

    // Derives the id from the document number alone, so a lookup can rebuild the id of a stored
    // document without keeping a list. The multiplier is odd, so its product modulo 2^32 differs
    // for each number. Number 1 gives 9e3779b1-0001-4001-a000-000000000001.
    std::string uuid (int i) const
    {
        char buf[64];
        snprintf (buf, sizeof buf, "%08x-%04x-4%03x-a%03x-%012x", (unsigned) i * 2654435761u, i & 0xffff, i & 0xfff, (i >> 3) & 0xfff, i);
        return buf;
    }
    std::string word (std::mt19937& r)
    {
        // Zipf-like: low ranks are common.
        double u = std::uniform_real_distribution<double> (0, 1) (r);
        // Squaring pulls the draw toward 0: u = 0.5 gives index 1250 of 5000, so half of the draws
        // fall in the first quarter. The first n words get sqrt (n / 5000) of the draws, the first
        // 200 words therefore a fifth.
        size_t idx = (size_t) (std::pow (u, 2.0) * (double) vocabulary.size());
        return vocabulary[std::min (idx, vocabulary.size() - 1)];
    }
};

// Benchmark functions receive only their State, so they reach the server and the data through this
// pointer. buildCorpus has to run before the first of them.
Corpus* corpus = nullptr;

// Lets the kernel choose a loopback port: the address is bound with port 0, and getsockname tells
// which port that became. The socket is closed before returning, so that the server can bind the
// port itself.
int freePort()
{
    int fd = socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    bind (fd, (sockaddr*) &sa, sizeof sa);
    socklen_t len = sizeof sa;
    getsockname (fd, (sockaddr*) &sa, &len);
    close (fd);
    return ntohs (sa.sin_port);
}

// Starts the server as a child process on the corpus's store and port and returns its pid at once.
// The caller waits for readiness through connectClient and ping, and later ends the child with
// SIGTERM and waitpid.
pid_t startServer (Corpus& c)
{
    pid_t pid = fork();
    if (pid == 0)
    {
        std::string port = std::to_string (c.port), log = c.dir + "/mongo.log";
        execl (MONGOD_PATH, MONGOD_PATH, "--dbpath", c.dbPath.c_str(), "--port", port.c_str(), "--bind_ip", "127.0.0.1", "--logpath", log.c_str(),
               (char*) nullptr);
        // Reached only when execl failed. _exit leaves without running the parent's exit handlers
        // or flushing its copied stdio buffers a second time.
        _exit (127);
    }
    return pid;
}

// True once the server answers a command, which can be later than the moment its port accepts
// connections. A failure of any kind reads as false, so callers repeat the call.
bool ping (mongoc_client_t* client)
{
    BsonPtr cmd (BCON_NEW ("ping", BCON_INT32 (1)));
    bson_error_t err;
    return mongoc_client_command_simple (client, "admin", cmd.get(), nullptr, nullptr, &err);
}

// The sort memory the application gives the server once it has started
// (twice its step of 640 MiB): a blocking sort of the million documents'
// common words fits, as it does for the application.
void setApplicationSortMemory (mongoc_client_t* client)
{
    // The setting goes to the running process, so each function that starts the server sends it
    // again. A failure is printed and the run goes on.
    BsonPtr cmd (BCON_NEW ("setParameter", BCON_INT32 (1), "internalQueryMaxBlockingSortMemoryUsageBytes", BCON_INT64 (1342177280LL)));
    bson_error_t err;
    if (! mongoc_client_command_simple (client, "admin", cmd.get(), nullptr, nullptr, &err))
        fprintf (stderr, "setParameter: %s\n", err.message);
}

bool portOpen (int port)
{
    int fd = socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons ((uint16_t) port);
    sa.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    bool ok = connect (fd, (sockaddr*) &sa, sizeof sa) == 0;
    close (fd);
    return ok;
}

// Blocks until the port accepts a connection and has no limit of its own, so the server has to be
// started first. The short pause between tries keeps the polling small beside the start times that
// callers measure.
ClientPtr connectClient (int port)
{
    // The driver backs off for seconds after a refused connection, so wait
    // for the port before handing it over.
    while (! portOpen (port))
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    std::string uri = "mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=20000&connectTimeoutMS=20000";
    // Creating the client sends nothing yet: the driver connects at the first command, which is
    // the caller's ping.
    return ClientPtr (mongoc_client_new (uri.c_str()));
}

// Reads the resident set of a process from Linux's /proc. 6 is the length of the label "VmRSS:";
// atol skips the blanks after it and stops before the unit. A process that is gone gives 0.
long residentKb (pid_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/status");
    std::string line;
    while (std::getline (in, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return atol (line.c_str() + 6);
    return 0;
}

// ---------------------------------------------------------------- SQLite reference

void sqlOpen (Corpus& c, bool create)
{
    // The handle in c.sql is overwritten below, so a caller that reopens the database closes the
    // old one first. Without create, the tables and rows of the load are used as they are.
    c.sqlPath = c.dir + "/reference.sqlite";
    if (create)
        unlink (c.sqlPath.c_str());
    sqlite3_open (c.sqlPath.c_str(), &c.sql);
    // sounds_text is an external-content table: it stores the word index and takes the text itself
    // from sounds by seq. FTS5 does not fill such a table from inserts into sounds, so sqlInsert
    // writes to both.
    if (create)
        sqlite3_exec (c.sql,
                      "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                      "CREATE TABLE sounds(seq INTEGER PRIMARY KEY, veskUUID TEXT, category TEXT, filename_normalized TEXT, searchable TEXT, body BLOB);"
                      "CREATE VIRTUAL TABLE sounds_text USING fts5(searchable, content='sounds', content_rowid='seq', tokenize='porter unicode61');",
                      nullptr, nullptr, nullptr);
}

// Adds one document to both SQLite tables and its time to sqlLoadSeconds. The two statements are
// prepared at the first call and finalized when seq reaches c.docs, so the function expects a
// single pass that ends with that number.
void sqlInsert (Corpus& c, int64_t seq, const std::string& id, const char* category, const std::string& name, const std::string& searchable, const bson_t* d)
{
    auto t0 = std::chrono::steady_clock::now();
    static sqlite3_stmt* row = nullptr;
    static sqlite3_stmt* text = nullptr;
    if (! row)
    {
        sqlite3_prepare_v2 (c.sql, "INSERT INTO sounds VALUES(?,?,?,?,?,?)", -1, &row, nullptr);
        sqlite3_prepare_v2 (c.sql, "INSERT INTO sounds_text(rowid, searchable) VALUES(?,?)", -1, &text, nullptr);
    }
    sqlite3_bind_int64 (row, 1, seq);
    // SQLITE_TRANSIENT makes SQLite copy the bytes. The category can be SQLITE_STATIC, because the
    // caller passes a string literal, which outlives the statement.
    sqlite3_bind_text (row, 2, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text (row, 3, category, -1, SQLITE_STATIC);
    sqlite3_bind_text (row, 4, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text (row, 5, searchable.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob (row, 6, bson_get_data (d), (int) d->len, SQLITE_TRANSIENT);
    sqlite3_step (row);
    sqlite3_reset (row);
    sqlite3_bind_int64 (text, 1, seq);
    sqlite3_bind_text (text, 2, searchable.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step (text);
    sqlite3_reset (text);
    c.sqlLoadSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    if (seq == c.docs)
    {
        // Statements left open would keep a later sqlite3_close from closing the database.
        sqlite3_finalize (row);
        sqlite3_finalize (text);
        row = text = nullptr;
    }
}

// Runs the statement with the text parameters and reads up to 50 rows
// (their bodies included); the time in milliseconds.
double sqlFirst50Ms (const char* query, const std::vector<std::string>& params)
{
    auto t0 = std::chrono::steady_clock::now();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2 (corpus->sql, query, -1, &st, nullptr) != SQLITE_OK)
        fprintf (stderr, "sqlite: %s\n", sqlite3_errmsg (corpus->sql));
    for (size_t i = 0; i < params.size(); ++i)
        sqlite3_bind_text (st, (int) i + 1, params[i].c_str(), -1, SQLITE_TRANSIENT);
    size_t bytes = 0;
    // The count is tested before the step, so the statement is not asked for a 51st row. The
    // queries passed in select the body as column 0.
    for (int n = 0; n < 50 && sqlite3_step (st) == SQLITE_ROW; ++n)
        bytes += (size_t) sqlite3_column_bytes (st, 0);
    sqlite3_finalize (st);
    benchmark::DoNotOptimize (bytes);
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
}

// Prepares the data and both stores: starts the server, draws the vocabulary, creates the server's
// indexes, loads mongod, SQLite and the text file in one loop, and prints the loading rates. The
// generator has a fixed seed, so runs of the same build with the same document count get the same
// data.
void buildCorpus()
{
    corpus = new Corpus();
    Corpus& c = *corpus;
    const char* n = getenv ("MONGOD_BENCH_DOCS");
    c.docs = n ? atoi (n) : 1000000;
    char tmpl[] = "/tmp/mongod-bench-XXXXXX";
    const char* keep = getenv ("MONGOD_BENCH_KEEP_DIR"); // leave the corpus behind for inspection
    // With MONGOD_BENCH_KEEP_DIR the given folder is used and main leaves it in place. Otherwise
    // mkdtemp creates a new one, main deletes it at the end, and the mkdir below finds it present
    // and changes nothing.
    c.dir = keep ? keep : mkdtemp (tmpl);
    mkdir (c.dir.c_str(), 0700);
    c.dbPath = c.dir + "/db";
    c.port = freePort();
    c.pid = startServer (c);
    c.client = connectClient (c.port);
    while (! ping (c.client.get()))
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    setApplicationSortMemory (c.client.get());
    const char* syll[] = { "ka", "ro", "mi", "tu", "sel", "van", "dor", "bri", "lo", "zen", "qua", "fir", "mo", "ny", "tes", "gal" };
    std::mt19937 r (7);
    while (c.vocabulary.size() < 5000)
    {
        std::string w;
        // Two to four syllables. Duplicates are kept: only 256 two-syllable combinations exist,
        // while about a third of the 5000 draws have two, so short words recur in the list and are
        // more common in the texts.
        int parts = 2 + (int) (r() % 3);
        for (int i = 0; i < parts; ++i)
            w += syll[r() % 16];
        c.vocabulary.push_back (w);
    }
    c.sounds.reset (mongoc_client_get_collection (c.client.get(), "qfnOrvanta_bench", "sounds"));
    // Each entry is a field list and a kind: "1" ascending, "-1" descending, "-1u" descending and
    // unique, "text" a text index. The indexes exist before the first insert, so the mongod
    // loading rate includes keeping them up to date.
    const char* indexes[][2] = { { "filePath", "1" }, { "veskUUID,userId", "-1u" },  { "searchable", "text" }, { "category", "-1" },
                                 { "userLib", "-1" }, { "collectionsToSync", "-1" }, { "userId", "-1" },       { "veskUUID", "-1" },
                                 { "soundID", "-1" }, { "searchableTokens", "1" } };
    for (auto& spec : indexes)
    {
        BsonPtr keys = mongod::newBson();
        std::string fields = spec[0], kind = spec[1];
        size_t start = 0;
        // Splits the field list at its commas: "veskUUID,userId" gives the keys veskUUID and
        // userId, both -1, in that order, which is the key order of the compound index. A list
        // without a comma ends after one round.
        while (true)
        {
            size_t comma = fields.find (',', start);
            std::string f = fields.substr (start, comma == std::string::npos ? std::string::npos : comma - start);
            if (kind == "text")
                BSON_APPEND_UTF8 (keys.get(), f.c_str(), "text");
            else
                BSON_APPEND_INT32 (keys.get(), f.c_str(), kind == "1" ? 1 : -1);
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        // The driver derives the name from the keys, for instance veskUUID_-1_userId_-1. The
        // string comes from libbson's allocator, so bson_free has to release it.
        std::unique_ptr<char, void (*) (void*)> name (mongoc_collection_keys_to_index_string (keys.get()), bson_free);
        BsonPtr cmd (BCON_NEW ("createIndexes", BCON_UTF8 ("sounds"), "indexes", "[", "{", "key", BCON_DOCUMENT (keys.get()), "name", BCON_UTF8 (name.get()),
                               "unique", BCON_BOOL (kind == "-1u"), "}", "]"));
        bson_error_t err;
        if (! mongoc_collection_write_command_with_opts (c.sounds.get(), cmd.get(), nullptr, nullptr, &err))
            fprintf (stderr, "index: %s\n", err.message);
    }
    const char* categories[] = { "DOORS", "WOOD", "METAL", "AMBIENCE", "VEHICLES", "WEAPONS", "FOLEY", "WATER" };
    sqlOpen (c, true);
    c.textsPath = c.dir + "/texts.txt";
    std::FILE* texts = std::fopen (c.textsPath.c_str(), "w");
    // One transaction around the inserts; otherwise SQLite would commit after each statement and,
    // with synchronous=FULL, sync each time.
    sqlite3_exec (c.sql, "BEGIN", nullptr, nullptr, nullptr);
    auto loadStart = std::chrono::steady_clock::now();
    std::vector<BsonPtr> batch;
    for (int i = 0; i < c.docs; ++i)
    {
        const auto made = std::chrono::steady_clock::now();
        BsonPtr doc = mongod::newBson();
        bson_t* d = doc.get();
        std::string id = c.uuid (i);
        // The document number makes the file name, and with it filePath, unique even when the two
        // words repeat.
        std::string fname = c.word (r) + "_" + c.word (r) + "_" + std::to_string (i) + ".wav";
        std::string lower = fname;
        for (char& ch : lower)
            ch = (char) tolower ((unsigned char) ch);
        // The "searchable" text is 220 characters, as in a tagged library.
        std::string searchable;
        // Words are added until the text has at least 220 characters; the cut below makes it
        // exactly 220, so the last word may end early.
        while (searchable.size() < 220)
            searchable += (searchable.empty() ? "" : " ") + c.word (r);
        searchable.resize (220);
        BSON_APPEND_UTF8 (d, "veskUUID", id.c_str());
        // One in ten documents belongs to "system". BM_HeaderClickIndexedSort filters on that
        // user, and BM_BulkUpsert10000 repeats this rule to address existing documents.
        BSON_APPEND_UTF8 (d, "userId", i % 10 == 0 ? "system" : "user-1");
        BSON_APPEND_UTF8 (d, "filePath", ("/home/user/Sounds/Library " + std::to_string (i % 50) + "/" + fname).c_str());
        BSON_APPEND_UTF8 (d, "filename", fname.c_str());
        BSON_APPEND_UTF8 (d, "filename_normalized", lower.c_str());
        BSON_APPEND_UTF8 (d, "category", categories[i % 8]);
        BSON_APPEND_UTF8 (d, "subcategory", c.word (r).c_str());
        BSON_APPEND_UTF8 (d, "searchable", searchable.c_str());
        BSON_APPEND_UTF8 (d, "searchableForAutocomplete", searchable.substr (0, 100).c_str());
        bson_t arr;
        // The parent must not be appended to while a child array is open; bson_append_array_end
        // completes the parent, and arr can then serve for the next array.
        BSON_APPEND_ARRAY_BEGIN (d, "userLib", &arr);
        BSON_APPEND_UTF8 (&arr, "0", ("lib" + std::to_string (i % 100)).c_str());
        bson_append_array_end (d, &arr);
        BSON_APPEND_ARRAY_BEGIN (d, "collectionsToSync", &arr);
        bson_append_array_end (d, &arr);
        BSON_APPEND_INT64 (d, "soundID", i);
        BSON_APPEND_DOUBLE (d, "duration", 0.5 + (i % 600) / 10.0);
        BSON_APPEND_INT32 (d, "sampleRate", 48000);
        BSON_APPEND_INT32 (d, "bitDepth", 24);
        BSON_APPEND_INT32 (d, "channels", 2);
        BSON_APPEND_INT32 (d, "multimono", 0);
        BSON_APPEND_INT32 (d, "userFlagIndex", 0);
        BSON_APPEND_UTF8 (d, "dirty", "0");
        BSON_APPEND_DATE_TIME (d, "timeAdded", 1700000000000LL + i);
        BSON_APPEND_DATE_TIME (d, "timeModified", 1700000000000LL + i);
        BSON_APPEND_INT32 (d, "version", 13);
        const char* text[] = { "artist", "description", "library", "notes", "keywords", "designer" };
        int t = 0;
        for (const char* f : text)
        {
            // t counts the fields: artist and description (0 and 1) get two words and a
            // "_normalized" copy, the other four a single word. t is raised in the condition
            // below, after its use here.
            std::string v = c.word (r) + (t < 2 ? " " + c.word (r) : std::string());
            BSON_APPEND_UTF8 (d, f, v.c_str());
            if (t++ < 2)
                BSON_APPEND_UTF8 (d, (std::string (f) + "_normalized").c_str(), v.c_str());
        }
        c.bsonBytes += d->len;
        c.generateSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - made).count();
        // seq is the document number plus 1, so the last document passes c.docs, the value at
        // which sqlInsert finalizes its statements.
        sqlInsert (c, i + 1, id, categories[i % 8], lower, searchable, d);
        if (texts)
            std::fprintf (texts, "%s\t%s\n", lower.c_str(), searchable.c_str());
        // The batch takes ownership, since the documents have to live until insert_many has sent
        // them; clear() then frees them.
        batch.push_back (std::move (doc));
        // Sends full batches of 1000 and the remainder with the last document: 2500 documents go
        // as 1000, 1000 and 500.
        if (batch.size() == 1000 || i + 1 == c.docs)
        {
            std::vector<void*> docs; // not bson_t*: its alignment attribute would be dropped
            for (const BsonPtr& b : batch)
                docs.push_back (b.get());
            bson_error_t err;
            if (! mongoc_collection_insert_many (c.sounds.get(), (const bson_t**) docs.data(), docs.size(), nullptr, nullptr, &err))
                fprintf (stderr, "insert: %s\n", err.message);
            batch.clear();
        }
    }
    // Generation, the mongod inserts and the SQLite rows all count here; the
    // SQLite part and the generation are timed on their own and taken out,
    // so that both stores' rates are of their loading alone.
    const double wholeSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - loadStart).count();
    // Has to be computed before the commit and the index creation are added to sqlLoadSeconds,
    // since those run after wholeSeconds was taken. With 100 s in all, 30 s of SQLite and 20 s of
    // generation, mongod is given 50 s.
    c.loadSeconds = wholeSeconds - c.sqlLoadSeconds - c.generateSeconds;
    if (texts)
        std::fclose (texts);
    auto t0 = std::chrono::steady_clock::now();
    // SQLite's ordinary indexes are made after the rows; their time and that of the commit count
    // as its loading.
    sqlite3_exec (c.sql, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec (c.sql, "CREATE INDEX sounds_uuid ON sounds(veskUUID); CREATE INDEX sounds_category ON sounds(category)", nullptr, nullptr, nullptr);
    c.sqlLoadSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
    fprintf (stderr, "corpus: %d documents, %.1f MB of BSON (%.0f bytes each)\n", c.docs, (double) c.bsonBytes / 1e6, (double) c.bsonBytes / c.docs);
    fprintf (stderr, "loading: mongod %.0f documents/s (%.0f with the generation of the documents), SQLite with FTS5 %.0f documents/s\n",
             c.docs / c.loadSeconds, c.docs / (c.loadSeconds + c.generateSeconds), c.docs / c.sqlLoadSeconds);
}

// The queries the server refused (an error in place of the first batch).
// The benchmarks that time queries report how many of theirs were refused
// ("refused"): the time of a refused query is the time to its refusal.
int refusedQueries = 0;

// Puts the number of queries refused while it lived into the benchmark's
// "refused" counter.
class RefusedCounter
{
public:
    explicit RefusedCounter (benchmark::State& s)
        : state (s)
    {
    }
    ~RefusedCounter() { state.counters["refused"] = refusedQueries - before; }

private:
    benchmark::State& state;
    // Taken when the object is made, so the object has to be created ahead of the timing loop.
    // Each repetition calls the benchmark function anew and so reports its own count.
    const int before = refusedQueries;
};

// Runs a find, reads up to 50 documents and returns the milliseconds that took. The driver sends
// the query at the first mongoc_cursor_next, so the server's work falls into the loop. The cursor
// is destroyed after the time is taken, so closing it is not counted. opts may be null.
double firstBatchMs (const bson_t* filter, const bson_t* opts)
{
    auto t0 = std::chrono::steady_clock::now();
    CursorPtr cur (mongoc_collection_find_with_opts (corpus->sounds.get(), filter, opts, nullptr));
    const bson_t* doc;
    int n = 0;
    // The count is tested first, so a full batch of 50 does not lead to a request for more.
    while (n < 50 && mongoc_cursor_next (cur.get(), &doc))
        ++n;
    bson_error_t err;
    // mongoc_cursor_next returns false at the end of the results and on an error alike, so the
    // cursor has to be asked which it was.
    if (mongoc_cursor_error (cur.get(), &err))
    {
        fprintf (stderr, "find: %s\n", err.message);
        ++refusedQueries;
    }
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
}

// Looks up single documents by the indexed veskUUID. The library times the whole loop body, so
// building the filter counts too. BM_SqlitePointLookup uses the same seed and starts with the same
// ids.
void BM_PointLookupByUuid (benchmark::State& state)
{
    std::mt19937 r (1);
    for (auto _ : state)
    {
        std::string id = corpus->uuid ((int) (r() % (unsigned) corpus->docs));
        BsonPtr filter (BCON_NEW ("veskUUID", BCON_UTF8 (id.c_str())));
        BsonPtr opts (BCON_NEW ("limit", BCON_INT64 (1)));
        CursorPtr cur (mongoc_collection_find_with_opts (corpus->sounds.get(), filter.get(), opts.get(), nullptr));
        const bson_t* doc;
        if (! mongoc_cursor_next (cur.get(), &doc))
            state.SkipWithError ("not found");
    }
}

// Searches one common word, ordered by text score, so the matches have to be scored before the
// best 50 are known. Seed and range equal those of BM_SqliteTextOneTermByRank, which therefore
// starts with the same words.
void BM_TextOneTermByScore (benchmark::State& state)
{
    std::mt19937 r (2);
    const RefusedCounter refused (state);
    for (auto _ : state)
    {
        std::string w = corpus->vocabulary[r() % 200];
        BsonPtr filter (BCON_NEW ("$text", "{", "$search", BCON_UTF8 (w.c_str()), "}"));
        // batchSize limits the first answer, not the number of matches that are sorted.
        BsonPtr opts (BCON_NEW ("sort", "{", "score", "{", "$meta", "textScore", "}", "}", "projection", "{", "score", "{", "$meta", "textScore", "}", "}",
                                "batchSize", BCON_INT32 (50)));
        state.SetIterationTime (firstBatchMs (filter.get(), opts.get()) / 1000.0);
    }
}

void BM_TextTwoPhrases (benchmark::State& state)
{
    std::mt19937 r (3);
    const RefusedCounter refused (state);
    for (auto _ : state)
    {
        // Each quoted part is a phrase, and $text requires every phrase to occur. Without the
        // quotes the words would be alternatives.
        std::string s = "\"" + corpus->vocabulary[r() % 100] + "\" \"" + corpus->vocabulary[r() % 100] + "\"";
        BsonPtr filter (BCON_NEW ("$text", "{", "$search", BCON_UTF8 (s.c_str()), "}"));
        BsonPtr opts (BCON_NEW ("batchSize", BCON_INT32 (50)));
        state.SetIterationTime (firstBatchMs (filter.get(), opts.get()) / 1000.0);
    }
}

// The case-insensitive look-ahead regex over "searchable" for a word (or
// two: "(?i)(?=.*a)(?=.*b)", both required), first batch of 50, sorted by
// sortField (none: natural order).
double regexFirstBatchMs (const std::string& word, const char* sortField, int direction, const std::string& second = {})
{
    // For karo and mitu this gives (?i)(?=.*karo)(?=.*mitu). Look-aheads consume nothing, so both
    // are tested from the same position and the words may occur in either order. The words go in
    // unescaped, which works because the vocabulary consists of lower-case letters.
    std::string pattern = "(?i)(?=.*" + word + ")" + (second.empty() ? std::string() : "(?=.*" + second + ")");
    BsonPtr filter = mongod::newBson();
    bson_t in;
    // Nests the regex in an $in array under "searchable". The inner values have to be closed from
    // the inside out before the filter is used. (?i) in the pattern ignores case, so the regex
    // options stay empty.
    BSON_APPEND_DOCUMENT_BEGIN (filter.get(), "searchable", &in);
    bson_t arr;
    BSON_APPEND_ARRAY_BEGIN (&in, "$in", &arr);
    BSON_APPEND_REGEX (&arr, "0", pattern.c_str(), "");
    bson_append_array_end (&in, &arr);
    bson_append_document_end (filter.get(), &in);
    BsonPtr opts (sortField ? BCON_NEW ("sort", "{", sortField, BCON_INT32 (direction), "}", "batchSize", BCON_INT32 (50))
                            : BCON_NEW ("batchSize", BCON_INT32 (50)));
    return firstBatchMs (filter.get(), opts.get());
}

// "filename_normalized" has no index (a blocking sort over all matches);
// "category" has one, so the server walks it and evaluates the filter only
// until the batch is full.
void regexFirstBatch (benchmark::State& state, const char* sortField, int direction)
{
    // The fixed seed and the range of 500 give the three sort variants the same words, and the
    // LIKE benchmarks with seed 4 as well, so their times can be compared.
    std::mt19937 r (4);
    const RefusedCounter refused (state);
    for (auto _ : state)
        state.SetIterationTime (regexFirstBatchMs (corpus->vocabulary[r() % 500], sortField, direction) / 1000.0);
}

void BM_RegexLookaheadSorted (benchmark::State& state) { regexFirstBatch (state, "filename_normalized", 1); }
void BM_RegexLookaheadIndexSorted (benchmark::State& state) { regexFirstBatch (state, "category", -1); }
void BM_RegexLookaheadNatural (benchmark::State& state) { regexFirstBatch (state, nullptr, 0); }

// Both words have to occur, so fewer documents match than with one and a scan has to go further to
// find 50. BM_SqliteLikeTwoWords draws from the same pairs (seed 5, range 100).
void BM_RegexTwoWordLookahead (benchmark::State& state)
{
    std::mt19937 r (5);
    const RefusedCounter refused (state);
    for (auto _ : state)
        state.SetIterationTime (regexFirstBatchMs (corpus->vocabulary[r() % 100], nullptr, 0, corpus->vocabulary[r() % 100]) / 1000.0);
}

// The same work against SQLite: LIKE is the case-insensitive substring
// search that the look-ahead regex is, FTS5's rank the text score.
void sqlFirstBatch (benchmark::State& state, unsigned seed, unsigned words, int vocabulary, const char* query)
{
    // seed and vocabulary repeat those of the mongod benchmark being compared, so both get the
    // same words. words has to equal the number of parameters in the query.
    std::mt19937 r (seed);
    for (auto _ : state)
    {
        std::vector<std::string> params;
        for (unsigned k = 0; k < words; ++k)
        {
            const std::string& w = corpus->vocabulary[r() % (unsigned) vocabulary];
            // FTS5 takes the word itself; LIKE needs a wildcard on both sides to find it anywhere,
            // so karo becomes %karo%. The query text decides which form is used.
            params.push_back (std::strstr (query, "MATCH") ? w : "%" + w + "%");
        }
        state.SetIterationTime (sqlFirst50Ms (query, params) / 1000.0);
    }
}

// sqlFirst50Ms keeps its own clock, so the figure comes from SetIterationTime and the benchmark
// has to be registered with UseManualTime.
void BM_SqlitePointLookup (benchmark::State& state)
{
    std::mt19937 r (1);
    for (auto _ : state)
        state.SetIterationTime (sqlFirst50Ms ("SELECT body FROM sounds WHERE veskUUID=?", { corpus->uuid ((int) (r() % (unsigned) corpus->docs)) }) / 1000.0);
}
// The join by rowid brings in the body, which the text table does not hold. FTS5's rank puts
// better matches first in ascending order.
void BM_SqliteTextOneTermByRank (benchmark::State& state)
{
    sqlFirstBatch (state, 2, 1, 200, "SELECT s.body FROM sounds_text JOIN sounds s ON s.seq=sounds_text.rowid WHERE sounds_text MATCH ? ORDER BY rank");
}
// No SQLite index covers filename_normalized, so the matches have to be found and sorted before
// the first row comes out, as in BM_RegexLookaheadSorted.
void BM_SqliteLikeSorted (benchmark::State& state)
{
    sqlFirstBatch (state, 4, 1, 500, "SELECT body FROM sounds WHERE searchable LIKE ? ORDER BY filename_normalized, seq");
}
// The index sounds_category lets SQLite walk the rows in the wanted order and stop after 50
// matches.
void BM_SqliteLikeIndexSorted (benchmark::State& state)
{
    sqlFirstBatch (state, 4, 1, 500, "SELECT body FROM sounds WHERE searchable LIKE ? ORDER BY category DESC");
}
void BM_SqliteLikeNatural (benchmark::State& state) { sqlFirstBatch (state, 4, 1, 500, "SELECT body FROM sounds WHERE searchable LIKE ?"); }
void BM_SqliteLikeTwoWords (benchmark::State& state)
{
    sqlFirstBatch (state, 5, 2, 100, "SELECT body FROM sounds WHERE searchable LIKE ? AND searchable LIKE ?");
}

// Times the opening of the database plus one lookup; the close before it is not counted. Later
// code finds corpus->sql open again. The close can succeed because sqlFirst50Ms finalizes its
// statement.
void BM_SqliteReopenToFirstAnswer (benchmark::State& state)
{
    for (auto _ : state)
    {
        sqlite3_close (corpus->sql);
        corpus->sql = nullptr;
        auto t0 = std::chrono::steady_clock::now();
        sqlOpen (*corpus, false);
        sqlFirst50Ms ("SELECT body FROM sounds WHERE veskUUID=?", { corpus->uuid (1) });
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
        struct stat st
        {
        };
        // Closing the last connection brought the write-ahead log into the main file, so the size
        // of this one file covers the database.
        stat (corpus->sqlPath.c_str(), &st);
        state.counters["file_per_bson"] = (double) st.st_size / (double) corpus->bsonBytes;
    }
}

// Times 10000 upserts sent as one bulk operation, from building the selectors to the server's
// answer. The selectors address documents that exist, so the calls update them and the collection
// keeps its size.
void BM_BulkUpsert10000 (benchmark::State& state)
{
    int round = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        BulkPtr bulk (mongoc_collection_create_bulk_operation_with_opts (corpus->sounds.get(), nullptr));
        for (int i = 0; i < 10000; ++i)
        {
            // Steps of 19 spread the updates over the collection. With the default million
            // documents the numbers of a round differ: in round 0 the largest is 9999 * 19 =
            // 189981, well below docs. Each round shifts them by 7.
            int n = (i * 19 + round * 7) % corpus->docs;
            std::string id = corpus->uuid (n);
            // Must follow the same rule as buildCorpus, or the first $or branch would not match
            // and the upsert would insert a new document.
            std::string user = n % 10 == 0 ? "system" : "user-1";
            // The corpus has no such path, so the match comes through userId and veskUUID in the
            // first branch while the other two find nothing.
            std::string path = "/home/user/Sounds/Rescan/" + std::to_string (n) + ".wav";
            BsonPtr q (BCON_NEW ("$or", "[", "{", "$and", "[", "{", "userId", BCON_UTF8 (user.c_str()), "}", "{", "veskUUID", BCON_UTF8 (id.c_str()), "}", "]",
                                 "}", "{", "$and", "[", "{", "userId", BCON_UTF8 (user.c_str()), "}", "{", "filePath", BCON_UTF8 (path.c_str()), "}", "{",
                                 "filePath", "{", "$ne", "Cloud", "}", "}", "]", "}", "{", "$and", "[", "{", "veskUUID", BCON_UTF8 (id.c_str()), "}", "{",
                                 "userId", "{", "$eq", "user-1", "}", "}", "{", "filePath", "{", "$eq", "CloudCache", "}", "}", "]", "}", "]"));
            // $addToSet adds lib7 only where it is absent: document 1007 has it from the load,
            // document 19 gets it.
            BsonPtr u (BCON_NEW ("$set", "{", "notes", BCON_UTF8 (("rescan " + std::to_string (round)).c_str()), "timeModified",
                                 BCON_DATE_TIME (1800000000000LL + round), "}", "$addToSet", "{", "userLib", "{", "$each", "[", "lib7", "]", "}", "}"));
            BsonPtr o (BCON_NEW ("upsert", BCON_BOOL (true)));
            bson_error_t err;
            mongoc_bulk_operation_update_one_with_opts (bulk.get(), q.get(), u.get(), o.get(), &err);
        }
        mongod::ScopedBson reply;
        bson_error_t err;
        if (! mongoc_bulk_operation_execute (bulk.get(), reply.get(), &err))
            state.SkipWithError (err.message);
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
        ++round;
    }
}

// A results-table header click: the first block of 50 of the 100,000
// "system" sounds sorted by a field that has an index (almost one key per
// document), the first time in that order and again. Each repetition sorts
// by another field, so that none finds an order made before; its index is
// made for the measurement and dropped after it.
void BM_HeaderClickIndexedSort (benchmark::State& state)
{
    // Static because each repetition is a new call of this function: the count goes on, so three
    // repetitions sort by the three different fields.
    static int round = 0;
    const char* fields[] = { "artist_normalized", "description_normalized", "designer" };
    // Creates or drops the index on one field. Both commands use the same name, for instance
    // artist_normalized_1, since the drop finds the index by it.
    auto indexCommand = [] (const char* field, bool create)
    {
        std::string name = std::string (field) + "_1";
        BsonPtr cmd (create ? BCON_NEW ("createIndexes", BCON_UTF8 ("sounds"), "indexes", "[", "{", "key", "{", field, BCON_INT32 (1), "}", "name",
                                        BCON_UTF8 (name.c_str()), "}", "]")
                            : BCON_NEW ("dropIndexes", BCON_UTF8 ("sounds"), "index", BCON_UTF8 (name.c_str())));
        bson_error_t err;
        if (! mongoc_collection_write_command_with_opts (corpus->sounds.get(), cmd.get(), nullptr, nullptr, &err))
            fprintf (stderr, "index: %s\n", err.message);
    };
    BsonPtr filter (BCON_NEW ("userId", BCON_UTF8 ("system")));
    const RefusedCounter refused (state);
    for (auto _ : state)
    {
        const char* field = fields[round++ % 3];
        indexCommand (field, true);
        for (int direction : { 1, -1 })
        {
            BsonPtr opts (BCON_NEW ("sort", "{", field, BCON_INT32 (direction), "}", "batchSize", BCON_INT32 (50)));
            double first = firstBatchMs (filter.get(), opts.get());
            double again = firstBatchMs (filter.get(), opts.get());
            // The first ascending query gives the reported time; all four times go to the
            // counters. The first descending query follows two ascending ones, so the index has
            // been used by then.
            if (direction == 1)
                state.SetIterationTime (first / 1000.0);
            state.counters[direction == 1 ? "first_up_ms" : "first_down_ms"] = first;
            state.counters[direction == 1 ? "again_up_ms" : "again_down_ms"] = again;
        }
        indexCommand (field, false);
    }
}

// Measures a restart over the loaded store on one clock: ping answered, first lookup answered, and
// finally the first $text search answered. The regex searches in between are timed on their own,
// but their time also passes on the common clock.
void BM_StartToFirstAnswer (benchmark::State& state)
{
    for (auto _ : state)
    {
        // The collection handle depends on the client, so it goes first. The old process has to be
        // gone before the new one takes the same port and store; the clock starts after that, so
        // the shutdown is not counted.
        corpus->sounds.reset();
        corpus->client.reset();
        kill (corpus->pid, SIGTERM);
        waitpid (corpus->pid, nullptr, 0);
        auto t0 = std::chrono::steady_clock::now();
        corpus->pid = startServer (*corpus);
        corpus->client = connectClient (corpus->port);
        while (! ping (corpus->client.get()))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        double hello = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
        setApplicationSortMemory (corpus->client.get());
        corpus->sounds.reset (mongoc_client_get_collection (corpus->client.get(), "qfnOrvanta_bench", "sounds"));
        BsonPtr filter (BCON_NEW ("veskUUID", BCON_UTF8 (corpus->uuid (1).c_str())));
        firstBatchMs (filter.get(), nullptr);
        double data = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
        // The search a user runs right after a start, then the same again.
        double firstSearch = regexFirstBatchMs (corpus->vocabulary[7], nullptr, 0);
        // The same word again, so this times an identical query; reportFirstAndRepeated uses other
        // words for its repeats.
        double repeatedSearch = regexFirstBatchMs (corpus->vocabulary[7], nullptr, 0);
        // The first search in an indexed order after a start, then again.
        double firstIndexOrder = regexFirstBatchMs (corpus->vocabulary[9], "category", -1);
        double repeatedIndexOrder = regexFirstBatchMs (corpus->vocabulary[9], "category", -1);
        // A $text search waits for the text index, which a start builds
        // after the other reads are answered; memory is measured after it.
        BsonPtr text (BCON_NEW ("$text", "{", "$search", BCON_UTF8 (corpus->vocabulary[300].c_str()), "}"));
        firstBatchMs (text.get(), nullptr);
        // Counted from the start of the server, and so includes the four searches above.
        double textReady = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
        long rssKb = residentKb (corpus->pid);
        state.SetIterationTime (hello / 1000.0);
        state.counters["first_answer_ms"] = hello;
        state.counters["first_query_ms"] = data;
        state.counters["first_search_ms"] = firstSearch;
        state.counters["repeated_search_ms"] = repeatedSearch;
        state.counters["first_index_order_ms"] = firstIndexOrder;
        state.counters["repeated_index_order_ms"] = repeatedIndexOrder;
        state.counters["load_docs_per_s"] = corpus->docs / corpus->loadSeconds;
        state.counters["load_with_generation_docs_per_s"] = corpus->docs / (corpus->loadSeconds + corpus->generateSeconds);
        state.counters["first_text_answer_ms"] = textReady;
        state.counters["rss_MB"] = (double) rssKb / 1024.0;
        // residentKb returns units of 1024 bytes, hence the factor. A result of 1.5 means resident
        // memory of one and a half times the size of the documents.
        state.counters["rss_per_bson"] = (double) rssKb * 1024.0 / (double) corpus->bsonBytes;
    }
}

// ---------------------------------------------------------------- first and repeated

// Stops the server cleanly and starts it again over the same store; returns
// once it answers a data query (the milliseconds from the start to that).
double restartServer()
{
    // client and sounds are replaced here, so raw pointers taken from them before the call are no
    // longer valid. The sort memory is set again, and the returned time includes that and the
    // first lookup.
    corpus->sounds.reset();
    corpus->client.reset();
    kill (corpus->pid, SIGTERM);
    waitpid (corpus->pid, nullptr, 0);
    const auto t0 = std::chrono::steady_clock::now();
    corpus->pid = startServer (*corpus);
    corpus->client = connectClient (corpus->port);
    while (! ping (corpus->client.get()))
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    setApplicationSortMemory (corpus->client.get());
    corpus->sounds.reset (mongoc_client_get_collection (corpus->client.get(), "qfnOrvanta_bench", "sounds"));
    BsonPtr filter (BCON_NEW ("veskUUID", BCON_UTF8 (corpus->uuid (1).c_str())));
    firstBatchMs (filter.get(), nullptr);
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
}

double textByScoreMs (const std::string& word)
{
    BsonPtr filter (BCON_NEW ("$text", "{", "$search", BCON_UTF8 (word.c_str()), "}"));
    BsonPtr opts (BCON_NEW ("sort", "{", "score", "{", "$meta", "textScore", "}", "}", "projection", "{", "score", "{", "$meta", "textScore", "}", "}",
                            "batchSize", BCON_INT32 (50)));
    return firstBatchMs (filter.get(), opts.get());
}

// grep over the same texts (file name, tab, text; one line a document), the
// lines found sorted by file name and the first 50 taken.
double grepSortedMs (const std::string& word)
{
    const auto t0 = std::chrono::steady_clock::now();
    // -F takes the word as plain text, -i ignores case, and LC_ALL=C compares bytes, which is
    // enough for these ASCII texts.
    const std::string command = "LC_ALL=C grep -i -F -- '" + word + "' '" + corpus->textsPath + "'";
    std::vector<std::string> lines;
    if (std::FILE* out = popen (command.c_str(), "r"))
    {
        // Holds a whole line per fgets: a file name of at most 40 characters, a tab, 220
        // characters of text and the line end make 262.
        char buf[1024];
        while (std::fgets (buf, sizeof buf, out))
            lines.emplace_back (buf);
        pclose (out);
    }
    // The middle given to partial_sort must not lie beyond the end, so fewer than 50 lines lower
    // the count. Each line begins with its file name, so comparing whole lines orders by it.
    const size_t keep = std::min<size_t> (50, lines.size());
    std::partial_sort (lines.begin(), lines.begin() + (long) keep, lines.end());
    benchmark::DoNotOptimize (lines.data());
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t0).count();
}

// Takes a copy, because it sorts. Five values give the third; an even count gives the upper of the
// middle two, so 1, 2, 3, 4 gives 3.
double median (std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

// The first three fields are the load averages over 1, 5 and 15 minutes. Printed before and after
// the report, they hint at other work on the machine that may have disturbed the figures.
std::string loadAverageText()
{
    std::ifstream in ("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// What a person feels: each kind of query the first time after a fresh start
// of the server (right after its first data answer) and repeated (the median
// of five with other words), beside the references of the same run; then the
// resident memory after a restart and four searches.
void reportFirstAndRepeated()
{
    // One row of the report. Both functions take a word number and return milliseconds, so the
    // loop below treats mongod, SQLite and grep alike. An empty reference leaves the comparison
    // out.
    struct Kind
    {
        const char* name;
        std::function<double (int)> query; // the query with the n-th word
        std::function<double (int)> reference; // the same work elsewhere, or none
        const char* referenceName;
    };
    // Steps of 37 from 11 give a row different words: with a range of 200 the numbers 0 to 5 give
    // the indexes 11, 48, 85, 122, 159 and 196; with 100 they wrap to 11, 48, 85, 22, 59 and 96.
    auto word = [] (int n, unsigned range) { return corpus->vocabulary[(unsigned) (n * 37 + 11) % range]; };
    auto sql = [&] (const char* query, unsigned range, bool like)
    {
        // Captures by value, since the function is called after sql has returned and its
        // parameters are gone.
        return [=] (int n)
        {
            const std::string w = word (n, range);
            return sqlFirst50Ms (query, { like ? "%" + w + "%" : w });
            };
    };
    const std::vector<Kind> kinds = {
        { "$text one common word by score", [&] (int n) { return textByScoreMs (word (n, 200)); },
          sql ("SELECT s.body FROM sounds_text JOIN sounds s ON s.seq=sounds_text.rowid WHERE sounds_text MATCH ? ORDER BY rank", 200, false), "FTS5 by rank" },
        { "regex, natural order", [&] (int n) { return regexFirstBatchMs (word (n, 500), nullptr, 0); },
          sql ("SELECT body FROM sounds WHERE searchable LIKE ?", 500, true), "SQLite LIKE" },
        { "regex sorted by category (index)", [&] (int n) { return regexFirstBatchMs (word (n, 500), "category", -1); },
          sql ("SELECT body FROM sounds WHERE searchable LIKE ? ORDER BY category DESC", 500, true), "SQLite LIKE" },
        { "regex sorted by filePath (index)", [&] (int n) { return regexFirstBatchMs (word (n, 500), "filePath", 1); }, nullptr, "" },
        { "regex sorted by filename_normalized (none)", [&] (int n) { return regexFirstBatchMs (word (n, 500), "filename_normalized", 1); },
          [&] (int n) { return grepSortedMs (word (n, 500)); }, "grep + sort" },
        { "two-word look-ahead, natural order", [&] (int n) { return regexFirstBatchMs (word (n, 100), nullptr, 0, word (n + 1, 100)); }, nullptr, "" },
    };
    std::printf ("\nEach query kind after a fresh start of the server (%d documents, %.0f MB of BSON; load average %s):\n", corpus->docs,
                 (double) corpus->bsonBytes / 1e6, loadAverageText().c_str());
    std::printf ("%-44s %10s %10s   %s\n", "query (first 50)", "first", "repeated", "reference in the same run: first / repeated");
    const int before = refusedQueries;
    for (const Kind& k : kinds)
    {
        // One restart per kind, so that a kind does not gain from what an earlier one left in the
        // server's memory.
        const double startMs = restartServer();
        const double first = k.query (0);
        std::vector<double> again;
        // Words 1 to 5 differ from word 0 of the first run, so the repeated figure shows a warmed
        // server rather than the same query asked again.
        for (int n = 1; n <= 5; ++n)
            again.push_back (k.query (n));
        std::string reference;
        if (k.reference)
        {
            // SQLite opened again, as the server was started again.
            sqlite3_close (corpus->sql);
            sqlOpen (*corpus, false);
            const double refFirst = k.reference (0);
            std::vector<double> refAgain;
            for (int n = 1; n <= 5; ++n)
                refAgain.push_back (k.reference (n));
            char buf[128];
            std::snprintf (buf, sizeof buf, "%s %.1f / %.1f ms", k.referenceName, refFirst, median (refAgain));
            reference = buf;
        }
        std::printf ("%-44s %7.1f ms %7.1f ms   %s (server answered %.0f ms after its start)\n", k.name, first, median (again), reference.c_str(), startMs);
    }
    // Memory after a restart and four searches.
    const double startMs = restartServer();
    auto perBson = [] { return (double) residentKb (corpus->pid) * 1024.0 / (double) corpus->bsonBytes; };
    const double atStart = perBson();
    // The order matters: each reading includes what the searches before it left in memory.
    textByScoreMs (word (0, 200));
    const double afterText = perBson();
    regexFirstBatchMs (word (0, 500), nullptr, 0);
    const double afterNatural = perBson();
    regexFirstBatchMs (word (0, 500), "category", -1);
    const double afterIndexed = perBson();
    regexFirstBatchMs (word (0, 500), "filename_normalized", 1);
    const long rssKb = residentKb (corpus->pid);
    // What the server holds once it has let go of what the searches left
    // (cursors closed, background sorts done): read until it stops falling,
    // for three seconds at most.
    long settledKb = rssKb;
    for (int i = 0; i < 30; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        const long now = residentKb (corpus->pid);
        // The loop can stop at the sixth reading (600 ms) at the earliest, so a release that
        // begins late is still seen. From then on a reading that is not below the lowest so far
        // ends it: 850 followed by five times 800 stops at the sixth with 800.
        if (now >= settledKb && i >= 5)
            break;
        settledKb = std::min (settledKb, now);
    }
    std::printf ("resident memory ÷ BSON after the first data answer %.3f, then after $text %.3f, the natural-order regex %.3f, the category-sorted one "
                 "%.3f, the unindexed sort %.3f\n",
                 atStart, afterText, afterNatural, afterIndexed, (double) rssKb * 1024.0 / (double) corpus->bsonBytes);
    std::printf ("resident memory after a restart (first data answer after %.0f ms) and four searches: %.0f MB, %.3f x the BSON right after them, "
                 "%.0f MB, %.3f x once settled\n",
                 startMs, (double) rssKb / 1024.0, (double) rssKb * 1024.0 / (double) corpus->bsonBytes, (double) settledKb / 1024.0,
                 (double) settledKb * 1024.0 / (double) corpus->bsonBytes);
    std::printf ("queries refused (error 96 or other): %d; load average after: %s\n\n", refusedQueries - before, loadAverageText().c_str());
}

} // namespace

int main (int argc, char** argv)
{
    // Has to come before the other driver calls, as mongoc_cleanup has to come after the last
    // handle is released.
    mongoc_init();
    // Runs before the benchmark library reads its arguments, so the corpus is loaded whatever
    // filter is given.
    buildCorpus();
    benchmark::RegisterBenchmark ("PointLookupByUuid", BM_PointLookupByUuid)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
    // Manual time takes the figure from firstBatchMs, which leaves out choosing the word and
    // building the BSON. With a fixed number of iterations each repetition runs the same words,
    // because each call seeds its generator anew.
    benchmark::RegisterBenchmark ("TextOneTermByScore_first50", BM_TextOneTermByScore)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (50)
        ->Repetitions (5)
        ->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("TextTwoPhrases_first50", BM_TextTwoPhrases)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (50)
        ->Repetitions (5)
        ->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("RegexLookaheadSorted_first50", BM_RegexLookaheadSorted)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (10)
        ->Repetitions (5)
        ->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("RegexLookaheadIndexSorted_first50", BM_RegexLookaheadIndexSorted)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (10)
        ->Repetitions (5)
        ->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("RegexLookaheadNatural_first50", BM_RegexLookaheadNatural)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (10)
        ->Repetitions (5)
        ->ReportAggregatesOnly (true);
    benchmark::RegisterBenchmark ("RegexTwoWordLookahead_first50", BM_RegexTwoWordLookahead)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (4)
        ->Repetitions (3)
        ->ReportAggregatesOnly (true);
    std::pair<const char*, void (*) (benchmark::State&)> reference[] = {
        { "SqlitePointLookup", BM_SqlitePointLookup },
        { "SqliteTextOneTermByRank_first50", BM_SqliteTextOneTermByRank },
        { "SqliteLikeSorted_first50", BM_SqliteLikeSorted },
        { "SqliteLikeIndexSorted_first50", BM_SqliteLikeIndexSorted },
        { "SqliteLikeNatural_first50", BM_SqliteLikeNatural },
        { "SqliteLikeTwoWords_first50", BM_SqliteLikeTwoWords },
        { "SqliteReopenToFirstAnswer", BM_SqliteReopenToFirstAnswer },
    };
    for (auto& [name, fn] : reference)
        benchmark::RegisterBenchmark (name, fn)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (10)->Repetitions (5)->ReportAggregatesOnly (true);
    // One iteration is a whole bulk of 10000 updates. It is registered after the search
    // benchmarks, which therefore run on the corpus as it was loaded.
    benchmark::RegisterBenchmark ("BulkUpsert10000", BM_BulkUpsert10000)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (1)
        ->Repetitions (5)
        ->ReportAggregatesOnly (true);
    // Three repetitions of one iteration use up the three fields; a fourth would return to the
    // first.
    benchmark::RegisterBenchmark ("HeaderClickIndexedSort_first50", BM_HeaderClickIndexedSort)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (1)
        ->Repetitions (3)
        ->ReportAggregatesOnly (true);
    // Being registered last, its restarts do not take the warmed server away from the other
    // benchmarks.
    benchmark::RegisterBenchmark ("StartToFirstAnswer", BM_StartToFirstAnswer)
        ->UseManualTime()
        ->Unit (benchmark::kMillisecond)
        ->Iterations (1)
        ->Repetitions (3)
        ->ReportAggregatesOnly (true);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The report restarts the server for each query kind and once more for the memory figures;
    // setting this variable skips it.
    if (! getenv ("MONGOD_BENCH_NO_FIRST"))
        reportFirstAndRepeated();
    // corpus is not deleted, so its handles are released by hand: the collection before the
    // client, and both before mongoc_cleanup.
    corpus->sounds.reset();
    corpus->client.reset();
    kill (corpus->pid, SIGTERM);
    waitpid (corpus->pid, nullptr, 0);
    sqlite3_close (corpus->sql);
    // The folder holds the server's log, the SQLite file and the texts, so it goes after the
    // server has ended and SQLite is closed.
    if (! getenv ("MONGOD_BENCH_KEEP_DIR"))
        std::system (("rm -rf '" + corpus->dir + "'").c_str());
    mongoc_cleanup();
    return 0;
}
