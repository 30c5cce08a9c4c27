/*
 * Runs a server process as a child of the test and talks to it through a libmongoc client or raw
 * sockets. Starting forks the child, then polls its exit status, its log and its port before
 * creating the one client that commands, inserts and finds share, so those calls need a successful
 * start first. Stopping destroys the client, then signals and reaps the child, but leaves the data
 * folder, so a later start sees the same data. JSON text becomes BSON on the way in and is turned
 * back into text for find results.
 */
#include "MongodTestServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
// The static object's lifetime brackets main: the driver is set up before any test runs and torn
// down after main returns, so clients must be gone by then.
struct DriverInit
{
    DriverInit() { mongoc_init(); }
    ~DriverInit() { mongoc_cleanup(); }
} driverInit;

bool canConnect (int port)
{
    int fd = MongodTestServer::connectRaw (port);
    if (fd >= 0)
        close (fd);
    return fd >= 0;
}

// Returns without waiting, so the caller must reap the child with waitpid. The first argument must
// be a path, as execv does not search PATH.
int spawn (const std::vector<std::string>& args)
{
    pid_t pid = fork();
    if (pid == 0)
    {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));
        // execv finds the end of the arguments by this null entry. The other pointers borrow the
        // strings in args.
        argv.push_back (nullptr);
        int devnull = open ("/dev/null", O_RDWR);
        dup2 (devnull, 0);
        dup2 (devnull, 1);
        dup2 (devnull, 2);
        execv (argv[0], argv.data());
        // Reached only when execv fails. _exit skips the static destructors and exit handlers
        // inherited from the test process, and the parent sees exit code 127.
        _exit (127);
    }
    return pid;
}
} // namespace

