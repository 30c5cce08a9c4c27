// Test hooks: injected failures, version offsets, scripted history, the
// request log, the analytics record and reset.

#include "HttpsClient.h"
#include "ServiceProcess.h"
#include "SignedIn.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

using namespace service::test;
using service::Json;

namespace
{
// Relies on the default options of ServiceProcess, which turn on both the seeded data and the test
// hooks; without the latter the /test/ paths used here would not be asked for. `ada` is built from
// `service` and so comes second.
class HookTest : public ::testing::Test
{
protected:
    ServiceProcess service;
    SignedIn ada { service, "ada" };

    // Goes straight through HttpsClient and not through `ada`, so a hook call carries no more than
    // the given body. The return value lets the caller assert that the hook was accepted before
    // relying on it.
    HttpReply hook (const std::string& path, const Json& body) { return HttpsClient::postJson (service.url (path), body); }
};
} // namespace

TEST_F (HookTest, FailsTheNextCallsOfAnEndpoint)
{
    // The count of 2 covers the two calls of the loop below; the third call of the same endpoint
    // must get through to the real handler.
    ASSERT_EQ (hook ("/test/fail", { { "path", "/v1/collection/manage" }, { "count", 2 }, { "status", 503 }, { "code", 18 } }).status, 200);
    const Json body = { { "CollectionId", "col-hooked" }, { "Name", "Hooked" } };
    for (int i = 0; i < 2; ++i)
    {
        const auto reply = ada.post ("/v1/collection/manage", body);
        EXPECT_EQ (reply.status, 503);
        EXPECT_EQ (reply.json()["code"], 18);
        EXPECT_EQ (reply.json()["status"], "error");
    }
    const auto third = ada.post ("/v1/collection/manage", body);
    EXPECT_EQ (third.status, 200);
    EXPECT_EQ (third.json()["version"], 1); // the failed calls changed nothing

    // A failure with a raw body of its own (here: none at all).
    ASSERT_EQ (hook ("/test/fail", { { "path", "/v1/collection/tree" }, { "status", 500 }, { "body", "" } }).status, 200);
    // No count was given to the hook this time, and the failure applies to the one call that
    // follows. The status and the empty body must come back exactly as scripted, without the usual
    // JSON error around them.
    const auto bare = ada.post ("/v1/collection/tree", { { "id", "mongoRootCollection" } });
    EXPECT_EQ (bare.status, 500);
    EXPECT_EQ (bare.body, "");
}

TEST_F (HookTest, OffsetsTheNextVersion)
{
    // Follows the version counter through three changes: creating the collection gives 1, the next
    // change gives 1 + 1 + 2 = 4 because of the offset, and the one after it 5. The offset is thus
    // used up by one change, but its effect stays in the counter.
    ASSERT_EQ (ada.post ("/v1/collection/manage", { { "CollectionId", "col-v" }, { "Name", "V" } }).json()["version"], 1);
    ASSERT_EQ (hook ("/test/version-offset", { { "offset", 2 } }).status, 200);
    const auto jumped = ada.post ("/v1/collection/members", { { "CollectionId", "col-v" }, { "Members", Json::array() } });
    // This endpoint answers with the bare number, so the body is compared as text.
    EXPECT_EQ (jumped.body, "4");
    EXPECT_EQ (ada.post ("/v1/collection/manage", { { "CollectionId", "col-v" }, { "Name", "V" } }).json()["version"], 5);
}

TEST_F (HookTest, ScriptsHistoryPages)
{
    // Two pages of deliberately uneven shape: the first mixes strings and a number in one list and
    // has a continuation token, the second lacks both the token and the version.
    const Json pages = Json::array ({ { { "collection", { { "id", "col-ada-favourites" }, { "version", 9 } } },
                                        { "sounds", Json::array() },
                                        { "degens", Json::array ({ "a", 1, "b" }) },
                                        { "continuationToken", "next" } },
                                      { { "collection", { { "id", "col-ada-favourites" } } }, { "sounds", Json::array() } } });
    ASSERT_EQ (hook ("/test/history-script", { { "collectionId", "col-ada-favourites" }, { "pages", pages } }).status, 200);
    const Json body = { { "CollectionId", "col-ada-favourites" }, { "PageSize", 500 } };
    // The same request is sent three times without passing the token on, so the script advances by
    // one page per call whatever the client asks. Comparing the whole JSON shows that the pages
    // come back unaltered.
    EXPECT_EQ (ada.post ("/v1/collection/history", body).json(), pages[0]);
    EXPECT_EQ (ada.post ("/v1/collection/history", body).json(), pages[1]);
    EXPECT_EQ (ada.post ("/v1/collection/history", body).json()["sounds"].size(), 5u); // back to the real history
}

