/*
 * Sends requests through libcurl and gathers status, body and headers in an HttpReply. The public
 * helpers all end in `request`, which sets up the thread's curl handle; while the transfer runs,
 * curl hands the incoming data to the two callbacks, which write into the reply through the
 * pointers set beforehand. A failed transfer does not throw: it fills `error`, and the status
 * stays 0 if no response arrived. Redirects are not followed, so a caller sees the redirect reply
 * itself.
 */
#include "HttpsClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace service::test
{

namespace
{
// Curl may deliver a body in several pieces, hence the append. The data has no terminating zero,
// and returning fewer bytes than were given would abort the transfer.
size_t onBody (char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*> (user)->append (data, size * count);
    return size * count;
}

// Gets one header line per call, so "Content-Type: image/png\r\n" is stored as "content-type" with
// the value "image/png". The status line and the blank last line have no colon and are skipped; of
// a repeated header the last value stays.
size_t onHeader (char* data, size_t size, size_t count, void* user)
{
    std::string line (data, size * count);
    const auto colon = line.find (':');
    if (colon != std::string::npos)
    {
        auto name = line.substr (0, colon);
        // Takes unsigned char because std::tolower is undefined for negative values other than
        // EOF.
        std::transform (name.begin(), name.end(), name.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
        auto value = line.substr (colon + 1);
        while (! value.empty() && (value.front() == ' '))
            value.erase (0, 1);
        while (! value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.pop_back();
        (*static_cast<std::map<std::string, std::string>*> (user))[name] = value;
    }
    return size * count;
}
} // namespace

HttpReply HttpsClient::request (const std::string& method, const std::string& url, const std::string& body, const std::map<std::string, std::string>& headers,
                                const std::string& resolveEntry)
{
    // The global set-up has to come before the first handle is made, and call_once keeps threads
    // from running it twice.
    static std::once_flag init;
    std::call_once (init, [] { curl_global_init (CURL_GLOBAL_DEFAULT); });

    // One handle per thread, reset between requests: it keeps the loaded
    // trust store, so each request does not pay for reading the system's
    // certificate bundle again.
    struct Handle
    {
        CURL* curl = curl_easy_init();
        ~Handle() { curl_easy_cleanup (curl); }
    };
    thread_local Handle handle;

    HttpReply reply;
    CURL* curl = handle.curl;
    // Clears the options of the previous request, which would otherwise leave its method, its body
    // and pointers to freed lists in place.
    curl_easy_reset (curl);
    curl_easy_setopt (curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt (curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt (curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for its timeouts, which does not go together with several
    // threads.
    curl_easy_setopt (curl, CURLOPT_NOSIGNAL, 1L);
    // Each request on a connection of its own (so a stopping service never
    // waits for an idle kept-alive connection); the handle still keeps the
    // loaded trust store between requests.
    curl_easy_setopt (curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt (curl, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt (curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt (curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt (curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt (curl, CURLOPT_HEADERDATA, &reply.headers);
    if (method == "POST")
    {
        curl_easy_setopt (curl, CURLOPT_POST, 1L);
        // Curl does not copy the body, which therefore has to live until the transfer ends.
        // Passing the size explicitly lets it contain zero bytes or be empty.
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (body.size()));
    }
    else if (method != "GET")
    {
        // Replaces only the method word. POSTFIELDS below would by itself make the request a POST,
        // but this word is still the one that is sent.
        curl_easy_setopt (curl, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (! body.empty())
        {
            curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt (curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (body.size()));
        }
    }
    struct curl_slist* list = nullptr;
    for (const auto& [k, v] : headers)
        list = curl_slist_append (list, (k + ": " + v).c_str());
    // A name with nothing after the colon removes the header. Otherwise curl may announce a larger
    // body with "Expect: 100-continue" and wait for an answer before sending it.
    list = curl_slist_append (list, "Expect:");
    curl_easy_setopt (curl, CURLOPT_HTTPHEADER, list);

    struct curl_slist* resolve = nullptr;
    if (! resolveEntry.empty())
    {
        // An entry has the form host:port:address. The URL keeps its host name, so the certificate
        // is still checked against that name and not against the address.
        resolve = curl_slist_append (resolve, resolveEntry.c_str());
        curl_easy_setopt (curl, CURLOPT_RESOLVE, resolve);
    }

    const CURLcode rc = curl_easy_perform (curl);
    // Curl uses the caller's lists without copying them, so both may be freed only after the
    // transfer.
    curl_slist_free_all (resolve);
    if (rc != CURLE_OK)
        reply.error = curl_easy_strerror (rc);
    curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_slist_free_all (list);
    return reply;
}

HttpReply HttpsClient::get (const std::string& url, const std::map<std::string, std::string>& headers) { return request ("GET", url, "", headers); }

HttpReply HttpsClient::getResolved (const std::string& url, const std::string& resolveEntry) { return request ("GET", url, "", {}, resolveEntry); }

HttpReply HttpsClient::post (const std::string& url, const std::string& body, const std::string& contentType)
{
    return request ("POST", url, body, { { "Content-Type", contentType } });
}

HttpReply HttpsClient::postJson (const std::string& url, const service::Json& body) { return post (url, body.dump()); }

// Keeps letters, digits and the four marks - _ . ~ and writes each other byte as a percent sign
// and two hex digits. It works on bytes, not characters: a space becomes %20, and a UTF-8 "é" (C3
// A9) becomes %C3%A9.
std::string HttpsClient::urlEncode (const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text)
    {
        const auto c = static_cast<unsigned char> (ch);
        if (std::isalnum (c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char> (c);
        else
        {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace service::test
