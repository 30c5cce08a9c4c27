#pragma once

#include "HttpReply.h"

#include <map>
#include <string>

namespace service::test
{

// Requests through libcurl with certificate and host-name verification on,
// against the system's trust store (no CA file of our own is handed in).
class HttpsClient
{
public:
    static HttpReply get (const std::string& url, const std::map<std::string, std::string>& headers = {});
    static HttpReply post (const std::string& url, const std::string& body, const std::string& contentType = "application/json");
    static HttpReply postJson (const std::string& url, const service::Json& body);
    static HttpReply request (const std::string& method, const std::string& url, const std::string& body, const std::map<std::string, std::string>& headers,
                              const std::string& resolveEntry = {});
    // GET with a host name pinned to an address (curl's resolve list).
    static HttpReply getResolved (const std::string& url, const std::string& resolveEntry);
    static std::string urlEncode (const std::string& text);
};

} // namespace service::test
