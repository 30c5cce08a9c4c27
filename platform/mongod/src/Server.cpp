/*
 * Accepts TCP connections, reads length-prefixed wire protocol messages from them and answers each
 * through the engine. listen() must succeed before serve(), which runs one accept loop per
 * listening socket and gives each connection a detached thread. That thread checks who owns the
 * peer's socket, then alternates between reading a whole message and handling it, so requests on
 * one connection are answered in order. A false result from reading, parsing or sending travels up
 * to handleConnection(), which ends the connection. The threads use this object and its engine and
 * logger without joining, so these must outlive them.
 */
#include "Server.h"

#include "BsonCheck.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sstream>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace mongod
{

namespace
{
constexpr int32_t kOpReply = 1;
constexpr int32_t kOpQuery = 2004;
constexpr int32_t kOpMsg = 2013;
constexpr uint32_t kMaxMessage = 48000000;

int32_t readInt32 (const uint8_t* p)
{
    // The copy through memcpy avoids an unaligned read, as p may point anywhere in a message; the
    // wire order is little-endian.
    uint32_t v;
    memcpy (&v, p, 4);
    return static_cast<int32_t> (BSON_UINT32_FROM_LE (v));
}

void putInt32 (std::string& out, int32_t v)
{
    const uint32_t le = BSON_UINT32_TO_LE (static_cast<uint32_t> (v));
    out.append ((const char*) &le, 4);
}

void putInt64 (std::string& out, int64_t v)
{
    const uint64_t le = BSON_UINT64_TO_LE (static_cast<uint64_t> (v));
    out.append ((const char*) &le, 8);
}

// Loops because recv may return fewer bytes than asked for. False means that the peer closed or an
// error came before len bytes arrived; buf may then be partly filled.
bool readFull (int fd, uint8_t* buf, size_t len)
{
    size_t off = 0;
    while (off < len)
    {
        ssize_t n = ::recv (fd, buf + off, len - off, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += (size_t) n;
    }
    return true;
}

// A message's bytes, taken with malloc: unlike a vector's, they are not
// filled with zeros when taken.
class MessageBuffer
{
public:
    MessageBuffer() = default;
    MessageBuffer (const MessageBuffer&) = delete;
    MessageBuffer& operator= (const MessageBuffer&) = delete;
    ~MessageBuffer() { std::free (bytes); }

    // Room for length bytes (what it held is not kept); false when the
    // memory cannot be had.
    bool take (size_t length)
    {
        if (length > capacity)
        {
            // The old block is freed before the new one is requested, so the two are never held
            // together. If malloc fails, capacity drops to 0 and a later take() starts afresh.
            std::free (bytes);
            bytes = static_cast<uint8_t*> (std::malloc (length));
            capacity = bytes != nullptr ? length : 0;
        }
        used = bytes != nullptr ? length : 0;
        return bytes != nullptr;
    }

    // Between messages a large block goes back: an idle connection holds little.
    void releaseLarge()
    {
        if (capacity > kKeptBytes)
        {
            std::free (bytes);
            bytes = nullptr;
            capacity = used = 0;
        }
    }

    uint8_t* data() noexcept { return bytes; }
    size_t size() const noexcept { return used; }

private:
    // 4 MiB: the block of a 1 MB message is kept for the next one, that of a 10 MB message is
    // freed.
    static constexpr size_t kKeptBytes = 1 << 22;
    uint8_t* bytes = nullptr;
    size_t capacity = 0, used = 0;
};

// The message whose header was read, its body read as it arrives. The
// buffer is taken at the length the header announces but not touched ahead
// of the bytes: a block of that size is a mapping of its own (see main),
// whose pages become resident only as the bytes received fill them, so a
// peer that announces much and sends little costs little memory. It is
// never filled with zeros or moved as it fills.
bool readMessage (int fd, const uint8_t* header, size_t len, MessageBuffer& msg)
{
    // The header goes in front of the body because handleMessage() reads the request id and opcode
    // from the same buffer. The caller must have taken len bytes, with len at least 16.
    memcpy (msg.data(), header, 16);
    return readFull (fd, msg.data() + 16, len - 16);
}

} // namespace

Server::Server (Engine& e, Logger& l, const ServerOptions& o)
    : engine (e)
    , logger (l)
    , options (o)
{
}

bool Server::listen (std::string& error)
{
    std::stringstream ss (options.bindIp);
    std::string addr;
    while (std::getline (ss, addr, ','))
    {
        while (! addr.empty() && addr[0] == ' ')
            addr.erase (0, 1);
        // inet_pton accepts only numeric addresses, so this one name is translated by hand.
        if (addr == "localhost")
            addr = "127.0.0.1";
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons ((uint16_t) options.port);
        if (inet_pton (AF_INET, addr.c_str(), &sa.sin_addr) != 1)
        {
            error = "cannot bind to address " + addr + ": not an IPv4 address";
            return false;
        }
        int fd = socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        // Lets a restarted server bind the port while old connections on it are still in
        // TIME_WAIT.
        setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind (fd, (sockaddr*) &sa, sizeof sa) != 0 || ::listen (fd, 128) != 0)
        {
            // The message is built before close(), which could overwrite errno.
            error = "Failed to set up listener: " + addr + ":" + std::to_string (options.port) + ": " + strerror (errno);
            ::close (fd);
            return false;
        }
        listeners.push_back (fd);
    }
    if (listeners.empty())
    {
        error = "no address to bind";
        return false;
    }
    return true;
}

// Does not return: the calling thread serves the first listener and each further one gets a
// thread. listeners must not be empty, which a successful listen() ensures.
void Server::serve()
{
    logger.log ('I', "NETWORK", "waiting for connections on port " + std::to_string (options.port));
    for (size_t i = 1; i < listeners.size(); ++i)
        std::thread ([this, fd = listeners[i]] { acceptLoop (fd); }).detach();
    acceptLoop (listeners[0]);
}

void Server::acceptLoop (int lfd)
{
    while (true)
    {
        int fd = accept4 (lfd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
        {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            {
                // Out of descriptors or memory, the waiting connection stays queued and accept
                // would fail again at once; the pause keeps the loop from spinning until something
                // is released.
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
                continue;
            }
            logger.log ('E', "NETWORK", std::string ("accept failed: ") + strerror (errno));
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
            continue;
        }
        int64_t id = nextConnectionId++;
        try
        {
            // The new thread takes over fd and closes it in handleConnection(). If the thread
            // cannot start, the descriptor still belongs to this loop, hence the close in the
            // handler below.
            std::thread ([this, fd, id] { handleConnection (fd, id); }).detach();
        }
        catch (const std::system_error& e)
        {
            // No thread to serve it (a process or memory limit): refuse this
            // one and go on serving the others.
            logger.log ('W', "NETWORK", "refused connection " + std::to_string (id) + ": cannot start a thread for it: " + e.what());
            ::close (fd);
        }
    }
}

// Finds the uid that owns the client's end of the connection in the kernel's socket table. That
// works only for a client on this machine; a failed lookup or an absent entry gives false, and the
// connection is refused.
bool Server::peerIsSameUser (int fd)
{
    sockaddr_in peer {}, self {};
    socklen_t pl = sizeof peer, sl = sizeof self;
    if (getpeername (fd, (sockaddr*) &peer, &pl) != 0 || getsockname (fd, (sockaddr*) &self, &sl) != 0)
        return false;
    if (peer.sin_family != AF_INET)
        return false;
    // The client's own socket is the entry whose local end is the peer's
    // address and whose remote end is ours; its owner is in the uid column.
    std::ifstream in ("/proc/net/tcp");
    std::string line;
    // The first line holds the column titles.
    std::getline (in, line);
    while (std::getline (in, line))
    {
        unsigned slot, la, lp, ra, rp, st, uid;
        char rest[64];
        // The three skipped words between state and uid are the queue, timer and retransmit
        // columns. Ten conversions must succeed, or the line is passed over.
        if (sscanf (line.c_str(), " %u: %8X:%4X %8X:%4X %2X %63s %63s %63s %u", &slot, &la, &lp, &ra, &rp, &st, rest, rest, rest, &uid) != 10)
            continue;
        // The table prints an address as the raw 32-bit word, which compares directly with s_addr,
        // but a port in host order, hence ntohs on the ports alone.
        if (la == peer.sin_addr.s_addr && lp == ntohs (peer.sin_port) && ra == self.sin_addr.s_addr && rp == ntohs (self.sin_port))
            return uid == getuid();
    }
    return false;
}

// Owns fd and closes it on each path out. A refused peer is turned away before the engine's
// counters are touched, so the increment and decrement of currentConnections stay paired.
void Server::handleConnection (int fd, int64_t id)
{
    if (! peerIsSameUser (fd))
    {
        logger.log ('W', "NETWORK", "refused connection " + std::to_string (id) + ": peer belongs to another user");
        ::close (fd);
        return;
    }
    int one = 1;
    // Sends small replies at once instead of holding them back to be merged with later data.
    setsockopt (fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    engine.currentConnections++;
    engine.totalConnections++;
    if (logger.verbose)
        logger.log ('I', "NETWORK", "connection accepted conn" + std::to_string (id));
    MessageBuffer msg;
    while (true)
    {
        uint8_t header[16];
        // A peer that hangs up between messages ends here, without a warning in the log.
        if (! readFull (fd, header, 16))
            break;
        int32_t len = readInt32 (header);
        // The length counts the 16 header bytes. Testing for less than 16 first also catches
        // negative values, before the cast would turn them into large ones.
        if (len < 16 || (uint32_t) len > kMaxMessage)
        {
            logger.log ('W', "NETWORK", "conn" + std::to_string (id) + ": invalid message length " + std::to_string (len) + ", closing");
            break;
        }
        if (! msg.take ((size_t) len))
        {
            logger.log ('W', "NETWORK", "conn" + std::to_string (id) + ": no memory for a message of " + std::to_string (len) + " bytes, closing");
            break;
        }
        if (! readMessage (fd, header, (size_t) len, msg))
        {
            logger.log ('W', "NETWORK", "conn" + std::to_string (id) + ": truncated message, closing");
            break;
        }
        if (! handleMessage (fd, id, msg.data(), msg.size()))
            break;
        // Must come after handleMessage(), which works on pointers into this buffer.
        msg.releaseLarge();
    }
    engine.connectionClosed (id);
    engine.currentConnections--;
    if (logger.verbose)
        logger.log ('I', "NETWORK", "end connection conn" + std::to_string (id));
    ::close (fd);
}

bool Server::sendAll (int fd, const std::string& data)
{
    size_t off = 0;
    while (off < data.size())
    {
        // Without MSG_NOSIGNAL, writing to a connection that the peer has closed would raise
        // SIGPIPE, which by default ends the process.
        ssize_t n = ::send (fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        off += (size_t) n;
    }
    return true;
}

// Parses one complete message, runs its command and sends the reply. False tells the caller to
// close the connection: the message was malformed or the reply could not be sent. A command
// without $db is no such case; it gets an error reply and the connection goes on. len must be at
// least 16, as the header is read unchecked.
bool Server::handleMessage (int fd, int64_t id, const uint8_t* p, size_t len)
{
    int32_t requestId = readInt32 (p + 4);
    int32_t opCode = readInt32 (p + 12);
    auto bad = [&] (const std::string& why)
    {
        logger.log ('W', "NETWORK", "conn" + std::to_string (id) + ": malformed message (" + why + "), closing");
        return false;
    };
    if (opCode == kOpMsg)
    {
        // 16 header bytes, 4 flag bytes and at least one section kind byte.
        if (len < 21)
            return bad ("short OP_MSG");
        uint32_t flags = (uint32_t) readInt32 (p + 16);
        // Bit 0 announces a checksum, bit 1 says that the sender expects no reply, and bit 16
        // allows several replies; a message with another bit set is refused.
        if (flags & ~(1u | 2u | (1u << 16)))
            return bad ("unknown required flag bits");
        size_t end = len;
        if (flags & 1u)
        {
            if (len < 25)
                return bad ("missing checksum");
            // The checksum is the last 4 bytes; section parsing has to stop before it.
            end -= 4;
        }
        size_t pos = 20;
        const uint8_t* body = nullptr;
        uint32_t bodyLen = 0;
        // Each entry is a field name with pointer and length pairs into p; the documents are not
        // copied until the command is built.
        std::vector<std::pair<std::string, std::vector<std::pair<const uint8_t*, uint32_t>>>> sequences;
        while (pos < end)
        {
            uint8_t kind = p[pos++];
            if (kind == 0)
            {
                uint32_t dl;
                // Exactly one body is allowed: a second fails here, a lack of one after the loop.
                // Sections may come in either order.
                if (body || ! isWellFormedDocument (p + pos, end - pos, dl))
                    return bad ("bad body section");
                body = p + pos;
                bodyLen = dl;
                pos += dl;
            }
            else if (kind == 1)
            {
                if (end - pos < 4)
                    return bad ("bad sequence size");
                uint32_t size = (uint32_t) readInt32 (p + pos);
                // The size includes its own 4 bytes, so 5 is the least: the size and the NUL of an
                // empty identifier.
                if (size < 5 || size > end - pos)
                    return bad ("bad sequence size");
                size_t send = pos + size;
                size_t q = pos + 4;
                const void* nul = memchr (p + q, 0, send - q);
                if (! nul)
                    return bad ("bad sequence identifier");
                std::string ident ((const char*) p + q, static_cast<size_t> ((const char*) nul - (const char*) (p + q)));
                q = static_cast<size_t> ((const uint8_t*) nul - p) + 1;
                std::vector<std::pair<const uint8_t*, uint32_t>> docs;
                while (q < send)
                {
                    uint32_t dl;
                    if (! isWellFormedDocument (p + q, send - q, dl))
                        return bad ("bad document in sequence");
                    docs.push_back ({ p + q, dl });
                    q += dl;
                }
                sequences.push_back ({ ident, std::move (docs) });
                // The inner loop leaves only when the documents fill the section exactly, as each
                // is checked against the bytes left before send.
                pos = send;
            }
            else
            {
                return bad ("unknown section kind");
            }
        }
        if (! body)
            return bad ("no body section");
        // The command is the body with each sequence as an array of it:
        // made in one buffer of the size it takes (a write of thousands of
        // documents is not copied again each time the buffer would grow).
        size_t commandSize = bodyLen + 1;
        for (auto& s : sequences)
        {
            // An array costs a type byte, the name, its NUL and 5 bytes for an empty document:
            // name + 7. An element costs a type byte, up to 10 index digits and a NUL: 12 beside
            // the document.
            commandSize += s.first.size() + 7;
            for (auto& d : s.second)
                commandSize += d.second + 12;
        }
        BsonPtr cmd (bson_sized_new (commandSize));
        bson_t bodyDoc;
        bson_init_static (&bodyDoc, body, bodyLen);
        bson_concat (cmd.get(), &bodyDoc);
        for (auto& s : sequences)
        {
            // A sequence "documents" holding two documents becomes the field documents: [first,
            // second], with the keys "0" and "1". Until the array is ended, cmd must not be
            // appended to directly.
            bson_t arr;
            bson_append_array_begin (cmd.get(), s.first.c_str(), -1, &arr);
            char buf[16];
            for (size_t i = 0; i < s.second.size(); ++i)
            {
                const char* key;
                bson_uint32_to_string ((uint32_t) i, &key, buf, sizeof buf);
                bson_t d;
                bson_init_static (&d, s.second[i].first, s.second[i].second);
                bson_append_document (&arr, key, -1, &d);
            }
            bson_append_array_end (cmd.get(), &arr);
        }
        bson_iter_t it;
        std::string db;
        if (bson_iter_init_find (&it, cmd.get(), "$db") && BSON_ITER_HOLDS_UTF8 (&it))
            db = bson_iter_utf8 (&it, nullptr);
        BsonPtr reply;
        if (db.empty())
        {
            reply = newBson();
            bson_append_double (reply.get(), "ok", 2, 0.0);
            bson_append_utf8 (reply.get(), "errmsg", 6, "OP_MSG requests require a $db argument", -1);
            bson_append_int32 (reply.get(), "code", 4, 40571);
            bson_append_utf8 (reply.get(), "codeName", 8, "Location40571", -1);
        }
        else
        {
            reply = engine.run (db, cmd.get(), id);
        }
        bool ok = true;
        // With bit 1 set the command has still run, but its reply is dropped.
        if (! (flags & 2u))
        {
            std::string out;
            out.reserve (reply->len + 21);
            // 21 is the 16-byte header, 4 flag bytes and the kind byte 0 of the single body
            // section. A 100-byte reply gives a length of 121.
            putInt32 (out, (int32_t) (21 + reply->len));
            putInt32 (out, nextRequestId++);
            // Goes in the responseTo field, by which the client matches the reply to its request.
            putInt32 (out, requestId);
            putInt32 (out, kOpMsg);
            putInt32 (out, 0);
            out.push_back (0);
            out.append ((const char*) bson_get_data (reply.get()), reply->len);
            ok = sendAll (fd, out);
        }
        return ok;
    }
    if (opCode == kOpQuery)
    {
        // Header and flags take 20 bytes, the shortest name with its NUL 2, the two counts 8 and
        // an empty document 5.
        if (len < 20 + 2 + 8 + 5)
            return bad ("short OP_QUERY");
        size_t pos = 20;
        const void* nul = memchr (p + pos, 0, len - pos);
        if (! nul)
            return bad ("bad collection name");
        std::string ns ((const char*) p + pos, static_cast<size_t> ((const char*) nul - (const char*) (p + pos)));
        pos = static_cast<size_t> ((const uint8_t*) nul - p) + 1;
        if (len - pos < 8)
            return bad ("short OP_QUERY");
        // Steps over the numbers to skip and to return, which a command does not need.
        pos += 8;
        uint32_t ql;
        if (! isWellFormedDocument (p + pos, len - pos, ql))
            return bad ("bad query document");
        bson_t query;
        bson_init_static (&query, p + pos, ql);
        BsonPtr reply;
        int32_t responseFlags = 0;
        // Commands are addressed to the pseudo collection "$cmd": "admin.$cmd" gives the database
        // "admin". The size test keeps the database name from being empty.
        if (ns.size() > 5 && ns.compare (ns.size() - 5, 5, ".$cmd") == 0)
        {
            std::string db = ns.substr (0, ns.size() - 5);
            bson_iter_t it;
            bson_t inner;
            const bson_t* cmd = &query;
            // Some clients wrap the command in a $query field; the inner document is then the one
            // to run. It is a view into p, like query itself, so p must stay in place until the
            // engine returns.
            if (bson_iter_init_find (&it, &query, "$query") && BSON_ITER_HOLDS_DOCUMENT (&it))
            {
                uint32_t dl;
                const uint8_t* dd;
                bson_iter_document (&it, &dl, &dd);
                bson_init_static (&inner, dd, dl);
                cmd = &inner;
            }
            reply = engine.run (db, cmd, id);
        }
        else
        {
            reply = newBson();
            bson_append_utf8 (reply.get(), "$err", 4, "legacy queries are not supported; use the find command", -1);
            bson_append_int32 (reply.get(), "code", 4, 5739101);
            // Bit 1 of the reply flags marks a failed query, whose document carries $err.
            responseFlags = 2;
        }
        std::string out;
        // 36 is the 16-byte header plus flags (4), cursor id (8), starting position (4) and
        // document count (4). The cursor id 0 says there is nothing more to fetch, and the count
        // is 1.
        putInt32 (out, (int32_t) (36 + reply->len));
        putInt32 (out, nextRequestId++);
        putInt32 (out, requestId);
        putInt32 (out, kOpReply);
        putInt32 (out, responseFlags);
        putInt64 (out, 0);
        putInt32 (out, 0);
        putInt32 (out, 1);
        out.append ((const char*) bson_get_data (reply.get()), reply->len);
        return sendAll (fd, out);
    }
    return bad ("unsupported opcode " + std::to_string (opCode));
}

} // namespace mongod