std::string readTextFile (const std::string& path)
{
    std::ifstream in (path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string toJson (const bson_t* b, bool canonical)
{
    size_t len = 0;
    // The driver allocates the text, so it is copied into a string and released with bson_free. A
    // null result becomes an empty string.
    char* s = canonical ? bson_as_canonical_extended_json (b, &len) : bson_as_relaxed_extended_json (b, &len);
    std::string out (s ? s : "");
    bson_free (s);
    return out;
}

// The JSON reader takes "$type" for the legacy binary form, so query
// texts spell the operator "$_type" and it is renamed after parsing.
static void renameTypeKeys (const bson_t* in, bson_t* out)
{
    // Copies the document key by key into out, which must already be initialised. For example
    // {"a": {"$_type": "string"}} comes out as {"a": {"$type": "string"}}, the inner key being
    // reached by recursion.
    bson_iter_t it;
    bson_iter_init (&it, in);
    while (bson_iter_next (&it))
    {
        const char* key = bson_iter_key (&it);
        const char* outKey = strcmp (key, "$_type") == 0 ? "$type" : key;
        if (BSON_ITER_HOLDS_DOCUMENT (&it) || BSON_ITER_HOLDS_ARRAY (&it))
        {
            uint32_t len;
            const uint8_t* data;
            bool isArray = BSON_ITER_HOLDS_ARRAY (&it);
            if (isArray)
                bson_iter_array (&it, &len, &data);
            else
                bson_iter_document (&it, &len, &data);
            bson_t child, sub;
            // child is only a view of the bytes inside in and needs no destroy. sub builds its
            // content in place within out, so out must not be appended to until the matching end
            // call.
            bson_init_static (&child, data, len);
            if (isArray)
                bson_append_array_begin (out, outKey, -1, &sub);
            else
                bson_append_document_begin (out, outKey, -1, &sub);
            renameTypeKeys (&child, &sub);
            if (isArray)
                bson_append_array_end (out, &sub);
            else
                bson_append_document_end (out, &sub);
        }
        else
        {
            bson_append_iter (out, outKey, -1, &it);
        }
    }
}

// The caller owns the result and frees it with bson_destroy. Malformed text throws.
bson_t* fromJson (const std::string& json)
{
    bson_error_t err;
    bson_t* b = bson_new_from_json ((const uint8_t*) json.data(), (ssize_t) json.size(), &err);
    if (! b)
        throw std::runtime_error ("bad JSON in test: " + json + ": " + err.message);
    // A plain text search spares most documents the copy. A match inside a string value merely
    // causes a needless copy, since only keys are renamed.
    if (json.find ("$_type") == std::string::npos)
        return b;
    bson_t* renamed = bson_new();
    renameTypeKeys (b, renamed);
    bson_destroy (b);
    return renamed;
}

int MongodTestServer::freePort()
{
    int fd = socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the kernel choose, and getsockname reads the choice back. Closing the socket
    // frees the port again, so it is a candidate and not a reservation.
    sa.sin_port = 0;
    bind (fd, (sockaddr*) &sa, sizeof sa);
    socklen_t len = sizeof sa;
    getsockname (fd, (sockaddr*) &sa, &len);
    int port = ntohs (sa.sin_port);
    close (fd);
    return port;
}

std::string MongodTestServer::makeTempDir()
{
    // mkdtemp overwrites the X characters in place, which is why this is a writable array.
    char tmpl[] = "/tmp/mongod-test-XXXXXX";
    char* d = mkdtemp (tmpl);
    return d ? d : "";
}

void MongodTestServer::removeTree (const std::string& path)
{
    DIR* d = opendir (path.c_str());
    if (d)
    {
        while (dirent* e = readdir (d))
        {
            std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            std::string p = path + "/" + n;
            struct stat st;
            // lstat does not follow symbolic links, so a link to a folder is unlinked and its
            // target left alone. Contents go first because rmdir removes only empty folders.
            if (lstat (p.c_str(), &st) == 0 && S_ISDIR (st.st_mode))
                removeTree (p);
            else
                unlink (p.c_str());
        }
        closedir (d);
    }
    rmdir (path.c_str());
}

namespace
{
// Whether the log holds, after the start line of process pid, the line that
// says it listens on port.
bool listensOnPort (const std::string& logPath, int pid, int port)
{
    const std::string log = readTextFile (logPath);
    // The trailing space keeps pid 12 from matching pid 123, and rfind picks the latest start
    // logged for this pid.
    const size_t started = log.rfind ("starting: pid=" + std::to_string (pid) + " ");
    return started != std::string::npos && log.find ("waiting for connections on port " + std::to_string (port), started) != std::string::npos;
}
} // namespace

MongodTestServer::MongodTestServer (bool startNow)
{
    dir = makeTempDir();
    dbPath = dir + "/db";
    logPath = dir + "/mongo.log";
    if (startNow && ! start())
        throw std::runtime_error ("server did not start");
}

MongodTestServer::~MongodTestServer()
{
    // The process must be reaped before its data folder is removed, or it could still be writing
    // there.
    stop();
    removeTree (dir);
}

bool MongodTestServer::start (std::vector<std::string> extraArgs)
{
    // Only exit code 48 leads to another attempt, each with a fresh port; any other early exit or
    // a timeout fails at once.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        port = freePort();
        std::vector<std::string> args { MONGOD_PATH, "--dbpath",  dbPath,      "--port",    std::to_string (port),
                                        "--verbose", "--bind_ip", "127.0.0.1", "--logpath", logPath };
        args.insert (args.end(), extraArgs.begin(), extraArgs.end());
        pid = spawn (args);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            // WNOHANG yields 0 while the child runs. A match means it has been reaped, so pid is
            // cleared to keep stop from signalling a number the system may reuse.
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                if (WIFEXITED (status) && WEXITSTATUS (status) == 48)
                    break; // port taken meanwhile: try another
                return false;
            }
            // Another test's server may have taken the port between
            // freePort() and our bind (ours then exits with 48): only our
            // own log's line for this start and port says the answer is ours.
            if (listensOnPort (logPath, pid, port) && canConnect (port))
            {
                // A client left from an earlier start points at the old port, so it is replaced.
                if (cl)
                    mongoc_client_destroy (cl);
                std::string uri = "mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=10000&connectTimeoutMS=10000";
                cl = mongoc_client_new (uri.c_str());
                return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        // A positive pid means the ten seconds ran out with the child still running; it stays
        // recorded so that stop can end it. After exit code 48 pid is -1 and the loop goes on.
        if (pid > 0)
            return false;
    }
    return false;
}

// Returns the raw wait status, not an exit code: a clean exit with 0 gives 0, while death by
// SIGKILL must be read with WIFSIGNALED and WTERMSIG. Without a running process it returns -1, so
// repeated calls are harmless.
int MongodTestServer::stop (bool hard)
{
    if (cl)
    {
        mongoc_client_destroy (cl);
        cl = nullptr;
    }
    if (pid <= 0)
        return -1;
    kill (pid, hard ? SIGKILL : SIGTERM);
    int status = 0;
    waitpid (pid, &status, 0);
    pid = -1;
    return status;
}

int MongodTestServer::runToExit (const std::vector<std::string>& args, int timeoutMs)
{
    int p = spawn (args);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        // Death by a signal is reported the way shells do it: SIGABRT, signal 6, gives 134.
        if (waitpid (p, &status, WNOHANG) == p)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    kill (p, SIGKILL);
    waitpid (p, nullptr, 0);
    return -1;
}

int MongodTestServer::connectRaw (int port)
{
    int fd = socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons ((uint16_t) port);
    sa.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (connect (fd, (sockaddr*) &sa, sizeof sa) != 0)
    {
        close (fd);
        return -1;
    }
    // Set after connecting, so these limits bound later sends and receives, not the connect
    // itself. The caller closes the descriptor.
    timeval tv { 5, 0 };
    setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    return fd;
}

// The server object keeps ownership; stop and a new start destroy this client, so don't hold the
// pointer across them.
mongoc_client_t* MongodTestServer::client() { return cl; }

// The result says whether the command as a whole succeeded. Refused documents of an insert are
// listed in the reply's writeErrors, which a caller has to read even after true.
bool MongodTestServer::command (const std::string& db, const std::string& json, bson_t* reply, bson_error_t* error)
{
    bson_t* cmd = fromJson (json);
    bson_error_t err;
    bool ok = mongoc_client_command_simple (cl, db.c_str(), cmd, nullptr, reply, error ? error : &err);
    bson_destroy (cmd);
    return ok;
}

bson_t* MongodTestServer::commandReply (const std::string& db, const std::string& json)
{
    bson_t tmp;
    bson_error_t err;
    // The outcome is ignored on purpose of the interface: the driver initialises the reply on
    // failure too, so callers judge by its contents.
    command (db, json, &tmp, &err);
    // bson_copy_to would initialise the reply as caller-owned storage, and
    // bson_destroy would then never free the struct bson_new allocated.
    bson_t* reply = bson_copy (&tmp);
    bson_destroy (&tmp);
    return reply;
}

mongoc_collection_t* MongodTestServer::collection (const std::string& db, const std::string& name)
{
    return mongoc_client_get_collection (cl, db.c_str(), name.c_str());
}

// Sends one insert per document, so those before a failing one stay stored when this throws.
void MongodTestServer::insertJson (const std::string& db, const std::string& coll, const std::vector<std::string>& docs)
{
    mongoc_collection_t* c = collection (db, coll);
    for (const auto& d : docs)
    {
        bson_t* b = fromJson (d);
        bson_error_t err;
        if (! mongoc_collection_insert_one (c, b, nullptr, nullptr, &err))
        {
            bson_destroy (b);
            mongoc_collection_destroy (c);
            throw std::runtime_error (std::string ("insert failed: ") + err.message);
        }
        bson_destroy (b);
    }
    mongoc_collection_destroy (c);
}

std::vector<std::string> MongodTestServer::findJson (const std::string& db, const std::string& coll, const std::string& filter, const std::string& opts,
                                                     bool canonical)
{
    std::vector<std::string> out;
    // Canonical text spells out number types, such as {"$numberInt": "5"} instead of 5, which lets
    // comparisons notice a changed type.
    findEach (db, coll, filter, opts, [&] (const bson_t* doc) { out.push_back (toJson (doc, canonical)); });
    return out;
}

mongoc_cursor_t* MongodTestServer::openFind (const std::string& db, const std::string& coll, const std::string& filter, const std::string& opts)
{
    mongoc_collection_t* c = collection (db, coll);
    bson_t* f = fromJson (filter);
    bson_t* o = fromJson (opts);
    // The cursor keeps what it needs of the filter and options, so they can be freed here. The
    // query is sent on the first mongoc_cursor_next, so server errors surface in closeFind.
    mongoc_cursor_t* cur = mongoc_collection_find_with_opts (c, f, o, nullptr);
    bson_destroy (f);
    bson_destroy (o);
    mongoc_collection_destroy (c);
    return cur;
}

void MongodTestServer::closeFind (mongoc_cursor_t* cur)
{
    bson_error_t err;
    // mongoc_cursor_next returns false both at the end and on an error, and only this check tells
    // them apart. The message is copied into err before the cursor goes.
    bool failed = mongoc_cursor_error (cur, &err);
    mongoc_cursor_destroy (cur);
    if (failed)
        throw std::runtime_error (std::string ("find failed: ") + err.message + " code " + std::to_string (err.code));
}
