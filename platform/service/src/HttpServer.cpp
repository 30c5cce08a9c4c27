/*
 * Serves HTTP/1.1, with or without TLS, on the loopback address by running asynchronous Asio
 * operations on a set of single-threaded loops. Callers go through listen(), then run(), which
 * blocks until stop(). The accept loop hands each new socket to a Session, which steps through
 * reading the header, checking it, reading the body, calling the handler and writing the reply,
 * then starts again or closes. A Session is kept alive by the shared pointer in its pending
 * callback, so it ends once no operation is left. Sessions share the limits, the handlers and the
 * connection count in Impl.
 */
#include "HttpServer.h"

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <array>
#include <optional>
#include <stdexcept>
#include <thread>

namespace service
{

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace
{
// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 127 can have.
std::string lower (std::string s)
{
    for (auto& c : s)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return s;
}

// Gives 0 to 15 for a hex digit of either case and -1 for other characters, which urlDecode uses
// to tell a real escape from a stray percent sign.
int hexValue (char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Decodes percent escapes, so "%2F" becomes 2 * 16 + 15 = 47, a slash. A malformed or cut-off
// escape such as "%4" or "%zz" is copied unchanged rather than rejected. A plus turns into a space
// only on request: parameters want that, paths do not.
std::string urlDecode (const std::string& s, bool plusIsSpace)
{
    std::string out;
    out.reserve (s.size());
    for (size_t i = 0; i < s.size(); ++i)
    {
        if (s[i] == '%' && i + 2 < s.size() && hexValue (s[i + 1]) >= 0 && hexValue (s[i + 2]) >= 0)
        {
            out += static_cast<char> (hexValue (s[i + 1]) * 16 + hexValue (s[i + 2]));
            i += 2;
        }
        else
            out += plusIsSpace && s[i] == '+' ? ' ' : s[i];
    }
    return out;
}

// Appends to the list, keeping order and duplicates. "a=1&b&&c=x+y" gives a with "1", b with an
// empty value and c with "x y"; the empty piece is skipped. Pieces are split before they are
// decoded, so an escaped "%26" or "%3D" stays inside its name or value.
void parseParams (const std::string& text, std::vector<std::pair<std::string, std::string>>& into)
{
    size_t pos = 0;
    // After a trailing ampersand pos equals the size, where substr still yields an empty string,
    // so the loop ends without an extra entry.
    while (pos <= text.size() && ! text.empty())
    {
        const auto amp = text.find ('&', pos);
        const auto part = text.substr (pos, amp == std::string::npos ? std::string::npos : amp - pos);
        if (! part.empty())
        {
            const auto eq = part.find ('=');
            into.emplace_back (urlDecode (part.substr (0, eq), true), eq == std::string::npos ? std::string() : urlDecode (part.substr (eq + 1), true));
        }
        if (amp == std::string::npos)
            break;
        pos = amp + 1;
    }
}

// Compares categories, not codes, so it is true for all of Beast's HTTP errors, including
// end_of_stream and partial_message. Callers exclude those two themselves, since they mean the
// client went away rather than sent something malformed.
bool isParseError (const beast::error_code& ec) { return ec.category() == http::make_error_code (http::error::bad_method).category(); }

using TcpStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
} // namespace

bool HttpRequest::hasParam (const std::string& name) const
{
    for (const auto& [k, v] : params)
        if (k == name)
            return true;
    return false;
}

// The first match wins. Query parameters are added before those of a form body, so the query's
// value hides a form field of the same name. An absent name and an empty value look alike here;
// hasParam tells them apart.
std::string HttpRequest::param (const std::string& name) const
{
    for (const auto& [k, v] : params)
        if (k == name)
            return v;
    return {};
}

// The name must already be in lower case, because requestSoFar stores the keys that way and the
// lookup is exact.
std::string HttpRequest::header (const std::string& lowerName) const
{
    auto it = headers.find (lowerName);
    return it == headers.end() ? std::string() : it->second;
}

void HttpResponse::set (std::string b, std::string type)
{
    body = std::move (b);
    contentType = std::move (type);
}

// Replaces an existing header whatever the case of its name, keeping the spelling first used, so a
// name set through here appears once.
void HttpResponse::setHeader (const std::string& name, const std::string& value)
{
    for (auto& h : headers)
        if (lower (h.first) == lower (name))
        {
            h.second = value;
            return;
        }
    headers.emplace_back (name, value);
}

struct HttpServer::Impl
{
    Limits limits;
    // Called on the loop threads, so with more than one loop several calls can run at the same
    // time.
    Handler handler;
    Refusal refusal;
    // One loop per serving thread, each connection on one of them: the
    // threads share no queue to contend for.
    std::vector<std::unique_ptr<net::io_context>> loops;
    // The accepting loop, made before any other: stop() reaches it through
    // this pointer, which never moves, while run() may still be adding the
    // other loops to the vector on the serving thread.
    net::io_context* firstLoop = nullptr;
    // Touched only by accept(), which first runs before the loops start and afterwards on the
    // accepting loop, so it needs no lock.
    size_t nextLoop = 0;
    std::optional<tcp::acceptor> acceptor;
    std::optional<net::ssl::context> tls;
    // Atomic because sessions are counted in on the accepting loop but counted out on whichever
    // loop ran them.
    std::atomic<size_t> connections { 0 };

    void accept();
};

namespace
{
// One connection: the TLS handshake, then requests one after another while
// the client keeps the connection. Each request (the handshake too) has one
// deadline for the whole of it, however slowly its bytes arrive.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>>
{
public:
    // The extra arguments build the stream: a socket alone for plain HTTP, a socket and the TLS
    // context for TLS. The buffer's argument is its maximum size, not an initial allocation.
    template <class... Args>
    Session (HttpServer::Impl& s, Args&&... args)
        : server (s)
        , stream (std::forward<Args> (args)...)
        , buffer (128 * 1024)
    {
        ++server.connections;
    }

    ~Session() { --server.connections; }

    // Moves the work to the session's own loop, since accept() calls this on the accepting loop's
    // thread. From then on the callbacks run on one thread and the members need no lock. It is
    // separate from the constructor because shared_from_this() works only once a shared pointer
    // owns the object.
    void start()
    {
        net::dispatch (stream.get_executor(), [self = this->shared_from_this()] { self->begin(); });
    }

private:
    static constexpr bool tls = std::is_same_v<Stream, TlsStream>;

    TcpStream& lowest() { return beast::get_lowest_layer (stream); }

    void begin()
    {
        lowest().expires_after (server.limits.requestTimeout);
        if constexpr (tls)
            stream.async_handshake (net::ssl::stream_base::server,
                                    [self = this->shared_from_this()] (beast::error_code ec)
                                    {
                if (ec)
                    return self->drop();
                self->readHeader();
            });
        else
            readHeader();
    }

    void readHeader()
    {
        // A parser handles a single message, so each request gets a new one. The buffer is kept,
        // as it may already hold the start of the next request.
        parser.emplace();
        parser->header_limit (static_cast<std::uint32_t> (server.limits.maxHeaderBytes));
        parser->body_limit (server.limits.maxBodyBytes);
        // On a kept connection this deadline also covers the idle wait for the next request.
        // readBody() does not renew it.
        lowest().expires_after (server.limits.requestTimeout);
        http::async_read_header (stream, buffer, *parser, [self = this->shared_from_this()] (beast::error_code ec, size_t) { self->onHeader (ec); });
    }

    void onHeader (beast::error_code ec)
    {
        if (ec == http::error::header_limit)
            return refuse (431);
        if (ec == http::error::body_limit)
            return refuse (413);
        // Malformed input gets a 400. A closed connection, a timeout or a message cut short is
        // dropped without a reply, as nobody is likely to be waiting for one.
        if (ec)
            return isParseError (ec) && ec != http::error::end_of_stream && ec != http::error::partial_message ? refuse (400) : drop();
        const auto& h = parser->get();
        if (static_cast<size_t> (std::distance (h.begin(), h.end())) > server.limits.maxHeaderCount)
            return refuse (431);
        if (auto coding = h.find (http::field::content_encoding); coding != h.end() && lower (std::string (coding->value())) != "identity")
            return refuse (415);
        // Only plain chunked coding is accepted; a list such as "gzip, chunked" does not equal it
        // and gets a 501.
        if (auto te = h.find (http::field::transfer_encoding); te != h.end() && lower (std::string (te->value())) != "chunked")
            return refuse (501);
        // Refuses a declared oversize body before the 100 reply below can invite the client to
        // send it. A chunked body declares no length, so its size is caught while reading.
        if (parser->content_length() && *parser->content_length() > server.limits.maxBodyBytes)
            return refuse (413);
        if (auto expect = h.find (http::field::expect); expect != h.end() && lower (std::string (expect->value())) == "100-continue")
        {
            // Kept as a member because the asynchronous write refers to it until it completes,
            // after this function has returned.
            continueReply = {};
            continueReply.result (http::status::continue_);
            continueReply.version (11);
            return http::async_write (stream, continueReply,
                                      [self = this->shared_from_this()] (beast::error_code e, size_t)
                                      {
                if (e)
                    return self->drop();
                self->readBody();
            });
        }
        readBody();
    }

    void readBody()
    {
        // Continues with the same parser, which already holds the header, and completes when the
        // whole body has arrived.
        http::async_read (stream, buffer, *parser,
                          [self = this->shared_from_this()] (beast::error_code ec, size_t)
                          {
            if (ec == http::error::body_limit)
                return self->refuse (413);
            if (ec)
                return isParseError (ec) && ec != http::error::partial_message ? self->refuse (400) : self->drop();
            self->dispatch();
        });
    }

    // Builds the request without its body, and an empty one if the header never finished parsing,
    // so refuse() can call it at any stage.
    HttpRequest requestSoFar()
    {
        HttpRequest req;
        if (! parser || ! parser->is_header_done())
            return req;
        auto& m = parser->get();
        req.method = std::string (m.method_string());
        req.target = std::string (m.target());
        const auto q = req.target.find ('?');
        // The query is cut off before decoding, so an escaped "%3F" in the path is not taken for
        // its start.
        req.path = urlDecode (req.target.substr (0, q), false);
        if (q != std::string::npos)
            parseParams (req.target.substr (q + 1), req.params);
        for (const auto& f : m)
        {
            auto& value = req.headers[lower (std::string (f.name_string()))];
            // Repeated headers are joined in order: values "a" and "b" under one name become "a,
            // b".
            value += (value.empty() ? "" : ", ") + std::string (f.value());
        }
        return req;
    }

    // Runs the handler directly on the loop's thread, so a slow handler holds up the other
    // connections on that loop.
    void dispatch()
    {
        auto req = requestSoFar();
        req.body = std::move (parser->get().body());
        // Tests only the start of the value, so a suffix such as "; charset=utf-8" is accepted.
        // The raw body stays available beside the parsed parameters.
        if (lower (req.header ("content-type")).rfind ("application/x-www-form-urlencoded", 0) == 0)
            parseParams (req.body, req.params);
        HttpResponse res;
        try
        {
            server.handler (req, res);
        }
        catch (const std::exception&)
        {
            // Discards whatever the handler had filled in before it threw, so the 500 carries no
            // half-built reply.
            res = {};
            server.refusal (req, 500, res);
        }
        send (std::move (res), parser->get().keep_alive());
    }

    // The connection is never kept after a refusal: unread body bytes would otherwise be parsed as
    // the next request. The draining flag must be set before send(), whose callback acts on it.
    void refuse (int status)
    {
        HttpResponse res;
        server.refusal (requestSoFar(), status, res);
        draining = true;
        send (std::move (res), false);
    }

    // After refusing a request whose body is still coming, reads a bounded
    // amount of it away before closing, so that the client, still sending,
    // gets to read the refusal instead of a reset connection.
    void drain()
    {
        // With a body limit of 1 MiB, draining stops once more than 4 MiB has been read. The
        // deadline set in send() bounds it in time too, as it is not renewed between reads.
        if (drained > 4 * server.limits.maxBodyBytes)
            return finish();
        stream.async_read_some (net::buffer (scratch),
                                [self = this->shared_from_this()] (beast::error_code ec, size_t n)
                                {
            self->drained += n;
            if (ec)
                return self->finish();
            self->drain();
        });
    }

    void send (HttpResponse&& r, bool keepAlive)
    {
        reply = {};
        reply.result (static_cast<unsigned> (r.status));
        reply.version (11);
        reply.set (http::field::content_type, r.contentType);
        // These come after the content type and replace fields of the same name, so a Content-Type
        // among the handler's headers wins.
        for (const auto& [name, value] : r.headers)
            reply.set (name, value);
        reply.body() = std::move (r.body);
        reply.keep_alive (keepAlive);
        // Works out the length header from the body, so it must follow the body's assignment.
        reply.prepare_payload();
        lowest().expires_after (server.limits.requestTimeout);
        http::async_write (stream, reply,
                           [self = this->shared_from_this(), keepAlive] (beast::error_code ec, size_t)
                           {
            if (ec)
                return self->drop();
            if (self->draining)
            {
                self->lowest().expires_after (std::min (self->server.limits.requestTimeout, std::chrono::milliseconds (2000)));
                return self->drain();
            }
            if (! keepAlive)
                return self->finish();
            self->readHeader();
        });
    }

    // Ends a connection after its last reply went out.
    void finish()
    {
        // TLS sends its closing message and gives the peer one second to answer before the socket
        // is closed, whatever the result. Plain HTTP closes only the sending side; the socket
        // itself closes when the last reference to the session goes.
        if constexpr (tls)
        {
            lowest().expires_after (std::chrono::seconds (1));
            stream.async_shutdown ([self = this->shared_from_this()] (beast::error_code) { self->drop(); });
        }
        else
        {
            beast::error_code ec;
            lowest().socket().shutdown (tcp::socket::shutdown_send, ec);
        }
    }

    // Closes at once without a reply. It starts no new operation, so the session is destroyed when
    // the calling callback lets go of it.
    void drop()
    {
        beast::error_code ec;
        lowest().socket().close (ec);
    }

    HttpServer::Impl& server;
    Stream stream;
    beast::flat_buffer buffer;
    std::optional<http::request_parser<http::string_body>> parser;
    http::response<http::string_body> reply;
    http::response<http::empty_body> continueReply;
    bool draining = false;
    size_t drained = 0;
    std::array<char, 16384> scratch;
};
} // namespace

void HttpServer::Impl::accept()
{
    // Deals sockets out in turn: with three loops they go to 0, 1, 2, then 0 again. The socket
    // belongs to the chosen loop, while the callback runs on the acceptor's.
    auto& loop = *loops[nextLoop++ % loops.size()];
    acceptor->async_accept (loop,
                            [this] (beast::error_code ec, tcp::socket socket)
                            {
        if (ec == net::error::operation_aborted || ! acceptor->is_open())
            return;
        if (! ec)
        {
            // Over the limit the socket is closed without a reply. Sessions are created only in
            // this callback, so the count cannot rise between the check and the creation.
            if (connections >= limits.maxConnections)
            {
                beast::error_code ignored;
                socket.close (ignored);
            }
            else
            {
                socket.set_option (tcp::no_delay (true), ec);
                if (tls)
                    std::make_shared<Session<TlsStream>> (*this, std::move (socket), *tls)->start();
                else
                    std::make_shared<Session<TcpStream>> (*this, std::move (socket))->start();
            }
        }
        // Asks for the next connection even after a failed accept, so one error does not end the
        // serving.
        accept();
    });
}

HttpServer::HttpServer (Limits limits, Handler handler, Refusal refusal)
    : impl (std::make_unique<Impl>())
{
    impl->limits = limits;
    impl->handler = std::move (handler);
    impl->refusal = std::move (refusal);
}

HttpServer::~HttpServer() = default;

// Must be called before run() and stop(), which rely on the acceptor and first loop made here. A
// null certificate means plain HTTP; otherwise the key must match it. Port 0 lets the system
// choose, and the port actually bound is returned. Failures throw.
int HttpServer::listen (int port, X509* certificate, EVP_PKEY* key)
{
    if (certificate != nullptr)
    {
        impl->tls.emplace (net::ssl::context::tls_server);
        impl->tls->set_options (net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 | net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1
                                | net::ssl::context::no_tlsv1_1);
        auto* ctx = impl->tls->native_handle();
        if (SSL_CTX_use_certificate (ctx, certificate) != 1 || SSL_CTX_use_PrivateKey (ctx, key) != 1 || SSL_CTX_check_private_key (ctx) != 1)
            throw std::runtime_error ("the TLS server could not be set up");
    }
    beast::error_code ec;
    impl->loops.push_back (std::make_unique<net::io_context> (1));
    impl->firstLoop = impl->loops.front().get();
    impl->acceptor.emplace (*impl->firstLoop);
    const tcp::endpoint at (net::ip::make_address ("127.0.0.1"), static_cast<unsigned short> (port));
    impl->acceptor->open (at.protocol(), ec);
    if (! ec)
        impl->acceptor->set_option (net::socket_base::reuse_address (true), ec);
    if (! ec)
        impl->acceptor->bind (at, ec);
    if (! ec)
        impl->acceptor->listen (net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error ("cannot listen on 127.0.0.1 port " + std::to_string (port) + ": " + ec.message());
    return impl->acceptor->local_endpoint().port();
}

// Blocks until stop(). The calling thread serves the first loop, so 4 threads means 4 loops and 3
// extra threads; zero or less counts as one.
void HttpServer::run (int threads)
{
    while (impl->loops.size() < static_cast<size_t> (std::max (1, threads)))
        impl->loops.push_back (std::make_unique<net::io_context> (1));
    // Without these guards a loop with no connection yet would run out of work and its run() would
    // return at once.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
    for (auto& loop : impl->loops)
        keepRunning.push_back (net::make_work_guard (*loop));
    impl->accept();
    std::vector<std::thread> pool;
    for (size_t i = 1; i < impl->loops.size(); ++i)
        pool.emplace_back ([loop = impl->loops[i].get()] { loop->run(); });
    impl->loops.front()->run();
    for (auto& t : pool)
        t.join();
}

// Can be called from another thread and returns before the loops have stopped. Requests still in
// progress are abandoned, not finished.
void HttpServer::stop()
{
    // Everything else happens on the accepting loop, which runs only once
    // run() has made every loop.
    net::post (*impl->firstLoop,
               [this]
               {
        beast::error_code ec;
        if (impl->acceptor)
            impl->acceptor->close (ec);
        for (auto& loop : impl->loops)
            loop->stop();
    });
}

} // namespace service
