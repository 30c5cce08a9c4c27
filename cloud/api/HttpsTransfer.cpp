/*
 * Performs a blocking HTTP request with libcurl and sorts its ending into connected, aborted or
 * closed early. Each call resets the thread's handle and sets all options again, since the reset
 * clears them. While curl_easy_perform runs, onBody collects the reply and onProgress watches for
 * an abort, both working on one Transfer that points at the caller's result.
 */
#include "cloud/api/HttpsTransfer.h"

#include <curl/curl.h>

#include <cstring>
#include <memory>

namespace
{
struct CurlHandle
{
    CurlHandle() { handle = curl_easy_init(); }
    ~CurlHandle()
    {
        if (handle != nullptr)
            curl_easy_cleanup (handle);
    }
    CURL* handle = nullptr;
};

struct Transfer
{
    HttpsTransfer::Result* result;
    const std::function<bool()>* shouldAbort;
    size_t used = 0; // bytes of result->body that hold the reply; the rest is room
};

// libcurl takes a return value other than the byte count it passed as a write error and ends the
// transfer. The block can be larger than the data: with 4096 bytes used and 1000 arriving it grows
// to 8192, and used becomes 5096.
size_t onBody (char* data, size_t size, size_t count, void* user)
{
    auto& t = *static_cast<Transfer*> (user);
    const auto bytes = size * count;
    if (t.shouldAbort != nullptr && *t.shouldAbort && (*t.shouldAbort)())
        return 0; // ends the transfer

    // The body grows by doubling, so a large reply is copied a few times in
    // all rather than once per block.
    auto& body = t.result->body;
    if (t.used + bytes > body.getSize())
        body.setSize (juce::jmax (t.used + bytes, body.getSize() * 2, (size_t) HttpsTransfer::blockSize), false);
    memcpy (static_cast<char*> (body.getData()) + t.used, data, bytes);
    t.used += bytes;
    return bytes;
}

// Lets an abort take effect while no data arrives, when onBody is not called. A nonzero return
// ends the transfer.
int onProgress (void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto& t = *static_cast<Transfer*> (user);
    return (t.shouldAbort != nullptr && *t.shouldAbort && (*t.shouldAbort)()) ? 1 : 0;
}

struct GlobalInit
{
    GlobalInit() { curl_global_init (CURL_GLOBAL_DEFAULT); }
};
} // namespace

HttpsTransfer::Result HttpsTransfer::perform (const juce::URL& url, bool post, const juce::String& headers, const std::function<bool()>& shouldAbort,
                                              int connectTimeoutMs, int totalTimeoutMs)
{
    // Declared before the handle so that the global setup, run once per process, precedes the
    // first curl_easy_init.
    static GlobalInit init;
    thread_local CurlHandle curl;

    Result result;
    if (curl.handle == nullptr)
        return result;

    auto* h = curl.handle;
    curl_easy_reset (h); // keeps the live connections and the TLS sessions

    const auto address = url.toString (true);
    curl_easy_setopt (h, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (h, CURLOPT_SSL_VERIFYHOST, 2L);
    // At least 1, because libcurl reads 0 as its own default timeout.
    curl_easy_setopt (h, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (1, connectTimeoutMs));
    if (totalTimeoutMs > 0)
        curl_easy_setopt (h, CURLOPT_TIMEOUT_MS, (long) totalTimeoutMs);
    // A redirect comes back as its own 3xx status; headers and body are not sent on to another
    // address.
    curl_easy_setopt (h, CURLOPT_FOLLOWLOCATION, 0L);

    const auto& postData = url.getPostDataAsMemoryBlock();
    if (post)
    {
        curl_easy_setopt (h, CURLOPT_POST, 1L);
        curl_easy_setopt (h, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) postData.getSize());
        // libcurl does not copy this data, so the URL's block must outlive the transfer. The
        // pointer is non-null even for an empty body, as a null one would make libcurl ask a read
        // callback for the data.
        curl_easy_setopt (h, CURLOPT_POSTFIELDS, postData.isEmpty() ? "" : static_cast<const char*> (postData.getData()));
    }

    curl_slist* headerList = nullptr;
    juce::StringArray lines;
    lines.addLines (headers);
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            headerList = curl_slist_append (headerList, line.trim().toRawUTF8());
    if (post)
        headerList = curl_slist_append (headerList, "Expect:"); // no 100-continue round trip
    curl_easy_setopt (h, CURLOPT_HTTPHEADER, headerList);

    Transfer transfer { &result, &shouldAbort };
    curl_easy_setopt (h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt (h, CURLOPT_WRITEDATA, &transfer);
    // Without this libcurl does not call the progress function.
    curl_easy_setopt (h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt (h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt (h, CURLOPT_XFERINFODATA, &transfer);

    const auto code = curl_easy_perform (h);
    curl_slist_free_all (headerList);
    // Cuts off the spare room left by the doubling.
    result.body.setSize (transfer.used);

    long httpCode = 0;
    curl_easy_getinfo (h, CURLINFO_RESPONSE_CODE, &httpCode);
    result.httpCode = (int) httpCode;
    result.connected = httpCode != 0;
    // Both codes can result from a callback that asked to stop, but a write error alone does not
    // prove it, so shouldAbort is asked again.
    result.aborted = (code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_WRITE_ERROR) && shouldAbort && shouldAbort();
    // For example, a 200 whose body breaks off halfway is connected with an error code, and so
    // closed early.
    result.closedEarly = result.connected && code != CURLE_OK && ! result.aborted;
    if (! result.connected)
        result.httpCode = 0;
    return result;
}
