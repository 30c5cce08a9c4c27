/*
 * Fetches one HTTP(S) reply through a libcurl easy handle attached to a multi handle, with no
 * thread of its own: the transfer advances while connect() or read() calls pump(). During a pump,
 * libcurl calls onHeader and onBody, which fill the header map and the pending buffer; read()
 * drains that buffer and pumps again once it is empty. connect() must come before read(), because
 * it attaches the request to the multi handle. Other threads may call cancel(), which is why that
 * flag is atomic.
 */
#include "playback/URLSoundLoaderStream.h"

#include <curl/curl.h>

#include <cstring>

namespace
{
struct GlobalInit
{
    GlobalInit() { curl_global_init (CURL_GLOBAL_DEFAULT); }
};

CURL* easyOf (void* p) { return static_cast<CURL*> (p); }
CURLM* multiOf (void* p) { return static_cast<CURLM*> (p); }
} // namespace

URLSoundLoaderStream::URLSoundLoaderStream (const juce::URL& url, const juce::String& extraHeaders, int maxRedirects)
    : address (url.toString (true))
{
    // A function-local static is initialised once, even when several threads construct streams
    // together, so libcurl's global set-up precedes the first handle.
    static GlobalInit init;
    easy = curl_easy_init();
    multi = curl_multi_init();
    // With either handle missing the object stays usable but empty: connect() returns false and
    // read() returns 0.
    if (easy == nullptr || multi == nullptr)
        return;

    auto* h = easyOf (easy);
    curl_easy_setopt (h, CURLOPT_URL, address.toRawUTF8());
    curl_easy_setopt (h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (h, CURLOPT_SSL_VERIFYHOST, 2L);
    // With 0 or less, a redirect reply is itself the final one. The clamp below matters because
    // libcurl takes -1 as unlimited.
    curl_easy_setopt (h, CURLOPT_FOLLOWLOCATION, maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt (h, CURLOPT_MAXREDIRS, (long) juce::jmax (0, maxRedirects));
    curl_easy_setopt (h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (h, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    curl_easy_setopt (h, CURLOPT_HEADERFUNCTION, &URLSoundLoaderStream::onHeader);
    curl_easy_setopt (h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt (h, CURLOPT_WRITEFUNCTION, &URLSoundLoaderStream::onBody);
    curl_easy_setopt (h, CURLOPT_WRITEDATA, this);

    curl_slist* list = nullptr;
    juce::StringArray lines;
    lines.addLines (extraHeaders);
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            list = curl_slist_append (list, line.trim().toRawUTF8());
    // libcurl copies each appended string but not the list itself, which has to outlive the
    // transfer; the destructor frees it last.
    headerList = list;
    if (list != nullptr)
        curl_easy_setopt (h, CURLOPT_HTTPHEADER, list);
}

URLSoundLoaderStream::~URLSoundLoaderStream()
{
    if (multi != nullptr && easy != nullptr)
        curl_multi_remove_handle (multiOf (multi), easyOf (easy));
    if (easy != nullptr)
        curl_easy_cleanup (easyOf (easy));
    if (multi != nullptr)
        curl_multi_cleanup (multiOf (multi));
    curl_slist_free_all (static_cast<curl_slist*> (headerList));
}

bool URLSoundLoaderStream::connect()
{
    if (easy == nullptr || multi == nullptr || cancelled)
        return false;
    if (curl_multi_add_handle (multiOf (multi), easyOf (easy)) != CURLM_OK)
        return false;

    // The headers of the final reply are complete once its body begins or
    // the transfer has ended.
    while (! bodyStarted && ! done && ! cancelled)
        pump (100);

    // The code stays 0 when no reply arrived, so a refused connection returns false while a 404
    // returns true.
    long code = 0;
    curl_easy_getinfo (easyOf (easy), CURLINFO_RESPONSE_CODE, &code);
    statusCode = (int) code;

    curl_off_t length = -1;
    if (curl_easy_getinfo (easyOf (easy), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        totalLength = (juce::int64) length;

    return statusCode != 0 && ! cancelled;
}

// One step of the transfer: lets libcurl do what it can without blocking, collects the completion
// message, then waits up to waitMs for network activity.
void URLSoundLoaderStream::pump (int waitMs)
{
    int running = 0;
    curl_multi_perform (multiOf (multi), &running);

    int left = 0;
    while (auto* message = curl_multi_info_read (multiOf (multi), &left))
    {
        if (message->msg == CURLMSG_DONE)
        {
            done = true;
            doneCode = (int) message->data.result;
        }
    }

    // No wait when unread bytes are there, so that read() can hand them over at once.
    if (! done && ! cancelled && ! (bodyStarted && pendingEnd > pendingStart))
        curl_multi_poll (multiOf (multi), nullptr, 0, waitMs, nullptr);
}

size_t URLSoundLoaderStream::onHeader (char* data, size_t size, size_t count, void* user)
{
    auto& self = *static_cast<URLSoundLoaderStream*> (user);
    const auto bytes = size * count;
    self.addHeaderLine (juce::String::fromUTF8 (data, (int) bytes).trim());
    return bytes;
}

void URLSoundLoaderStream::addHeaderLine (const juce::String& line)
{
    const juce::ScopedLock sl (headerLock);

    // Each reply (a redirect, an interim 100, the final one) begins with
    // its status line: only the last reply's headers are kept.
    if (line.startsWithIgnoreCase ("HTTP/"))
    {
        headers.clear();
        return;
    }

    const int colon = line.indexOfChar (':');
    // Drops the blank line that closes the headers, and lines without a name.
    if (colon <= 0)
        return;

    const auto name = line.substring (0, colon).trim();
    const auto value = line.substring (colon + 1).trim();
    // A repeated header is joined: "Vary: a" followed by "vary: b" is kept as "a, b".
    const auto earlier = headers[name];
    headers.set (name, earlier.isNotEmpty() ? earlier + ", " + value : value);
}

size_t URLSoundLoaderStream::onBody (char* data, size_t size, size_t count, void* user)
{
    auto& self = *static_cast<URLSoundLoaderStream*> (user);
    const auto bytes = size * count;
    if (self.cancelled)
        return 0; // ends the transfer

    self.bodyStarted = true;
    if (self.pendingStart == self.pendingEnd)
        self.pendingStart = self.pendingEnd = 0;

    if (self.pendingEnd + bytes > self.pending.getSize())
    {
        // Unread bytes move to the front before the block grows.
        const auto unread = self.pendingEnd - self.pendingStart;
        if (self.pendingStart > 0)
        {
            memmove (self.pending.getData(), static_cast<char*> (self.pending.getData()) + self.pendingStart, unread);
            self.pendingStart = 0;
            self.pendingEnd = unread;
        }
        // Growth at least doubles the block: with 10000 unread bytes in 16384 and 8000 arriving,
        // 18000 are needed and 32768 are allocated.
        if (self.pendingEnd + bytes > self.pending.getSize())
            self.pending.setSize (juce::jmax (self.pendingEnd + bytes, self.pending.getSize() * 2, (size_t) 16384), false);
    }

    memcpy (static_cast<char*> (self.pending.getData()) + self.pendingEnd, data, bytes);
    self.pendingEnd += bytes;
    return bytes;
}

juce::StringPairArray URLSoundLoaderStream::getResponseHeaders() const
{
    const juce::ScopedLock sl (headerLock);
    return headers;
}

// A cancelled transfer is left out because onBody ends it by returning 0, which libcurl reports as
// a write error.
bool URLSoundLoaderStream::isError() const { return done && doneCode != CURLE_OK && ! cancelled; }

void URLSoundLoaderStream::cancel()
{
    // The flag is set before the wake-up, so that a pump roused from its wait finds it.
    cancelled = true;
    if (multi != nullptr)
        curl_multi_wakeup (multiOf (multi));
}

bool URLSoundLoaderStream::isExhausted() { return (done || cancelled || easy == nullptr || multi == nullptr) && pendingStart == pendingEnd; }

// Alternates between copying and pumping: a request for 1000 bytes with 300 pending takes those,
// then pumps for the other 700. Bytes already received are still delivered after an end or a
// cancel, and a short count means that nothing more will come.
int URLSoundLoaderStream::read (void* destBuffer, int maxBytesToRead)
{
    int copied = 0;
    while (copied < maxBytesToRead)
    {
        if (pendingEnd > pendingStart)
        {
            const auto take = juce::jmin ((size_t) (maxBytesToRead - copied), pendingEnd - pendingStart);
            memcpy (static_cast<char*> (destBuffer) + copied, static_cast<const char*> (pending.getData()) + pendingStart, take);
            pendingStart += take;
            copied += (int) take;
            continue;
        }
        if (done || cancelled || easy == nullptr || multi == nullptr)
            break;
        pump (100);
    }
    position += copied;
    return copied;
}