TEST_F (HookTest, RequestLogMasksKeys)
{
    // Two requests that carry the key in different places, one in the JSON body and one in the
    // query string, since the log has to mask both.
    ada.post ("/v3/collection/user");
    HttpsClient::get (service.url ("/v1/collection/share?collectionId=col-ada-project&apiKey=" + ada.apiKey() + "&clientId=" + ada.clientId()));
    const auto reply = HttpsClient::get (service.url ("/test/requests"));
    ASSERT_EQ (reply.status, 200);
    // Searches the raw text of the whole log, which also catches a key in a field that the checks
    // below do not look at.
    EXPECT_EQ (reply.body.find (ada.apiKey()), std::string::npos);
    // Without these flags the loop would pass on a log that lacks the two requests.
    bool sawUser = false, sawShare = false;
    // Kept in a variable because the loop walks a part of it: with `reply.json()["requests"]` in
    // the loop head the temporary would be destroyed before the first pass.
    const auto log = reply.json();
    for (const auto& r : log["requests"])
    {
        if (r["path"] == "/v3/collection/user")
        {
            sawUser = true;
            EXPECT_EQ (r["method"], "POST");
            EXPECT_EQ (r["body"]["ApiKey"], "***");
            EXPECT_EQ (r["body"]["ClientId"], ada.clientId());
            EXPECT_EQ (r["status"], 200);
        }
        if (r["path"] == "/v1/collection/share")
        {
            sawShare = true;
            EXPECT_EQ (r["query"]["apiKey"], "***");
            EXPECT_EQ (r["query"]["collectionId"], "col-ada-project");
        }
        if (r["path"] == "/v2/authorize/identify")
        {
            EXPECT_EQ (r["body"]["ApiKey"], "***"); // the sign-in token is a secret as well
        }
    }
    EXPECT_TRUE (sawUser);
    EXPECT_TRUE (sawShare);
}

TEST_F (HookTest, RecordsAnalyticsBatches)
{
    // One event with empty properties and one with a label, filters and a filled property. They
    // are later compared as a whole with the record, so a field that got dropped or renamed on the
    // way would show.
    const Json events = Json::array ({ { { "Source", "Orvanta" }, { "Name", "SessionLaunched" }, { "SessionId", "abc" }, { "Properties", Json::object() } },
                                       { { "Source", "Orvanta" },
                                         { "Name", "Search" },
                                         { "SessionId", "abc" },
                                         { "Label", "rain" },
                                         { "SearchLibraryFilters", Json::array ({ "lib-air" }) },
                                         { "Properties", { { "count", "3" } } } } });
    const auto reply = ada.post ("/v2/analytics", { { "Events", events } });
    ASSERT_EQ (reply.status, 200) << reply.body;
    EXPECT_EQ (reply.json()["status"], "success");

    const auto recorded = HttpsClient::get (service.url ("/test/analytics")).json();
    // An ASSERT, because the next line takes the first batch.
    ASSERT_EQ (recorded["batches"].size(), 1u);
    const auto& batch = recorded["batches"][0];
    // The events name no user, so the record has to tie them to the one who is signed in, while
    // the key that identifies her may appear nowhere in it.
    EXPECT_EQ (batch["userId"], "user-ada");
    EXPECT_EQ (batch["ClientId"], ada.clientId());
    EXPECT_EQ (batch["Events"], events);
    EXPECT_EQ (recorded.dump().find (ada.apiKey()), std::string::npos);

    // Two malformed batches: a string where the list belongs, and a list whose entry is not an
    // object. The count of batches, still 1 afterwards, shows that a refused batch leaves no trace
    // in the record.
    EXPECT_EQ (ada.post ("/v2/analytics", { { "Events", "none" } }).status, 400);
    EXPECT_EQ (ada.post ("/v2/analytics", { { "Events", Json::array ({ 1 }) } }).status, 400);
    EXPECT_EQ (HttpsClient::get (service.url ("/test/analytics")).json()["batches"].size(), 1u);
}

