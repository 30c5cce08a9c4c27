// Request jobs against the stand-in and the reply shaper: every reply shape
// ends in the status its outcome calls for, on the message thread, and the
// pool's sweep deletes the finished jobs.

#include "CloudTestSupport.h"
#include "cloud/api/ApiRequestJob.h"
#include "cloud/api/RequestBody.h"
#include "core/TimerDeleteThreadPool.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace orvanta::cloudtest;
using orvanta::test::pumpUntil;
using QFN::APIClient::ResponseStatus;

namespace
{
// What a job's callback delivered. The starting values matter: when called is still false, the
// other fields are only defaults and say nothing about the reply.
struct Outcome
{
    juce::var value;
    ResponseStatus status = ResponseStatus::noReplyValue;
    bool called = false;
    bool onMessageThread = false;
};

// Credentials are read at the time of the call, so a test that needs the service to accept the
// request signs in first. The var holds the reference to the object and frees it on return.
juce::String credentialsBody()
{
    auto* o = new juce::DynamicObject();
    juce::var v (o);
    RequestBody::addCredentials (*o, RequestBody::currentCredentials());
    return juce::JSON::toString (v, true);
}

// Starts a request and returns before it is answered. The callback shares ownership of the
// outcome, so a reply that comes after the test stopped waiting still writes to live memory.
std::shared_ptr<Outcome> startJob (TimerDeleteThreadPool& pool, const juce::String& url, bool allowEmpty, ApiRequestJob** jobOut = nullptr)
{
    auto out = std::make_shared<Outcome>();
    auto* job = new ApiRequestJob (
        juce::URL (url), credentialsBody(),
        [out] (juce::var v, ResponseStatus s)
        {
        out->value = v;
        out->status = s;
        out->onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        // Set last, because the waiting tests poll this flag and then read the other fields.
        out->called = true;
        },
        allowEmpty, true);
    // From here the pool owns the job and its sweep deletes it. A pointer given out through jobOut
    // is borrowed, and may be used only while the job cannot have finished.
    pool.addTimerDeleteJob (job);
    if (jobOut != nullptr)
        *jobOut = job;
    return out;
}

// Waits by pumping messages, since the callback arrives on the message thread and a plain sleep
// here would hold it up. After a timeout the result has called false, which the callers assert on
// first.
Outcome runJob (TimerDeleteThreadPool& pool, const juce::String& url, bool allowEmpty)
{
    auto out = startJob (pool, url, allowEmpty);
    // Bounded generously: a 30 MB reply is read and parsed slowly in the
    // sanitizer build.
    pumpUntil ([&] { return out->called; }, 120000);
    return *out;
}

// One way of answering and the status it must end in. An answer comes either from a failure
// injected into the service, from the shaper, or, with neither set, from the service's normal
// reply.
struct Shape
{
    const char* name;
    // How the service is told to answer, or the shaper path.
    int failStatus; // 0: no injected failure
    // Zero or more is sent as the code in the service's own error reply.
    int failCode; // -1: the raw body below
    const char* failBody;
    const char* shaperPath; // when set, the request goes to the shaper
    // The expected status when empty replies are not allowed, then when they are. The rows below
    // give the same value for both, so the flag must not change the outcome of these shapes.
    ResponseStatus withoutEmpty;
    ResponseStatus withEmpty;
};

// The code in the body can decide where the HTTP status does not: 401 with code 3 is notFound, but
// 401 with code 7 is refused. The test looks for "bare digits", "30 MB reply" and "empty 2xx" by
// name, so renaming one of these rows turns off its extra checks.
const Shape shapes[] = {
    { "success", 0, 0, nullptr, nullptr, ResponseStatus::success, ResponseStatus::success },
    { "code 1", 400, 1, nullptr, nullptr, ResponseStatus::refused, ResponseStatus::refused },
    { "code 2", 404, 2, nullptr, nullptr, ResponseStatus::notFound, ResponseStatus::notFound },
    { "code 3", 401, 3, nullptr, nullptr, ResponseStatus::notFound, ResponseStatus::notFound },
    { "code 7", 401, 7, nullptr, nullptr, ResponseStatus::refused, ResponseStatus::refused },
    { "code 8", 403, 8, nullptr, nullptr, ResponseStatus::refused, ResponseStatus::refused },
    { "code 12", 409, 12, nullptr, nullptr, ResponseStatus::refused, ResponseStatus::refused },
    { "code 13", 413, 13, nullptr, nullptr, ResponseStatus::tooLarge, ResponseStatus::tooLarge },
    { "code 18", 500, 18, nullptr, nullptr, ResponseStatus::httpError, ResponseStatus::httpError },
    { "500 without a body", 500, -1, "", nullptr, ResponseStatus::httpError, ResponseStatus::httpError },
    { "500 with a text body", 502, -1, "bad gateway", nullptr, ResponseStatus::httpError, ResponseStatus::httpError },
    { "500 with JSON without status or code", 0, 0, nullptr, "/shape/json500", ResponseStatus::httpError, ResponseStatus::httpError },
    { "500 with code 0", 0, 0, nullptr, "/shape/zero500", ResponseStatus::httpError, ResponseStatus::httpError },
    { "500 with an empty body", 0, 0, nullptr, "/shape/empty500", ResponseStatus::httpError, ResponseStatus::httpError },
    { "empty 2xx", 0, 0, nullptr, "/shape/empty", ResponseStatus::success, ResponseStatus::success },
    { "lone brace", 0, 0, nullptr, "/shape/brace", ResponseStatus::malformedReply, ResponseStatus::malformedReply },
    // Nested far beyond any real reply: unreadable, like any text that is
    // not JSON, and never handed to the recursive parser.
    { "500000 open brackets", 0, 0, nullptr, "/shape/deep-array", ResponseStatus::malformedReply, ResponseStatus::malformedReply },
    { "200000 nested objects", 0, 0, nullptr, "/shape/deep-object", ResponseStatus::malformedReply, ResponseStatus::malformedReply },
    { "bare digits", 0, 0, nullptr, "/shape/digits", ResponseStatus::success, ResponseStatus::success },
    { "30 MB reply", 0, 0, nullptr, "/shape/big", ResponseStatus::success, ResponseStatus::success },
};

// Used both to inject the failure and to send the request; the two must agree or the failure would
// not meet the job.
const char* const failPath = "/v3/collection/user";
} // namespace

