#pragma once

#include "cloud/api/UrlThreadJob.h"

// A request to the service whose reply is JSON (or a bare decimal number,
// delivered as a 64-bit integer). With usePost the body is posted; else it
// is appended to the URL's text (an empty string or a query suffix).
class ApiRequestJob : public UrlThreadJob<juce::var>
{
public:
    ApiRequestJob (juce::URL url, juce::String body, Callback callback, bool allowEmptyReply, bool usePost);
    ~ApiRequestJob() override;

    JobStatus runJob() override;

    // "Content-Type: application/json\r\nUser-Agent: ov/<version>", built once.
    static const juce::String& getRequestHeaders();

    // Reads a reply text as the service's JSON: an object or an array, or a
    // bare decimal number as a 64-bit integer; empty text gives an empty
    // value. Invalid UTF-8 and null escapes are cleaned before a second try.
    // Returns false for text that is not JSON even then.
    static bool parseReplyText (juce::String text, juce::var& result, juce::String& cleanedText);

    // Blocks of at most this many bytes are read from the reply.
    static constexpr int readBlockSize = 4096;

    const juce::String& getBody() const noexcept { return body; }
    bool isPost() const noexcept { return usePost; }

private:
    void runRequest();

    juce::String body;
    bool usePost = true;
};
