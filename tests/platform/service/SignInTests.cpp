// The browser sign-in round trip and the key refresh.

#include "HttpsClient.h"
#include "ServiceProcess.h"
#include "SignedIn.h"

#include <gtest/gtest.h>

#include <thread>

using namespace service::test;
using service::Json;

namespace
{
// The token from the callback travels in the "ApiKey" field, though it is not yet the account's
// key; the reply carries that. The reply is handed back unchecked, so the same helper serves
// accepted and refused tokens.
HttpReply identify (const ServiceProcess& s, const std::string& token, const std::string& clientId)
{
    return HttpsClient::postJson (s.url ("/v2/authorize/identify"), { { "ApiKey", token }, { "ClientId", clientId } });
}

// Checks both the HTTP status and the service's own code in the body, since one status can come
// with different codes: 401 goes with 3 for sign-in and with 7 for API requests. ASSERT_TRUE
// leaves this helper only; the calling test carries on.
void expectError (const HttpReply& reply, long status, int code)
{
    EXPECT_EQ (reply.status, status) << reply.body;
    const auto j = reply.json();
    ASSERT_TRUE (j.is_object()) << reply.body;
    EXPECT_EQ (j["status"], "error");
    EXPECT_EQ (j["code"], code);
    EXPECT_TRUE (j.contains ("message"));
}
} // namespace

// Goes through the steps one by one, with the form post a browser would send;
// SignedIn::callbackToken takes the shorter "auto" way instead.
TEST (SignIn, RoundTripGivesTheAccount)
{
    ServiceProcess service;
    const auto attempt = SignedIn::newAttemptId();

    // Asking for the URL also makes the attempt known to the service; the sign-in page answers 404
    // for an id that was never asked for.
    const auto urlReply = HttpsClient::get (service.url ("/v2/authorize/authenticate-url/" + attempt));
    ASSERT_EQ (urlReply.status, 200);
    EXPECT_EQ (urlReply.body, service.url ("/signin?attempt=" + attempt));

    // The page offers a user picker and a button.
    const auto pageReply = HttpsClient::get (urlReply.body);
    ASSERT_EQ (pageReply.status, 200);
    EXPECT_NE (pageReply.body.find ("<select name=\"user\">"), std::string::npos);
    EXPECT_NE (pageReply.body.find ("<button"), std::string::npos);
    EXPECT_NE (pageReply.header ("content-type").find ("text/html"), std::string::npos);

    // Choosing a user on the page answers a page of its own that sends the
    // browser on to the callback URI and offers it as a link.
    const auto chosen = HttpsClient::post (service.url ("/signin"), "attempt=" + attempt + "&user=user-bram", "application/x-www-form-urlencoded");
    ASSERT_EQ (chosen.status, 200);
    EXPECT_NE (chosen.header ("content-type").find ("text/html"), std::string::npos);
    const auto at = chosen.body.find ("href=\"Orvanta://auth/");
    // Stops here when the link is missing: npos + 6 wraps round to 5, and substr would cut a
    // meaningless piece from the page.
    ASSERT_NE (at, std::string::npos) << chosen.body;
    // The six characters of href=" are skipped and the text runs to the closing quote. With at =
    // 100 and the quote at 140, substr takes 34 characters from 106.
    const auto location = chosen.body.substr (at + 6, chosen.body.find ('"', at + 6) - at - 6);
    EXPECT_NE (chosen.body.find ("content=\"0;url=" + location + "\""), std::string::npos) << chosen.body;
    const auto token = location.substr (std::string ("Orvanta://auth/").size());

    // The test hook remembers the callback by attempt id, so it must name the very URI the page
    // offered.
    const auto recorded = HttpsClient::get (service.url ("/test/last-callback?attempt=" + attempt));
    ASSERT_EQ (recorded.status, 200);
    EXPECT_EQ (recorded.json()["uri"], location);

    const auto reply = identify (service, token, attempt);
    ASSERT_EQ (reply.status, 200) << reply.body;
    const auto j = reply.json();
    EXPECT_EQ (j["status"], "success");
    EXPECT_FALSE (j["apiKey"].get<std::string>().empty());
    EXPECT_NE (j["apiKey"], token);
    EXPECT_EQ (j["apiUrl"], service.baseUrl());
    EXPECT_EQ (j["clientId"], attempt);
    EXPECT_EQ (j["user"]["id"], "user-bram");
    for (const char* k : { "userName", "humanName", "email", "displayName", "digest", "id" })
        EXPECT_TRUE (j["user"][k].is_string()) << k;
    EXPECT_TRUE (j["user"]["agreedToOrvantaAnalytics"].is_boolean());
    EXPECT_EQ (j["team"]["id"], "team-harbor");
    EXPECT_EQ (j["team"]["members"].size(), 2u);
    for (const char* k : { "Account_Dashboard", "My_Account", "My_Team" })
    {
        const auto page = j["routes"][k].get<std::string>();
        EXPECT_EQ (HttpsClient::get (page).status, 200) << k;
    }
    ASSERT_EQ (j["libraries"].size(), 2u);
    EXPECT_FALSE (j["libraries"][0]["childLibraries"].empty());
    for (const char* k : { "id", "name", "description", "iconUrl", "artworkUrl" })
        EXPECT_TRUE (j["libraries"][0][k].is_string()) << k;
}

