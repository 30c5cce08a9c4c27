// The reply record's status table, the status a finished job delivers and
// the masking of API keys in log texts.

#include "CloudTestSupport.h"
#include "cloud/api/ApiKeyMask.h"
#include "cloud/api/UrlThreadJob.h"

#include <gtest/gtest.h>

using QFN::APIClient::ApiResponse;
using QFN::APIClient::ResponseStatus;

// Each row builds one record and compares its status. With HTTP 200, the text "success" wins over
// code 2, while the text "error" leaves the decision to the code. Code 3 with HTTP 401 gives
// notFound, so a known code wins over the HTTP code.
TEST (ApiResponse, TheStatusFollowsTheStatusTextThenTheCodeThenTheHttpCode)
{
    struct Case
    {
        const char* reply; // JSON text; empty for no reply value
        // Matters where there is no reply value: with HTTP 200 it turns noReplyValue into success.
        // It does not excuse an HTTP 500.
        bool allowEmpty;
        int http;
        ResponseStatus expected;
    };
    // Several codes share a status: 1, 7, 8 and 12 are refused, 2 and 3 are notFound. Codes 19, -1
    // and 4 show that a number without a status of its own becomes otherServerCode, even when HTTP
    // says 200.
    const Case cases[] = {
        { "{\"status\":\"success\",\"code\":2}", false, 200, ResponseStatus::success },
        { "{\"status\":\"error\",\"code\":2}", false, 404, ResponseStatus::notFound },
        { "{\"code\":0}", false, 200, ResponseStatus::success },
        { "{\"code\":1}", false, 400, ResponseStatus::refused },
        { "{\"code\":7}", false, 401, ResponseStatus::refused },
        { "{\"code\":8}", false, 403, ResponseStatus::refused },
        { "{\"code\":12}", false, 409, ResponseStatus::refused },
        { "{\"code\":3}", false, 401, ResponseStatus::notFound },
        { "{\"code\":13}", false, 413, ResponseStatus::tooLarge },
        { "{\"code\":18}", false, 500, ResponseStatus::httpError },
        { "{\"code\":19}", false, 500, ResponseStatus::otherServerCode },
        { "{\"code\":-1}", false, 500, ResponseStatus::otherServerCode },
        { "{\"code\":4}", false, 200, ResponseStatus::otherServerCode },
        { "{}", false, 200, ResponseStatus::success },
        { "[]", false, 200, ResponseStatus::success },
        { "", true, 200, ResponseStatus::success },
        { "", false, 200, ResponseStatus::noReplyValue },
        // Outside 200..299 a body that reads as success is an HTTP error.
        { "{}", false, 404, ResponseStatus::httpError },
        { "{\"message\":\"x\"}", true, 500, ResponseStatus::httpError },
        { "{\"status\":\"success\"}", false, 503, ResponseStatus::httpError },
        { "{\"code\":0}", false, 302, ResponseStatus::httpError },
    };
    for (const auto& c : cases)
    {
        // A void var stands for no reply value, which differs from an empty object: with HTTP 200
        // and allowEmpty false the first gives noReplyValue, the second success.
        const auto reply = juce::String (c.reply).isEmpty() ? juce::var() : juce::JSON::parse (c.reply);
        const ApiResponse record (reply, c.allowEmpty, c.http, "https://127.0.0.1/x");
        EXPECT_EQ (record.status, c.expected) << c.reply << " http " << c.http;
    }
}

// The key sits in both the reply body and the address, so the last check fails if either of the
// two log lines lets it through.
TEST (ApiResponse, TheErrorLinesNameTheReplyAndMaskTheKey)
{
    const ApiResponse record (juce::JSON::parse ("{\"type\":\"T\",\"message\":\"M\",\"code\":2,\"apiKey\":\"secret-value-123\"}"), false, 404,
                              "https://127.0.0.1/v1/collection/share?collectionId=c&apiKey=secret-value-123&clientId=k");
    EXPECT_EQ (record.status, ResponseStatus::notFound);
    // Read after the record is built, since building it is what writes the lines.
    const auto log = orvanta::cloudtest::logText();
    // The match is exact, down to the two spaces before httpCode. The clientId that follows shows
    // that the mask ends at the next "&".
    EXPECT_TRUE (log.contains ("QFN API Error: T; M;  httpCode: 404 url: https://127.0.0.1/v1/collection/share?collectionId=c&apiKey=********&clientId=k"));
    EXPECT_TRUE (log.contains ("QFN API Response: { "));
    EXPECT_FALSE (log.contains ("secret-value-123"));
}

