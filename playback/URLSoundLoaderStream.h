#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// The body of an HTTP(S) reply as an input stream, read with libcurl on the
// calling thread. Unlike JUCE's web stream it keeps every header of the
// final reply as it was sent (names compared ignoring case), the first one
// included, and tells a transfer that broke off from one that ended.
//
// Certificate and host-name verification are on, against the system's
// trust store. Reads block until the bytes asked for have arrived, the
// reply has ended or broken, or cancel() was called.
class URLSoundLoaderStream : public juce::InputStream
{
public:
    URLSoundLoaderStream (const juce::URL& url, const juce::String& extraHeaders, int maxRedirects);
    ~URLSoundLoaderStream() override;

    // Sends the request and waits for the final reply's status and headers.
    // False when no reply came (no connection, a TLS failure, cancelled).
    bool connect();

    int getStatusCode() const { return statusCode; }
    juce::StringPairArray getResponseHeaders() const;

    // The transfer ended with an error after the reply had begun: the
    // connection closed before the announced length, a stall, a TLS error.
    bool isError() const;

    // Makes a read in progress (or the next one) return; any thread.
    void cancel();

    juce::int64 getTotalLength() override { return totalLength; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }

    // A transfer that delivers no byte for this long is given up.
    static constexpr long stallSeconds = 30;

private:
    static size_t onHeader (char* data, size_t size, size_t count, void* user);
    static size_t onBody (char* data, size_t size, size_t count, void* user);
    void pump (int waitMs);
    void addHeaderLine (const juce::String& line);

    void* easy = nullptr;
    void* multi = nullptr;
    void* headerList = nullptr;
    juce::String address;
    juce::StringPairArray headers { true };
    juce::MemoryBlock pending; // bytes received and not yet read
    size_t pendingStart = 0;
    size_t pendingEnd = 0;
    bool bodyStarted = false;
    bool done = false;
    int doneCode = 0;
    int statusCode = 0;
    juce::int64 totalLength = -1;
    juce::int64 position = 0;
    std::atomic<bool> cancelled { false };
    mutable juce::CriticalSection headerLock;

    JUCE_DECLARE_NON_COPYABLE (URLSoundLoaderStream)
};
