#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// One HTTP request of a request job, run to its end on the calling thread
// with libcurl: certificate and host-name verification on, the system's
// trust store. Each thread keeps one handle, so that its connection to the
// service (and the TLS session) is reused by its next request instead of
// being set up anew for every one.
class HttpsTransfer
{
public:
    struct Result
    {
        bool connected = false; // a reply with an HTTP status arrived
        int httpCode = 0; // 0 when not connected
        bool closedEarly = false; // the connection broke off while the body was read
        bool aborted = false; // shouldAbort said so
        juce::MemoryBlock body;
    };

    // headers: lines separated by "\r\n". shouldAbort is asked while the
    // request runs; a true answer ends it. The connection (TLS included)
    // must be set up within connectTimeoutMs; totalTimeoutMs above 0 bounds
    // the whole request.
    static Result perform (const juce::URL& url, bool post, const juce::String& headers, const std::function<bool()>& shouldAbort, int connectTimeoutMs = 30000,
                           int totalTimeoutMs = 0);

    // The smallest room the reply's body is given at first.
    static constexpr size_t blockSize = 4096;
};