// A record made from an empty body can say success although the job never got a reply, so the
// job's code has to decide there. Only JobCode::decoded lets an empty reply through as success.
TEST (DeliveredStatus, OnlyAReplyReadWholeCountsAsAnEmptySuccess)
{
    struct Case
    {
        ResponseStatus record;
        JobCode code;
        // In the rows where this is false the record's own status comes out unchanged, such as
        // notFound under JobCode::httpError.
        bool empty;
        // Splits JobCode::stopped in two: stoppedByPool when set, plain stopped otherwise.
        bool exitSignalled;
        ResponseStatus expected;
    };
    const Case cases[] = {
        { ResponseStatus::success, JobCode::decoded, false, false, ResponseStatus::success },
        { ResponseStatus::success, JobCode::decoded, true, false, ResponseStatus::success }, // empty 2xx, empty allowed
        { ResponseStatus::noReplyValue, JobCode::decoded, true, false, ResponseStatus::success }, // empty 2xx, not allowed
        { ResponseStatus::success, JobCode::noConnection, true, false, ResponseStatus::noConnection },
        { ResponseStatus::noReplyValue, JobCode::noConnection, true, false, ResponseStatus::noConnection },
        { ResponseStatus::success, JobCode::httpError, true, false, ResponseStatus::httpError },
        { ResponseStatus::success, JobCode::malformed, true, false, ResponseStatus::malformedReply },
        { ResponseStatus::success, JobCode::stopped, true, false, ResponseStatus::stopped },
        { ResponseStatus::success, JobCode::stopped, true, true, ResponseStatus::stoppedByPool },
        { ResponseStatus::noReplyValue, JobCode::stopped, true, true, ResponseStatus::stoppedByPool },
        { ResponseStatus::notFound, JobCode::httpError, false, false, ResponseStatus::notFound },
        { ResponseStatus::success, JobCode::emptyImage, true, false, ResponseStatus::noImage },
    };
    for (const auto& c : cases)
        EXPECT_EQ (deliveredStatus (c.record, c.code, c.empty, c.exitSignalled), c.expected)
            << "record " << QFN::APIClient::toInt (c.record) << " code " << (int) c.code;
}

// The mask has eight asterisks whatever the length of the value, so "abc" and "abc123" look alike.
// The name is found in any letter case and keeps its spelling.
TEST (ApiKeyMask, EveryKeyValueIsHiddenInQueriesAndJson)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // A query value ends at "&" or at the end of the text, a JSON value at its closing quote. An
    // escaped quote does not count as one: stopping there would leave the "bc" of a\"bc readable.
    // An unterminated value is masked to the end, while an empty value and the bare word stay as
    // they are.
    const Case cases[] = {
        { "https://h/p?collectionId=c&apiKey=abc123&clientId=k", "https://h/p?collectionId=c&apiKey=********&clientId=k" },
        { "https://h/p?ApiKey=abc", "https://h/p?ApiKey=********" },
        { "{\"ApiKey\":\"abc\",\"ClientId\":\"k\"}", "{\"ApiKey\":\"********\",\"ClientId\":\"k\"}" },
        { "{\n  \"apiKey\": \"a\\\"bc\",\n  \"x\": 1\n}", "{\n  \"apiKey\": \"********\",\n  \"x\": 1\n}" },
        { "{\"APIKEY\" : \"abc\"}", "{\"APIKEY\" : \"********\"}" },
        { "{\"ApiKey\":\"\"}", "{\"ApiKey\":\"\"}" },
        { "no key here", "no key here" },
        { "apiKey", "apiKey" },
        { "{\"ApiKey\":\"unterminated", "{\"ApiKey\":\"********" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (maskApiKey (c.in), juce::String (c.out)) << c.in;
}
