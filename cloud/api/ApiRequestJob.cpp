/*
 * Carries out one service request as a thread pool job and turns the reply text into a juce::var.
 * runJob hands over to runRequest, which completes the URL with the body, makes the transfer and
 * reports the outcome through complete; it returns without a report of its own when
 * transferOrComplete gives null. Stop requests are checked before the transfer and again after
 * parsing. parseReplyText holds the reading rules, and deliveredStatus settles which status stands
 * when a recorded status and a job code disagree.
 */
#include "cloud/api/ApiRequestJob.h"

#include "cloud/api/ApiLogCategories.h"
#include "core/BoundedJson.h"
#include "core/MakeValidUtf8.h"
#include "core/VeskLogger.h"

using QFN::APIClient::ResponseStatus;

// The recorded status stands unless it is noReplyValue, or the reply is empty and the job failed.
// In those two cases a signalled exit outranks the job code, so a malformed reply in a stopping
// job reads as stoppedByPool.
ResponseStatus deliveredStatus (ResponseStatus recordStatus, JobCode code, bool replyIsEmpty, bool exitSignalled) noexcept
{
    const bool jobFailed = code != JobCode::decoded;
    if (recordStatus == ResponseStatus::noReplyValue || (replyIsEmpty && jobFailed))
        return exitSignalled ? ResponseStatus::stoppedByPool : toResponseStatus (code);
    return recordStatus;
}

namespace
{
juce::String makeRequestHeaders()
{
    juce::String version;
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        version = app->getApplicationVersion();
    if (version.isEmpty())
        version = JUCE_APPLICATION_VERSION_STRING;
    return "Content-Type: application/json\r\nUser-Agent: ov/" + version;
}

bool isDecimalDigits (const juce::String& text) { return text.isNotEmpty() && text.containsOnly ("0123456789"); }

// Leaves result untouched when it returns false, so parseReplyText can try again with cleaned
// text.
bool parseJsonContainer (const juce::String& text, juce::var& result)
{
    if (text.isEmpty())
    {
        result = juce::var();
        return true;
    }
    juce::var parsed;
    if (BoundedJson::parse (text, parsed).failed())
        return false;
    if (! parsed.isObject() && ! parsed.isArray())
        return false;
    result = parsed;
    return true;
}
} // namespace

const juce::String& ApiRequestJob::getRequestHeaders()
{
    static const juce::String headers = makeRequestHeaders();
    return headers;
}

ApiRequestJob::ApiRequestJob (juce::URL requestUrl, juce::String requestBody, Callback cb, bool allowEmpty, bool post)
    : UrlThreadJob<juce::var> (std::move (requestUrl), std::move (cb), allowEmpty)
    , body (std::move (requestBody))
    , usePost (post)
{
}

ApiRequestJob::~ApiRequestJob() = default;

bool ApiRequestJob::parseReplyText (juce::String text, juce::var& result, juce::String& cleanedText)
{
    cleanedText = text;
    if (parseJsonContainer (text, result))
        return true;

    // Bare numbers get here because parseJsonContainer turns away anything but objects and arrays.
    // "12345" becomes the integer 12345; "-5" and "1.5" do not match.
    if (isDecimalDigits (text))
    {
        result = text.getLargeIntValue();
        return true;
    }

    cleanedText = makeValidUtf8 (text, true);
    if (parseJsonContainer (cleanedText, result))
        return true;

    result = juce::var();
    return false;
}

juce::ThreadPoolJob::JobStatus ApiRequestJob::runJob()
{
    runStarted = true;
    runRequest();
    return jobHasFinished;
}

void ApiRequestJob::runRequest()
{
    if (shouldExit())
        return complete ({}, JobCode::stopped);

    url = usePost ? url.withPOSTData (body) : juce::URL (url.toString (true) + body);

    ApiLogCategories::logMasked (ApiLogCategories::apiClient, [&] { return requestText(); });

    const auto* result = transferOrComplete (usePost, getRequestHeaders(), "ApiRequestJob:runJob:");
    if (result == nullptr)
        return;

    const auto& bytes = result->body;
    if (result->httpCode < 200 || result->httpCode > 299)
    {
        // An error reply still hands over its JSON: a 404 with an object body delivers that object
        // together with httpError. A bare number or unreadable text is replaced by an empty value.
        juce::var value;
        juce::String cleaned;
        if (! parseReplyText (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize()), value, cleaned)
            || ! (value.isObject() || value.isArray()))
            value = juce::var();
        return complete (value, JobCode::httpError);
    }

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    if (text.isEmpty() && ! allowEmptyReply)
        VeskLogger::getInstance().logWarning ("ApiRequestJob:runJob:", "Received empty response from QFN API.");

    juce::var value;
    juce::String cleaned;
    if (! parseReplyText (text, value, cleaned))
    {
        ApiLogCategories::logMasked (ApiLogCategories::apiClient, [&] { return "Malformed Response: " + cleaned; });
        return complete ({}, JobCode::malformed);
    }

    // A stop requested during the transfer or the parsing discards the parsed value.
    if (shouldExit())
        return complete ({}, JobCode::stopped);

    complete (value, JobCode::decoded);
}