TEST_F (HookTest, ResetRestoresTheSeededState)
{
    // One change adds a collection and the other removes a seeded one, so the reset has to undo
    // both kinds.
    ASSERT_EQ (ada.post ("/v1/collection/manage", { { "CollectionId", "col-temp" }, { "Name", "Temp" } }).status, 200);
    ASSERT_EQ (ada.post ("/v1/collection/delete", { { "CollectionId", "col-ada-favourites" }, { "Name", "" } }).status, 200);
    ASSERT_EQ (hook ("/test/reset", Json::object()).status, 200);

    // Keys are gone with the rest; a new sign-in sees the seeded collections again.
    EXPECT_EQ (ada.post ("/v3/collection/user").status, 401);
    // Signs in to the same running process; the reset does not restart the service, so its address
    // stays valid.
    SignedIn again (service, "ada");
    const auto text = again.post ("/v3/collection/user").body;
    EXPECT_NE (text.find ("col-ada-favourites"), std::string::npos);
    EXPECT_EQ (text.find ("col-temp"), std::string::npos);
    // The log is not empty even after a reset, because the requests made since then are recorded
    // again.
    EXPECT_TRUE (HttpsClient::get (service.url ("/test/requests")).json()["requests"].size() > 0);
}

TEST_F (HookTest, InjectedFailuresLeaveKeptAliveConnectionsUsable)
{
    // Two requests on one kept-alive connection: the failed POST must not
    // leave its body behind for the next request to trip over.
    ASSERT_EQ (hook ("/test/fail", { { "path", "/v1/collection/manage" }, { "status", 503 } }).status, 200);
    // Uses a curl handle of its own, because HttpsClient forbids reuse and closes the connection
    // after each request, which would leave nothing to test here.
    CURL* curl = curl_easy_init();
    std::string sink;
    auto perform = [&] (const std::string& body) -> std::pair<long, long>
    {
        // The write callback appends, so the reply of the previous request has to go first.
        sink.clear();
        curl_easy_setopt (curl, CURLOPT_URL, service.url ("/v1/collection/manage").c_str());
        curl_easy_setopt (curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt (curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Turns the request into a POST. Curl keeps only the pointer and takes the length up to
        // the terminating zero, so `body` must stay alive until the transfer is over.
        curl_easy_setopt (curl, CURLOPT_POSTFIELDS, body.c_str());
        // The plus sign turns the lambda into a plain function pointer, which is needed because
        // curl_easy_setopt takes variadic arguments. Returning anything but the full byte count
        // would make curl abort the transfer.
        curl_easy_setopt (
            curl, CURLOPT_WRITEFUNCTION,
            +[] (char* d, size_t s, size_t n, void* u)
            {
            static_cast<std::string*> (u)->append (d, s * n);
            return s * n;
            });
        curl_easy_setopt (curl, CURLOPT_WRITEDATA, &sink);
        EXPECT_EQ (curl_easy_perform (curl), CURLE_OK);
        long status = 0, connects = 0;
        curl_easy_getinfo (curl, CURLINFO_RESPONSE_CODE, &status);
        // Counts the new connections the last transfer had to open; 0 means that it ran on an
        // existing one.
        curl_easy_getinfo (curl, CURLINFO_NUM_CONNECTS, &connects);
        return { status, connects };
    };
    // Holds the key and the client id itself, since this request does not pass through SignedIn.
    const auto body = Json ({ { "ApiKey", ada.apiKey() }, { "ClientId", ada.clientId() }, { "CollectionId", "col-ka" }, { "Name", "K" } }).dump();
    EXPECT_EQ (perform (body).first, 503);
    const auto second = perform (body);
    EXPECT_EQ (second.first, 200) << sink;
    EXPECT_EQ (second.second, 0); // the same connection was used again
    curl_easy_cleanup (curl);
}
