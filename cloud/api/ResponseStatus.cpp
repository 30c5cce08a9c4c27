/*
 * Reduces a reply to one ResponseStatus. A known status name in the body decides first, then the
 * numeric code, and a failed HTTP status overrides a success found in a reply that has a value.
 * The constructor runs all of this, so a record is complete once built.
 */
#include "cloud/api/ResponseStatus.h"

#include "cloud/api/ApiKeyMask.h"
#include "cloud/api/ApiLogCategories.h"
#include "cloud/api/ReplyInteger.h"
#include "core/VeskLogger.h"

namespace QFN::APIClient
{
ResponseStatus statusForServerCode (int serverCode) noexcept
{
    switch (serverCode)
    {
        case 0:
            return ResponseStatus::success;
        case 1:
        case 7:
        case 8:
        case 12:
            return ResponseStatus::refused;
        case 2:
        case 3:
            return ResponseStatus::notFound;
        case 13:
            return ResponseStatus::tooLarge;
        case 18:
            return ResponseStatus::httpError;
        default:
            return ResponseStatus::otherServerCode;
    }
}

ApiResponse::ApiResponse (const juce::var& reply, bool allowEmpty, int http, const juce::String& requestText)
    : httpCode (http)
    , allowEmptyReply (allowEmpty)
    , url (requestText)
{
    // Must come after the initialisers, since handleResponse reads httpCode, allowEmptyReply and
    // url.
    status = handleResponse (reply);
}

ResponseStatus ApiResponse::handleResponse (const juce::var& reply)
{
    const bool empty = reply.isVoid() || reply.isUndefined();

    if (! empty)
    {
        json = reply;
        // A reply that is no object, such as a bare number, keeps code 0 and an empty status name
        // and so counts as success.
        if (reply.getDynamicObject() != nullptr)
        {
            // A code beyond the int range is no code the client knows.
            code = replyInteger (reply.getProperty ("code", 0), -1);
            type = reply.getProperty ("type", {}).toString();
            message = reply.getProperty ("message", {}).toString();
            parameter = reply.getProperty ("parameter", {}).toString();
            statusName = reply.getProperty ("status", {}).toString();
        }
    }

    // {"status": "success", "code": 13} gives success because the name wins; with an unknown name
    // the same code gives tooLarge.
    ResponseStatus result;
    if (empty)
        result = allowEmptyReply ? ResponseStatus::success : ResponseStatus::noReplyValue;
    else if (auto found = statusNames.find (statusName); statusName.isNotEmpty() && found != statusNames.end())
        result = found->second;
    else
        result = statusForServerCode (code);

    // A reply outside 200..299 is never a success, whatever its body says.
    const bool httpFailed = httpCode != 0 && (httpCode < 200 || httpCode > 299);
    // HTTP 500 with code 0 in the body becomes httpError, while code 2 stays notFound. An httpCode
    // of 0 means no server was reached and is not judged.
    if (! empty && httpFailed && result == ResponseStatus::success)
        result = ResponseStatus::httpError;

    auto& log = VeskLogger::getInstance();
    if (result == ResponseStatus::success)
    {
        ApiLogCategories::logMasked (ApiLogCategories::apiClient, [&] { return "handleResponse: " + url + ": " + juce::JSON::toString (json, true); });
    }
    else
    {
        log.logError (maskApiKey ("QFN API Error: " + type + "; " + message + "; " + parameter + " httpCode: " + juce::String (httpCode) + " url: " + url), {});
        log.logError (maskApiKey ("QFN API Response: { " + juce::JSON::toString (json, false) + " }"), {});
    }

    return result;
}
} // namespace QFN::APIClient
