// The sign-in page as a browser meets it: a page of its own after signing
// in, HTML pages for expired attempts, attempts that complete once, and the
// headers of a page that handles credentials.

#include "HttpsClient.h"
#include "ServiceProcess.h"
#include "SignedIn.h"

#include <gtest/gtest.h>

using namespace service::test;
using service::Json;

namespace
{
// Asks for HTML first, as browsers do. The tests below send it to get pages, and leave it out to
// get the JSON errors.
const std::map<std::string, std::string> browserAccept = { { "Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8" } };
// The three escaped bytes are an em dash in UTF-8; the space after them ends the last hex escape.
const std::string expiredText = "This sign-in link has expired \xe2\x80\x94 start the sign-in again from Orvanta";

// Puts both values into the form unencoded, so they must be free of characters such as & or %. The
// headers are a copy, which lets the content type be added without touching the shared constant.
HttpReply postForm (const ServiceProcess& s, const std::string& attempt, const std::string& user, bool asBrowser)
{
    auto headers = asBrowser ? browserAccept : std::map<std::string, std::string>();
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    return HttpsClient::request ("POST", s.url ("/signin"), "attempt=" + attempt + "&user=" + user, headers);
}

// Asking for the sign-in address is what makes an attempt known to the service. An id that skipped
// this step, such as "never-asked" below, is treated like an expired one.
std::string openAttempt (const ServiceProcess& s)
{
    const auto attempt = SignedIn::newAttemptId();
    EXPECT_EQ (HttpsClient::get (s.url ("/v2/authorize/authenticate-url/" + attempt)).status, 200);
    return attempt;
}
} // namespace

TEST (SignInPage, ExpiredOrUnknownAttemptsShowAPage)
{
    ServiceProcess service;
    struct Case
    {
        const char* name;
        // Holds the request back until the loop calls it, so that a failure inside it is reported
        // under the name of its case.
        std::function<HttpReply()> open;
    };
    const std::vector<Case> cases = {
        { "the form", [&] { return HttpsClient::get (service.url ("/signin?attempt=never-asked"), browserAccept); } },
        { "the automatic sign-in", [&] { return HttpsClient::get (service.url ("/signin?attempt=never-asked&auto=ada"), browserAccept); } },
        { "a submission", [&] { return postForm (service, "never-asked", "user-ada", true); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto reply = c.open();
        EXPECT_EQ (reply.status, 404);
        EXPECT_NE (reply.header ("content-type").find ("text/html"), std::string::npos);
        EXPECT_NE (reply.body.find (expiredText), std::string::npos) << reply.body;
    }
    // Clients that do not ask for a page keep the JSON error.
    const auto api = postForm (service, "never-asked", "user-ada", false);
    EXPECT_EQ (api.status, 404);
    // The default 0 makes a reply without a code fail the check.
    EXPECT_EQ (api.json().value ("code", 0), 2);
}

TEST (SignInPage, AnAttemptCompletesOnce)
{
    ServiceProcess service;
    // Both rounds use the same service but open a new attempt each, so the second does not depend
    // on what the first used up.
    for (bool asBrowser : { true, false })
    {
        SCOPED_TRACE (asBrowser ? "browser" : "other client");
        const auto attempt = openAttempt (service);
        const auto first = postForm (service, attempt, "user-ada", asBrowser);
        ASSERT_EQ (first.status, 200);
        // Remembers the address the service produced for the first sign-in. It has to be there at
        // all, or the later comparison would hold for two empty strings.
        const auto callback = HttpsClient::get (service.url ("/test/last-callback?attempt=" + attempt)).json().value ("uri", "");
        ASSERT_NE (callback, "");

        // Another user on the same attempt gets nothing: no second token.
        const auto second = postForm (service, attempt, "user-bram", asBrowser);
        EXPECT_EQ (second.status, 404);
        if (asBrowser)
        {
            EXPECT_NE (second.body.find (expiredText), std::string::npos);
        }
        // The same address as before shows that the refused submission has not replaced the
        // callback of the first user. The automatic sign-in, the other way to complete an attempt,
        // has to be closed as well.
        EXPECT_EQ (HttpsClient::get (service.url ("/test/last-callback?attempt=" + attempt)).json().value ("uri", ""), callback);
        EXPECT_EQ (HttpsClient::get (service.url ("/signin?attempt=" + attempt + "&auto=bram")).status, 404);
    }
}

TEST (SignInPage, PagesCarryTheHeadersOfACredentialPage)
{
    ServiceProcess service;
    const auto attempt = openAttempt (service);
    // The order of these three requests gives three different pages from one attempt: the form
    // while it is open, the success page that uses it up, and the expired page for the same
    // address as the first.
    const auto form = HttpsClient::get (service.url ("/signin?attempt=" + attempt), browserAccept);
    const auto signedIn = postForm (service, attempt, "user-cleo", true);
    const auto expired = HttpsClient::get (service.url ("/signin?attempt=" + attempt), browserAccept);
    for (const auto* page : { &form, &signedIn, &expired })
    {
        // The start of the body tells in a failure message which of the three pages was at fault.
        SCOPED_TRACE (page->body.substr (0, 300));
        EXPECT_NE (page->body.find ("<html lang=\""), std::string::npos);
        EXPECT_NE (page->body.find ("name=\"viewport\""), std::string::npos);
        EXPECT_NE (page->body.find ("rel=\"icon\""), std::string::npos);
        // An absent header comes back empty, so the two searches that must find something also
        // prove that the policy was sent; the searches that must find nothing would pass without
        // it.
        const auto policy = page->header ("content-security-policy");
        EXPECT_NE (policy.find ("default-src 'none'"), std::string::npos) << policy;
        EXPECT_NE (policy.find ("frame-ancestors 'none'"), std::string::npos) << policy;
        // Nothing from another place: no scheme or host sources at all.
        EXPECT_EQ (policy.find ("http"), std::string::npos) << policy;
        EXPECT_EQ (policy.find ('*'), std::string::npos) << policy;
        EXPECT_EQ (page->header ("x-frame-options"), "DENY");
        EXPECT_EQ (page->header ("cache-control"), "no-store");
    }
    // The icon is served without any attempt, and as PNG in spite of the .ico name.
    const auto icon = HttpsClient::get (service.url ("/favicon.ico"));
    EXPECT_EQ (icon.status, 200);
    EXPECT_EQ (icon.header ("content-type"), "image/png");
}
