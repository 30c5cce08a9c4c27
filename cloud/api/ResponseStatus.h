#pragma once

#include <juce_core/juce_core.h>

#include <map>

namespace QFN::APIClient
{
// The outcome of one request to the service, as every reply callback
// receives it. The numbers are those the rest of the program and the logs
// use; they are only turned into numbers where they leave this client.
enum class ResponseStatus : int
{
    success = 0,
    noReplyValue = 1, // an empty reply where none is allowed; replaced before delivery
    noConnection = 2,
    httpError = 3, // HTTP status outside 200..299, or server code 18
    stopped = 4,
    stoppedByPool = 5,
    refused = 6, // server codes 1, 7, 8, 12
    notSent = 7, // no request was sent (empty body, missing id, refused address)
    malformedReply = 8,
    noImage = 9,
    notFound = 10, // server codes 2, 3
    tooLarge = 11, // server code 13
    otherServerCode = 12
};

constexpr int toInt (ResponseStatus s) noexcept { return static_cast<int> (s); }

// The status of a server "code" of a reply body.
ResponseStatus statusForServerCode (int code) noexcept;

// The reply record of one finished request: reads the reply's fields,
// computes the status and writes the log lines of the reply (the API key
// masked in every one of them).
class ApiResponse
{
public:
    ApiResponse (const juce::var& reply, bool allowEmptyReply, int httpCode, const juce::String& url);

    ResponseStatus handleResponse (const juce::var& reply);

    std::map<juce::String, ResponseStatus> statusNames { { "success", ResponseStatus::success } };
    int code = 0;
    ResponseStatus status = ResponseStatus::success;
    int httpCode = 0;
    bool allowEmptyReply = false;
    juce::String url;
    juce::String type, message, parameter, statusName;
    juce::var json;
};
} // namespace QFN::APIClient
