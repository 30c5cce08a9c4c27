#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <openssl/ssl.h>

namespace service
{

// One request as the handlers see it: the path and query decoded, header
// names in lower case, the whole body (a form body's fields join the query).
struct HttpRequest
{
    std::string method, target, path;
    std::vector<std::pair<std::string, std::string>> params;
    std::map<std::string, std::string> headers;
    std::string body;
    std::vector<std::string> matches; // the route's captured groups, [0] the whole path

    bool hasParam (const std::string& name) const;
    std::string param (const std::string& name) const;
    std::string header (const std::string& lowerName) const;
};

struct HttpResponse
{
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;

    void set (std::string body, std::string contentType);
    void setHeader (const std::string& name, const std::string& value);
};

// The HTTP/1.1 front on 127.0.0.1: plain or TLS, kept-alive connections,
// and the bounds that keep a careless or hostile client from holding the
// service: the size and count of header lines, the body however it is sent
// (compressed bodies and transfer codings other than chunked are refused),
// one deadline for the TLS handshake and each whole request, and the number
// of open connections. Connections are served asynchronously by a few
// threads, so a slow one holds no thread while it waits.
class HttpServer
{
public:
    struct Limits
    {
        size_t maxHeaderBytes = 16 * 1024;
        size_t maxHeaderCount = 100;
        size_t maxBodyBytes = 2 * 1024 * 1024;
        std::chrono::milliseconds requestTimeout { 10000 };
        size_t maxConnections = 1000;
    };
    using Handler = std::function<void (HttpRequest&, HttpResponse&)>;
    // Called for a request refused before it reached the handler (status 400,
    // 413, 415, 431 or 501); fills the reply. The request has what was read.
    using Refusal = std::function<void (const HttpRequest&, int status, HttpResponse&)>;

    HttpServer (Limits limits, Handler handler, Refusal refusal);
    ~HttpServer();

    // Listens on 127.0.0.1 (port 0: a free one); TLS when a certificate is given.
    // Returns the port or throws std::runtime_error.
    int listen (int port, X509* certificate = nullptr, EVP_PKEY* key = nullptr);
    // Serves on this many threads until stop() is called.
    void run (int threads);
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

} // namespace service