// The order matters: the refused foreign use comes first, then the one accepted use, then the
// repeat, all with the same token.
TEST (SignIn, TokenIsRefusedWhenReusedForeignOrUnknown)
{
    ServiceProcess service;
    const auto attempt = SignedIn::newAttemptId();
    const auto token = SignedIn::callbackToken (service, attempt, "ada");

    // Bound to its attempt: another client id cannot use it, and trying does not burn it.
    expectError (identify (service, token, SignedIn::newAttemptId()), 401, 3);
    ASSERT_EQ (identify (service, token, attempt).status, 200);
    // One use only.
    expectError (identify (service, token, attempt), 401, 3);
    expectError (identify (service, "0123456789abcdef", attempt), 401, 3);
    expectError (identify (service, "", attempt), 401, 3);
}

TEST (SignIn, ExpiredTokenIsRefused)
{
    ServiceProcess::Options o;
    o.extraArgs = { "--token-ttl-ms", "200" };
    ServiceProcess service (o);
    const auto attempt = SignedIn::newAttemptId();
    const auto token = SignedIn::callbackToken (service, attempt, "cleo");
    // The wait starts once the token has arrived, so at identify it is at least 400 ms old, twice
    // the 200 ms it may live.
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    expectError (identify (service, token, attempt), 401, 3);
}

TEST (SignIn, PageRefusesUnknownAttemptsAndUsers)
{
    ServiceProcess service;
    expectError (HttpsClient::get (service.url ("/signin?attempt=neverasked&auto=ada")), 404, 2);
    const auto attempt = SignedIn::newAttemptId();
    // With the attempt now known, the next 404 can only come from the user name.
    ASSERT_EQ (HttpsClient::get (service.url ("/v2/authorize/authenticate-url/" + attempt)).status, 200);
    expectError (HttpsClient::get (service.url ("/signin?attempt=" + attempt + "&auto=nobody")), 404, 2);
    // %20, %3C and %3E decode to a space and angle brackets. Such an id is refused as malformed,
    // 400 with code 1, and not as unknown, 404 with code 2.
    expectError (HttpsClient::get (service.url ("/v2/authorize/authenticate-url/bad%20id%3Cscript%3E")), 400, 1);
    EXPECT_EQ (HttpsClient::get (service.url ("/test/last-callback?attempt=" + attempt)).status, 404);
}

TEST (SignIn, RefreshKeepsAWorkingKey)
{
    ServiceProcess service;
    // An email address names the account here; the refresh below must answer with its id,
    // user-ada.
    SignedIn ada (service, "ada@example.test");
    const auto reply = HttpsClient::postJson (service.url ("/v1/authorize/refresh-api-key"), { { "ApiKey", ada.apiKey() }, { "ClientId", ada.clientId() } });
    ASSERT_EQ (reply.status, 200) << reply.body;
    const auto j = reply.json();
    EXPECT_EQ (j["status"], "success");
    // Whether the key is the old one or a new one is left open; it has only to work.
    const auto key = j["apiKey"].get<std::string>();
    ASSERT_FALSE (key.empty());
    EXPECT_EQ (j["user"]["id"], "user-ada");
    // The key it answers works for API requests.
    const auto collections = HttpsClient::postJson (service.url ("/v3/collection/user"), { { "ApiKey", key }, { "ClientId", ada.clientId() } });
    EXPECT_EQ (collections.status, 200);

    // A key with a foreign client id, or an unknown key, is refused.
    expectError (HttpsClient::postJson (service.url ("/v1/authorize/refresh-api-key"), { { "ApiKey", ada.apiKey() }, { "ClientId", "someone-else" } }), 401, 3);
    expectError (HttpsClient::postJson (service.url ("/v1/authorize/refresh-api-key"), { { "ApiKey", "feedface" }, { "ClientId", ada.clientId() } }), 401, 3);
}

TEST (SignIn, ApiRefusesUnknownKeys)
{
    ServiceProcess service;
    SignedIn ada (service, "ada");
    for (const char* path : { "/v3/collection/user", "/v1/collection/manage", "/v2/analytics", "/v2/orvanta/search/lib-foley" })
    {
        SCOPED_TRACE (path);
        // Each of the two requests spoils one half of the pair and keeps the other, so neither a
        // valid key nor a valid client id is enough alone.
        expectError (HttpsClient::postJson (service.url (path), { { "ApiKey", "wrong" }, { "ClientId", ada.clientId() } }), 401, 7);
        expectError (HttpsClient::postJson (service.url (path), { { "ApiKey", ada.apiKey() }, { "ClientId", "wrong" } }), 401, 7);
    }
}

TEST (SignIn, UpdateCheckAndDownloadPage)
{
    ServiceProcess::Options o;
    o.extraArgs = { "--latest-version", "2030.1.2" };
    ServiceProcess service (o);
    const auto version = HttpsClient::get (service.url ("/download/version.txt"));
    ASSERT_EQ (version.status, 200);
    // The body is compared in full, the newline at its end included.
    EXPECT_EQ (version.body, "2030.1.2\n");
    EXPECT_EQ (HttpsClient::get (service.url ("/download")).status, 200);
}
