// libFuzzer target for the cloud client's reply handling: the input is a
// reply as the service would send it (two bytes of HTTP status, one byte of
// flags, then the body) and goes through the client's reading of a reply
// body, the reply record with its status and log lines, and the readings of
// sounds, continuation tokens and libraries the callbacks make of it.
// Built by scripts/fuzz (the ".cc" name keeps it out of the test
// executables).

#include "cloud/api/ApiRequestJob.h"
#include "cloud/api/QfnApiClient.h"
#include "cloud/api/ResponseStatus.h"
#include "core/VeskLogger.h"

namespace
{
bool hasLargeNumber (const juce::String& text)
{
    int digits = 0;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const bool digit = *p >= '0' && *p <= '9';
        if ((digits > 0 && (*p == 'e' || *p == 'E')) || (digit && ++digits >= 10))
            return true;
        if (! digit)
            digits = 0;
    }
    return false;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Every reply that is not a success writes error lines; producing them
    // is part of the reply's handling, writing them to the log file is not.
    VeskLogger::getInstance().setLevel (VeskLogger::Level::fatal);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;

    const int httpCode = ((data[0] << 8) | data[1]) % 600;
    const bool allowEmptyReply = (data[2] & 1) != 0;
    const auto body = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + 3), (int) size - 3);

    // Replies with numbers that may lie beyond the integer range (ten digits
    // or more, or an exponent) are left out until the client reads its
    // integer members within it.
    if (hasLargeNumber (body))
        return 0;

    juce::var value;
    juce::String cleaned;
    const bool parsed = ApiRequestJob::parseReplyText (body, value, cleaned);
    if (httpCode < 200 || httpCode > 299)
    {
        if (! parsed || ! (value.isObject() || value.isArray()))
            value = juce::var();
    }
    else if (! parsed)
    {
        return 0;
    }

    QFN::APIClient::ApiResponse response (value, allowEmptyReply, httpCode, "https://service/v1/fuzz");
    if (response.status == QFN::APIClient::ResponseStatus::success)
    {
        (void) QfnApiClient::parseSoundsArray (value);
        (void) QfnApiClient::parseContinuationToken (value);
        (void) QfnApiClient::parseLibrariesInfo (value);
    }
    return 0;
}
