/*
 * Plays a small MongoDB server on a loopback port: it reads wire-protocol messages, looks at the
 * command name and sends back a fixed or configured reply. start opens the listener and one accept
 * thread; each connection then gets its own thread, which answers one request after another until
 * the peer closes, a message cannot be read or the object is destroyed. The threads share the
 * stopping flag, and connectionsLock guards the lists of sockets and threads, which the destructor
 * shuts down and joins.
 */
#include "FakeMongoServer.h"

#include <bson/bson.h>

#include <cstring>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orvanta::test
{
namespace
{
constexpr int32_t opReply = 1;
constexpr int32_t opQuery = 2004;
constexpr int32_t opMsg = 2013;

// recv may deliver a message in pieces, so it is repeated until size bytes are in. A closed or
// shut-down connection gives false, which is how serve learns to end.
bool readAll (int fd, uint8_t* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::recv (fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= (size_t) n;
    }
    return true;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE could
// end the whole test process.
void writeAll (int fd, const std::vector<uint8_t>& data)
{
    size_t done = 0;
    while (done < data.size())
    {
        const auto n = ::send (fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        done += (size_t) n;
    }
}

// The bytes are copied as they are, so this fits the protocol's little-endian integers on
// little-endian machines; memcpy also copes with unaligned positions.
int32_t readInt32 (const uint8_t* p)
{
    int32_t v;
    std::memcpy (&v, p, 4);
    return v;
}

void appendInt32 (std::vector<uint8_t>& out, int32_t v)
{
    uint8_t b[4];
    std::memcpy (b, &v, 4);
    out.insert (out.end(), b, b + 4);
}
} // namespace

FakeMongoServer::FakeMongoServer (Answers a)
    : answers (std::move (a))
{
}

FakeMongoServer::~FakeMongoServer()
{
    stopping = true;
    if (listener >= 0)
        ::shutdown (listener, SHUT_RDWR);
    // The accept thread ends first, so no connection is added while the lists below are worked
    // through.
    if (acceptThread.joinable())
        acceptThread.join();
    if (listener >= 0)
        ::close (listener);

    std::lock_guard<std::mutex> lock (connectionsLock);
    // shutdown wakes threads blocked in recv. The descriptors are closed only after the joins, so
    // no thread can use a number the system has given out again.
    for (int fd : connectionFds)
        ::shutdown (fd, SHUT_RDWR);
    for (auto& t : connections)
        if (t.joinable())
            t.join();
    for (int fd : connectionFds)
        ::close (fd);
}

bool FakeMongoServer::start()
{
    listener = ::socket (AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return false;
    const int yes = 1;
    ::setsockopt (listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    // The port stays 0, which lets the system choose a free one; getsockname then reads back which
    // one it is.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    if (::bind (listener, (sockaddr*) &address, sizeof (address)) != 0 || ::listen (listener, 16) != 0
        || ::getsockname (listener, (sockaddr*) &address, &length) != 0)
        return false;
    port = ntohs (address.sin_port);
    acceptThread = std::thread ([this] { acceptLoop(); });
    return true;
}

void FakeMongoServer::acceptLoop()
{
    while (! stopping)
    {
        // The 100 ms limit lets the loop look at stopping again even when nobody connects.
        pollfd p { listener, POLLIN, 0 };
        if (::poll (&p, 1, 100) <= 0)
            continue;
        const int fd = ::accept (listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> lock (connectionsLock);
        connectionFds.push_back (fd);
        connections.emplace_back ([this, fd] { serve (fd); });
    }
}

void FakeMongoServer::serve (int fd)
{
    while (! stopping)
    {
        uint8_t header[16];
        if (! readAll (fd, header, sizeof (header)))
            return;
        const int32_t length = readInt32 (header);
        const int32_t requestId = readInt32 (header + 4);
        const int32_t opCode = readInt32 (header + 12);
        // The length counts the 16 header bytes; a smaller value would make the subtraction below
        // wrap to a huge size.
        if (length < 16 || length > 48 * 1024 * 1024)
            return;
        std::vector<uint8_t> body ((size_t) length - 16);
        if (! readAll (fd, body.data(), body.size()))
            return;

        // Find the command document.
        const uint8_t* document = nullptr;
        if (opCode == opQuery)
        {
            // The body starts with 4 flag bytes, a zero-terminated collection name and two 4-byte
            // numbers. For "admin.$cmd" the zero is at 14 and the document at 14 + 1 + 8 = 23.
            size_t at = 4;
            while (at < body.size() && body[at] != 0)
                ++at;
            at += 1 + 8;
            if (at + 4 <= body.size())
                document = body.data() + at;
        }
        else if (opCode == opMsg)
        {
            // Only a body section (kind 0) directly after the 4 flag bytes is understood; any
            // other message ends the connection.
            if (body.size() > 5 && body[4] == 0)
                document = body.data() + 5;
        }
        if (document == nullptr)
            return;

        const auto docLength = (size_t) readInt32 (document);
        bson_t command;
        if (! bson_init_static (&command, document, docLength))
            return;
        bson_iter_t it;
        std::string name;
        if (bson_iter_init (&it, &command) && bson_iter_next (&it))
            name = bson_iter_key (&it);

        bson_t* reply = bson_new();
        if (name == "isMaster" || name == "ismaster" || name == "hello")
        {
            BSON_APPEND_BOOL (reply, "ismaster", true);
            BSON_APPEND_INT32 (reply, "maxBsonObjectSize", 16777216);
            BSON_APPEND_INT32 (reply, "maxMessageSizeBytes", 48000000);
            BSON_APPEND_INT32 (reply, "maxWriteBatchSize", 100000);
            BSON_APPEND_DATE_TIME (reply, "localTime", 0);
            BSON_APPEND_INT32 (reply, "minWireVersion", 0);
            BSON_APPEND_INT32 (reply, "maxWireVersion", 9);
            BSON_APPEND_DOUBLE (reply, "ok", 1.0);
        }
        else if (name == "getCmdLineOpts")
        {
            bson_t parsed, storage;
            BSON_APPEND_DOCUMENT_BEGIN (reply, "parsed", &parsed);
            // Without a configured path, "parsed" goes out as an empty document with no "storage".
            if (answers.dbPath.has_value())
            {
                BSON_APPEND_DOCUMENT_BEGIN (&parsed, "storage", &storage);
                BSON_APPEND_UTF8 (&storage, "dbPath", answers.dbPath->c_str());
                bson_append_document_end (&parsed, &storage);
            }
            bson_append_document_end (reply, &parsed);
            BSON_APPEND_DOUBLE (reply, "ok", 1.0);
        }
        else if (name == "serverStatus" || name == "buildInfo" || name == "buildinfo")
        {
            BSON_APPEND_UTF8 (reply, "version", answers.version.c_str());
            BSON_APPEND_DOUBLE (reply, "ok", 1.0);
        }
        else if (name == "ping" || name == "endSessions")
        {
            BSON_APPEND_DOUBLE (reply, "ok", 1.0);
        }
        else
        {
            // An unknown command gets a proper error reply, and the connection stays open for the
            // next request.
            BSON_APPEND_DOUBLE (reply, "ok", 0.0);
            BSON_APPEND_UTF8 (reply, "errmsg", "no such command");
            BSON_APPEND_INT32 (reply, "code", 59);
        }

        std::vector<uint8_t> out;
        appendInt32 (out, 0); // length, filled in below
        // The reply's own id comes first, then the request's id, by which the client matches the
        // two.
        appendInt32 (out, requestId + 1000000);
        appendInt32 (out, requestId);
        if (opCode == opQuery)
        {
            appendInt32 (out, opReply);
            appendInt32 (out, 8); // AwaitCapable
            out.insert (out.end(), 8, 0); // cursor id
            appendInt32 (out, 0);
            appendInt32 (out, 1);
        }
        else
        {
            appendInt32 (out, opMsg);
            appendInt32 (out, 0);
            out.push_back (0);
        }
        out.insert (out.end(), bson_get_data (reply), bson_get_data (reply) + reply->len);
        const int32_t total = (int32_t) out.size();
        std::memcpy (out.data(), &total, 4);
        bson_destroy (reply);
        writeAll (fd, out);
    }
}
} // namespace orvanta::test
