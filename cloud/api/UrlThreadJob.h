#pragma once

#include "cloud/api/ApiKeyMask.h"
#include "cloud/api/HttpsTransfer.h"
#include "cloud/api/ResponseStatus.h"
#include "core/TimerDeleteThreadJobBase.h"
#include "core/VeskLogger.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

// How a request job ended, before the reply record is applied. The values
// are shared with ResponseStatus.
enum class JobCode : int
{
    decoded = 0,
    noConnection = 2,
    httpError = 3,
    stopped = 4,
    malformed = 8,
    emptyImage = 9
};

constexpr QFN::APIClient::ResponseStatus toResponseStatus (JobCode code) noexcept
{
    return static_cast<QFN::APIClient::ResponseStatus> (static_cast<int> (code));
}

// The status a finished request is delivered with: the reply record's,
// except that a request that yields no reply value keeps its job's outcome
// (the pool's stop as stoppedByPool), so that only a request that was read
// whole counts as an empty success.
QFN::APIClient::ResponseStatus deliveredStatus (QFN::APIClient::ResponseStatus recordStatus, JobCode code, bool replyIsEmpty, bool exitSignalled) noexcept;

// A pooled job that fetches one URL and hands the result (T: juce::var or
// juce::Image) and its status to a callback on the message thread.
template <typename T>
class UrlThreadJob : public TimerDeleteThreadJobBase, public juce::Thread::Listener
{
public:
    using Callback = std::function<void (T, QFN::APIClient::ResponseStatus)>;

    UrlThreadJob (const juce::URL& urlToFetch, Callback callbackToUse, bool allowEmpty)
        : url (urlToFetch)
        , callback (std::move (callbackToUse))
        , allowEmptyReply (allowEmpty)
    {
        addListener (this);
    }

    ~UrlThreadJob() override { removeListener (this); }

    // A job taken off the pool by its owner: it still runs to its end, but
    // its callback is not called.
    void suppressReply() noexcept { replySuppressed = true; }
    bool isReplySuppressed() const noexcept { return replySuppressed.load(); }

    QFN::APIClient::ResponseStatus getStatus() const noexcept { return status.load(); }
    const juce::URL& getUrl() const noexcept { return url; }

    // A job stopped while still queued never runs; the pool then deletes it.
    bool tracksRunStart() const override { return true; }

    // The posted completion checks that the job still exists.
    bool completionChecksLiveness() const override { return true; }

    void exitSignalSent() override { exitSignalled = true; }

protected:
    // Runs the request (a job told to exit abandons it). When it reached
    // no server, or the job is to stop, the job is completed here and null
    // is returned.
    const HttpsTransfer::Result* transferOrComplete (bool post, const juce::String& headers, const char* logPrefix)
    {
        reply = HttpsTransfer::perform (url, post, headers, [this] { return shouldExit(); });
        connected = reply.connected;

        if (! connected && ! shouldExit())
        {
            VeskLogger::getInstance().logError (logPrefix, "Failed to connect to QFN API");
            complete ({}, JobCode::noConnection);
            return nullptr;
        }
        if (shouldExit())
        {
            complete ({}, JobCode::stopped);
            return nullptr;
        }
        return &reply;
    }

    // The request as logged: the URL with its query, the key masked.
    juce::String requestText() const { return url.toString (true); }

    void complete (T result, JobCode code)
    {
        // Only a request that reached the service has a status code.
        const int httpCode = connected ? reply.httpCode : 0;

        juce::var value;
        if constexpr (std::is_same_v<T, juce::var>)
            value = result;

        const QFN::APIClient::ApiResponse record (value, allowEmptyReply, httpCode, requestText());
        const auto delivered = deliveredStatus (record.status, code, value.isVoid() || value.isUndefined(), exitSignalled.load());
        status = delivered;

        auto cb = callback;
        std::weak_ptr<int> alive = liveness;
        juce::MessageManager::callAsync (
            [this, alive, cb, result, delivered]() mutable
            {
            // The pool that owned the job may have been destroyed, and the
            // job with it, before this ran.
            if (alive.expired())
                return;
            if (! replySuppressed.load() && cb)
                cb (std::move (result), delivered);
            finished = true;
        });
    }

    juce::URL url;
    Callback callback;
    bool allowEmptyReply = false;
    HttpsTransfer::Result reply;
    bool connected = false;
    std::atomic<QFN::APIClient::ResponseStatus> status { QFN::APIClient::ResponseStatus::success };
    std::atomic<bool> exitSignalled { false };
    std::atomic<bool> replySuppressed { false };
    std::shared_ptr<int> liveness = std::make_shared<int> (0);
};