class ApiJobShapes : public ::testing::TestWithParam<Shape>
{
};

TEST_P (ApiJobShapes, EachReplyShapeEndsInItsStatusOnTheMessageThread)
{
    ORV_REQUIRE_SERVICE();
    ORV_REQUIRE_SHAPER();
    signInAda();
    const auto& shape = GetParam();
    TimerDeleteThreadPool pool (16);

    // Each shape runs twice on the same pool, once for each setting of the flag.
    for (const bool allowEmpty : { false, true })
    {
        SCOPED_TRACE (allowEmpty ? "empty replies allowed" : "empty replies not allowed");
        // Set up inside the loop and before the request goes out, so that each of the two passes
        // meets its own failure.
        if (shape.failStatus != 0)
        {
            if (shape.failCode >= 0)
                service().failNextWithCode (failPath, shape.failStatus, shape.failCode);
            else
                service().failNext (failPath, shape.failStatus, shape.failBody);
        }

        const auto url = shape.shaperPath != nullptr ? shaper().url (shape.shaperPath) : service().url (failPath);
        const auto out = runJob (pool, url, allowEmpty);
        ASSERT_TRUE (out.called);
        EXPECT_TRUE (out.onMessageThread);
        EXPECT_EQ (out.status, allowEmpty ? shape.withEmpty : shape.withoutEmpty);

        if (juce::String (shape.name) == "bare digits")
        {
            // A reply of digits alone becomes a 64-bit integer, not text or a double.
            EXPECT_TRUE (out.value.isInt64());
            EXPECT_EQ ((juce::int64) out.value, 12345);
        }
        if (juce::String (shape.name) == "30 MB reply")
        {
            // Asserted first, so that a reply without the list stops the test here.
            ASSERT_NE (out.value.getProperty ("sounds", {}).getArray(), nullptr);
            EXPECT_EQ (out.value.getProperty ("sounds", {}).size(), 1000);
            // More than 20971520 characters must survive, which shows that a large reply is not
            // cut off.
            EXPECT_GT (out.value.getProperty ("blob", {}).toString().length(), 20 * 1024 * 1024);
        }
        // An empty 2xx is a success but has no content either, so it is held to the same rule as
        // the failures.
        if (out.status != ResponseStatus::success || juce::String (shape.name) == "empty 2xx")
        {
            EXPECT_TRUE (out.value.isVoid() || out.value.getDynamicObject() != nullptr) << "a failure carries no stray value";
        }
    }
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique.
// "500 with a text body" becomes "500_with_a_text_body"; a new row must still differ from the
// others after this change.
INSTANTIATE_TEST_SUITE_P (Replies, ApiJobShapes, ::testing::ValuesIn (shapes),
                          [] (const auto& testInfo)
                          {
    auto name =
        juce::String (testInfo.param.name).retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ").replaceCharacter (' ', '_');
    return name.toStdString();
});

// The exact failure status is left open; what counts is that it is no success and that no part of
// the cut reply reaches the caller.
TEST (ApiJob, AReplyCutShortIsNeverASuccess)
{
    ORV_REQUIRE_SHAPER();
    TimerDeleteThreadPool pool (16);
    for (const bool allowEmpty : { false, true })
    {
        const auto out = runJob (pool, shaper().url ("/shape/cut"), allowEmpty);
        ASSERT_TRUE (out.called);
        EXPECT_NE (out.status, ResponseStatus::success);
        EXPECT_TRUE (out.value.isVoid());
    }
}

TEST (ApiJob, NoConnectionKeepsItsStatusWhetherOrNotEmptyRepliesAreAllowed)
{
    // A port nobody listens on (the stand-in's, after it has stopped).
    int closedPort = 0;
    {
        // Lives only inside this block: it takes a port, reports it, and gives it up when
        // destroyed, so the requests below find it closed.
        ServiceStandIn shortLived;
        ASSERT_TRUE (shortLived.isRunning()) << shortLived.getError().toStdString();
        closedPort = shortLived.getPort();
    }
    TimerDeleteThreadPool pool (16);
    for (const bool allowEmpty : { false, true })
    {
        const auto out = runJob (pool, "https://127.0.0.1:" + juce::String (closedPort) + "/v3/collection/user", allowEmpty);
        ASSERT_TRUE (out.called);
        EXPECT_EQ (out.status, ResponseStatus::noConnection);
    }
    EXPECT_TRUE (logText().contains ("ApiRequestJob:runJob:\tFailed to connect to QFN API"));
}

TEST (ApiJob, ARunningRequestStoppedByThePoolIsDeliveredAsStoppedByPool)
{
    ORV_REQUIRE_SHAPER();
    TimerDeleteThreadPool pool (16);
    // The shaper's counter goes on across tests, so the expected counts start from this reading.
    const int before = shaper().requestsOf ("/shape/slow");
    for (const bool allowEmpty : { false, true })
    {
        ApiRequestJob* job = nullptr;
        auto out = startJob (pool, shaper().url ("/shape/slow"), allowEmpty, &job);
        // The job is still unfinished here, as its reply is slow, so the borrowed pointer remains
        // valid for the calls that follow.
        ASSERT_TRUE (pumpUntil ([&] { return pool.getThreadPool().isJobRunning (job); }, 5000));
        // Told to stop while the service is still answering.
        const int expected = before + (allowEmpty ? 2 : 1);
        // Waiting for the request to reach the shaper makes sure the stop meets an open request
        // and not a job that has yet to connect. The first pass expects one more than before, the
        // second two more.
        ASSERT_TRUE (pumpUntil ([&] { return shaper().requestsOf ("/shape/slow") == expected; }, 5000));
        job->signalJobShouldExit();
        ASSERT_TRUE (pumpUntil ([&] { return out->called; }, 10000));
        EXPECT_EQ (out->status, ResponseStatus::stoppedByPool);
    }
    // The completion never connects a stream again to read its status.
    EXPECT_EQ (shaper().requestsOf ("/shape/slow"), before + 2);
}

TEST (ApiJob, TheSweepDeletesFinishedJobsAndThePoolHasSixteenThreads)
{
    ORV_REQUIRE_SHAPER();
    TimerDeleteThreadPool pool (16);
    EXPECT_EQ (pool.getThreadPool().getNumThreads(), 16);

    std::vector<std::shared_ptr<Outcome>> outcomes;
    // Four more jobs than threads, so some have to wait in the queue and must still be run and
    // delivered.
    for (int i = 0; i < 20; ++i)
        outcomes.push_back (startJob (pool, shaper().url ("/shape/digits"), false));
    // Owned jobs include those still queued, not just the 16 that can run at once.
    EXPECT_EQ (pool.getNumOwnedJobs(), 20);

    ASSERT_TRUE (pumpUntil ([&] { return std::all_of (outcomes.begin(), outcomes.end(), [] (auto& o) { return o->called; }); }, 20000));
    // Deleted by the 500 ms timer, not at once.
    EXPECT_TRUE (pumpUntil ([&] { return pool.getNumOwnedJobs() == 0; }, 2000));
}

TEST (ApiJob, ANullJobIsRefusedWithAWarning)
{
    TimerDeleteThreadPool pool (1);
    // A null job must be turned away before it is stored, so the count stays at zero.
    pool.addTimerDeleteJob (nullptr);
    EXPECT_EQ (pool.getNumOwnedJobs(), 0);
    EXPECT_TRUE (logText().contains ("addTimerDeleteJob:\tAttempted to start null job"));
}

// Calls the parser directly, without a request. Empty text is accepted as a null value; a brace
// without its partner is not.
TEST (ApiJob, RepliesAreReadAsJsonBareNumbersOrCleanedText)
{
    struct Case
    {
        const char* text;
        bool ok;
        // Not looked at when ok is false.
        const char* asJson; // the parsed value as JSON text
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it comes back unchanged only if
    // read as an integer. "12a" shows that the digits must make up the whole text, and a lone
    // quoted string is refused although it is valid JSON.
    const Case cases[] = {
        { "", true, "null" },
        { "{\"a\":1}", true, "{\"a\": 1}" },
        { "[1,2]", true, "[1, 2]" },
        { "12345", true, "12345" },
        { "9007199254740993", true, "9007199254740993" },
        { "12a", false, "" },
        { "\"text\"", false, "" },
        { "{", false, "" },
    };
    for (const auto& c : cases)
    {
        juce::var value;
        juce::String cleaned;
        EXPECT_EQ (ApiRequestJob::parseReplyText (c.text, value, cleaned), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ (juce::JSON::toString (value, true), juce::String (c.asJson)) << c.text;
        }
    }
}

TEST (ApiJob, TheRequestHeadersNameJsonAndTheVersion)
{
    // The header lines are separated by a carriage return and line feed, and the version ends the
    // text with no line break after it.
    const auto& headers = ApiRequestJob::getRequestHeaders();
    EXPECT_TRUE (headers.startsWith ("Content-Type: application/json\r\nUser-Agent: ov/"));
    EXPECT_TRUE (headers.endsWith (JUCE_APPLICATION_VERSION_STRING));
}
