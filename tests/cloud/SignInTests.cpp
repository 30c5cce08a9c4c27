/*
 * Runs the sign-in flow end to end against a local service: a case starts an attempt, catches the
 * page address handed to openInBrowser, fetches it as a browser would, and gives the resulting
 * callback to URIHandler, from where it reaches BrowserAuth and VeskAuth. Those three are reached
 * through getInstance and the service is shared too, so state outlives a case; the fixture resets
 * it and counts requests from a starting index. Outcomes may arrive as posted messages, so cases
 * pump the queue before they check. The routing and record cases near the end do without the
 * fixture.
 */
#include "CloudTestSupport.h"
#include "support/TestSupport.h"

#include "cloud/account/BrowserAuth.h"
#include "cloud/account/URIHandler.h"
#include "cloud/account/VeskAuth.h"
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/VeskLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvanta::cloudtest;
using orvanta::test::pumpPostedMessages;
using orvanta::test::pumpUntil;

namespace
{
// The mask drops the file type bits that stat reports along with the permissions, so a regular
// file of mode 0100600 compares equal to 0600. A failed stat gives -1, which no masked mode can
// equal.
int fileMode (const juce::File& f)
{
    struct stat st
    {
    };
    if (::stat (f.getFullPathName().toRawUTF8(), &st) != 0)
        return -1;
    return (int) (st.st_mode & 0777);
}

// Keeps the statuses in order of arrival, repeats included, so a case can ask whether one came at
// all, which came last, or whether the sequence was exactly one entry. Cases clear it after a
// preparatory sign-in, whose entries would otherwise satisfy the next check.
struct StatusLog : public VeskAuthListener
{
    void authStatusChanged (VeskAuth*, int status) override { seen.add (status); }
    juce::Array<int> seen;
};

// Matches by prefix, so a path that ends in an attempt id is found without knowing the id. The
// index since is a request count taken earlier: with 5 requests logged before and 7 now, entries 5
// and 6 are examined. A count equal to the current size gives an empty array.
juce::Array<juce::var> requestsTo (const juce::String& path, int since)
{
    juce::Array<juce::var> found;
    const auto all = service().requests();
    for (int i = since; i < all.size(); ++i)
        if (all[i].getProperty ("path", {}).toString().startsWith (path))
            found.add (all[i]);
    return found;
}

// Each case starts signed out, with nothing stored, and the browser
// replaced by a list of the pages it was asked to open.
class SignIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (service().isRunning()) << service().getError().toStdString();
        Options::setLogCategoryEnabled ((int) VeskLogger::Category::authentication, true);
        auth = VeskAuth::getInstance();
        browser = BrowserAuth::getInstance();
        // The logout and the pump come before the listener is added, so that notifications left
        // over from the previous case do not land in this case's log.
        auth->logout (true);
        pumpPostedMessages();
        auth->addListener (&log);
        browser->openInBrowser = [this] (const juce::String& url)
        {
            opened.add (url);
            return true;
        };
        browser->onShowLogin = [this] { ++loginShown; };
        browser->onShowSplash = [this] (const juce::String&) { ++splashShown; };
        auth->setLastLoginStore ([this] (const juce::String& email) { lastLogin = email; });
        // Taken last, after the logout above, so that requests made during the set-up are not
        // counted as the case's own.
        before = service().requests().size();
    }

    void TearDown() override
    {
        // Messages still queued are delivered while the listener and callbacks are in place. The
        // log is a member of the fixture and has to be removed before gtest destroys it; the
        // logout and the sign-in of ada then run without reporting to it.
        pumpPostedMessages();
        auth->removeListener (&log);
        auth->setLastLoginStore (nullptr);
        browser->onShowLogin = nullptr;
        browser->onShowSplash = nullptr;
        auth->logout (true);
        signInAda(); // the other cloud tests expect ada
    }

    // Opens the sign-in page as a program would and picks the user; the
    // callback address the page sends the browser to.
    juce::String completeInBrowser (const juce::String& user)
    {
        if (opened.isEmpty())
            return {};
        // The newest page belongs to the current attempt; earlier entries come from attempts the
        // same case has already ended.
        const auto page = opened.getReference (opened.size() - 1);
        // The base address is cut off because get takes a path: "<base>/signin?attempt=<id>"
        // becomes "/signin?attempt=<id>&auto=ada". The attempt parameter is the last one in the
        // page address, so the text after "attempt=" is the whole id.
        service().get (page.fromFirstOccurrenceOf (service().baseUrl(), false, false) + "&auto=" + user);
        const auto attempt = page.fromFirstOccurrenceOf ("attempt=", false, false);
        const auto uri = service().get ("/test/last-callback?attempt=" + attempt).json.getProperty ("uri", {}).toString();
        secretsSeen().push_back (uri.fromLastOccurrenceOf ("/", false, false));
        return uri;
    }

    // Goes through the whole flow for ada and returns true once the status is signedIn. The
    // spelling replaces the callback's own scheme: the text from "://" on is kept and the given
    // word put in front. It needs a signed-out start, since with a stored pair startAuthentication
    // refreshes that pair and asks for no page.
    bool signInThroughBrowser (const juce::String& spelling = "Orvanta")
    {
        auth->startAuthentication (VeskAuth::normalStart);
        if (! browser->openAuthUrlInBrowser())
            return false;
        const auto uri = completeInBrowser ("ada");
        if (! URIHandler::getInstance()->handleUri (spelling + uri.fromFirstOccurrenceOf ("://", true, false)))
            return false;
        const bool ok = pumpUntil ([this] { return auth->getStatus() == VeskAuth::signedIn; }, 10000);
        secretsSeen().push_back (auth->getApiKey());
        return ok;
    }

    VeskAuth* auth = nullptr;
    BrowserAuth* browser = nullptr;
    StatusLog log;
    juce::StringArray opened;
    int loginShown = 0, splashShown = 0;
    juce::String lastLogin;
    int before = 0;
};
} // namespace

TEST_F (SignIn, FirstLaunchAsksForThePageOnceAndTradesTheCallbackForAKey)
{
    auth->startAuthentication (VeskAuth::normalStart);
    EXPECT_EQ (auth->getStatus(), VeskAuth::inProgress);
    EXPECT_EQ (browser->getCode(), BrowserAuth::waitingForBrowser);

    const auto pageRequests = requestsTo ("/v2/authorize/authenticate-url/", before);
    ASSERT_EQ (pageRequests.size(), 1);
    // The client makes up the attempt id and puts it at the end of the request path. The same id
    // must come back in the page address, in the ClientId of the identify request and from
    // getClientId, which the checks below follow step by step.
    const auto id = pageRequests[0].getProperty ("path", {}).toString().fromLastOccurrenceOf ("/", false, false);
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    // With nothing stored there is no pair to refresh, so the start goes straight to the page
    // request.
    EXPECT_TRUE (requestsTo ("/v1/authorize/refresh-api-key", before).isEmpty());

    // The sign-in button hands the page to the browser.
    ASSERT_TRUE (browser->openAuthUrlInBrowser());
    ASSERT_EQ (opened.size(), 1);
    EXPECT_EQ (opened[0], service().baseUrl() + "/signin?attempt=" + id);
    // Still one request: opening the browser uses the page address fetched at the start. A second
    // request here would mean that the button began another attempt.
    EXPECT_EQ (requestsTo ("/v2/authorize/authenticate-url/", before).size(), 1);

    const auto uri = completeInBrowser ("ada");
    ASSERT_TRUE (uri.startsWithIgnoreCase ("orvanta://auth/"));
    ASSERT_TRUE (URIHandler::getInstance()->handleUri ("Orvanta" + uri.fromFirstOccurrenceOf ("://", true, false)));
    ASSERT_TRUE (pumpUntil ([this] { return log.seen.contains (VeskAuth::signedIn); }, 10000));
    secretsSeen().push_back (auth->getApiKey());

    const auto identify = requestsTo ("/v2/authorize/identify", before);
    ASSERT_EQ (identify.size(), 1);
    const auto body = identify[0].getProperty ("body", {});
    ASSERT_TRUE (body.isObject());
    // JUCE keeps the properties of a parsed object in the order of the text, so checking names by
    // index pins the order of the fields as well as their number.
    const auto& props = body.getDynamicObject()->getProperties();
    ASSERT_EQ (props.size(), 2);
    EXPECT_EQ (props.getName (0).toString(), "ApiKey");
    EXPECT_EQ (props.getName (1).toString(), "ClientId");
    EXPECT_EQ (props.getValueAt (1).toString(), id);

    EXPECT_EQ (auth->getStatus(), VeskAuth::signedIn);
    EXPECT_EQ (auth->getUser().userName, "ada");
    EXPECT_EQ (auth->getClientId(), id);
    EXPECT_EQ (lastLogin, auth->getUser().email);
    EXPECT_TRUE (lastLogin.isNotEmpty());

    const auto file = VeskAuth::getAuthFile();
    const auto stored = juce::JSON::parse (file);
    ASSERT_TRUE (stored.isObject());
    const auto& keys = stored.getDynamicObject()->getProperties();
    ASSERT_EQ (keys.size(), 3);
    EXPECT_EQ (keys.getName (0).toString(), "apiKey");
    EXPECT_EQ (keys.getName (1).toString(), "clientId");
    EXPECT_EQ (keys.getName (2).toString(), "apiUrl");
    EXPECT_EQ (keys.getValueAt (0).toString(), auth->getApiKey());
    // The file holds the key in plain text, so its owner alone may read and write it, and the
    // directory may be entered by the owner alone.
    EXPECT_EQ (fileMode (file), 0600);
    EXPECT_EQ (fileMode (file.getParentDirectory()), 0700);
    // The attempt's response file is gone once settled.
    EXPECT_FALSE (auth->getResponseFile().existsAsFile());
}

TEST_F (SignIn, TheSchemeIsAcceptedInAnyCase)
{
    for (auto* spelling : { "orvanta", "Orvanta", "ORVANTA" })
    {
        SCOPED_TRACE (spelling);
        // Each round needs a signed-out start. Without the logout the second spelling would find
        // the pair stored by the first, refresh it and open no page.
        auth->logout (true);
        log.seen.clear();
        EXPECT_TRUE (signInThroughBrowser (spelling));
    }
}

TEST_F (SignIn, ASuccessReplyWithoutAKeySignsNobodyInAndLeavesTheStoredSignIn)
{
    ASSERT_TRUE (VeskAuth::writeAuthFile ("stored-key-0123456789", "stored-client", service().baseUrl()));
    secretsSeen().push_back ("stored-key-0123456789");
    const auto storedText = VeskAuth::getAuthFile().loadFileAsString();
    // The stored file is put aside so that the start finds no sign-in and asks for the page; with
    // the file in place it would try a refresh instead. It is moved back before the callback
    // arrives, so that a reply wrongly taken as a success would show up as a changed file.
    VeskAuth::getAuthFile().moveFileTo (VeskAuth::getAuthFile().withFileExtension ("keep"));

    auth->startAuthentication (VeskAuth::normalStart);
    ASSERT_TRUE (browser->openAuthUrlInBrowser());
    const auto uri = completeInBrowser ("ada");
    VeskAuth::getAuthFile().withFileExtension ("keep").moveFileTo (VeskAuth::getAuthFile());

    // (The stand-in injects replies with an error status only; the client
    // goes by the reply's own "status".)
    service().failNext ("/v2/authorize/identify", 409, "{\"status\":\"success\",\"apiKey\":\"\"}");
    ASSERT_TRUE (URIHandler::getInstance()->handleUri (uri));
    pumpPostedMessages();
    // A status of "success" is not enough, as the reply also needs a key that is not empty. The
    // refused reply leaves the attempt waiting, not failed, and does not touch the stored text.
    EXPECT_EQ (auth->getStatus(), VeskAuth::inProgress);
    EXPECT_EQ (browser->getCode(), BrowserAuth::waitingForBrowser);
    EXPECT_FALSE (log.seen.contains (VeskAuth::signedIn));
    EXPECT_EQ (VeskAuth::getAuthFile().loadFileAsString(), storedText);
}

TEST_F (SignIn, OnlyTheGenuineCallbackEndsAWaitingAttempt)
{
    auth->startAuthentication (VeskAuth::normalStart);
    ASSERT_TRUE (browser->openAuthUrlInBrowser());
    ASSERT_EQ (auth->getStatus(), VeskAuth::inProgress);
    // The real callback is fetched now but held back until the foreign links have been tried, to
    // show that none of them used up or ended the attempt.
    const auto genuine = completeInBrowser ("ada");
    ASSERT_TRUE (genuine.isNotEmpty());

    // Links any page may open while the attempt waits: other hosts, a
    // refresh request with nothing stored, tokens the service refuses.
    const char* const foreign[] = {
        "Orvanta://evil/steal", "Orvanta://other/refresh-api",
        "Orvanta:///elsewhere", "Orvanta://auth/not-a-token",
        "Orvanta://auth/",      "orvanta://auth/0123456789abcdef0123?x=1",
    };
    for (auto* uri : foreign)
    {
        SCOPED_TRACE (uri);
        // The log is read from this point on, so each link has to produce its own "Ignoring" line;
        // a line left by an earlier link would otherwise satisfy the check.
        const auto since = logText().length();
        // The result is true even for a foreign host, since it tells that the scheme has a
        // listener and not that the callback was accepted. Acceptance shows in the code, the
        // status and the log below.
        ASSERT_TRUE (URIHandler::getInstance()->handleUri (uri));
        pumpPostedMessages();
        EXPECT_EQ (browser->getCode(), BrowserAuth::waitingForBrowser);
        EXPECT_EQ (auth->getStatus(), VeskAuth::inProgress);
        EXPECT_FALSE (VeskAuth::getAuthFile().existsAsFile());
        EXPECT_TRUE (logText().substring (since).contains ("BrowserAuth::uriReceived:\tIgnoring a callback"));
    }
    EXPECT_FALSE (log.seen.contains (VeskAuth::failed));

    // The callback the sign-in page sent still signs in.
    ASSERT_TRUE (URIHandler::getInstance()->handleUri (genuine));
    ASSERT_TRUE (pumpUntil ([this] { return auth->getStatus() == VeskAuth::signedIn; }, 10000));
    secretsSeen().push_back (auth->getApiKey());
    EXPECT_EQ (auth->getUser().userName, "ada");
    EXPECT_TRUE (VeskAuth::getAuthFile().existsAsFile());
}

TEST_F (SignIn, ACallbackIsTakenOnlyWhileTheAttemptWaitsForTheBrowser)
{
    ASSERT_TRUE (signInThroughBrowser());
    const auto identifyCount = requestsTo ("/v2/authorize/identify", before).size();

    // The scheme stays known, but no attempt waits: nothing is sent.
    URIHandler::getInstance()->handleUri ("Orvanta://auth/0123456789abcdef0123");
    pumpPostedMessages();
    // The refusal comes before any request: once signed in, a well-formed callback is dropped
    // without asking the service about its token.
    EXPECT_EQ (requestsTo ("/v2/authorize/identify", before).size(), identifyCount);
    EXPECT_EQ (auth->getStatus(), VeskAuth::signedIn);
}

TEST_F (SignIn, UsedAndForeignTokensAreRefused)
{
    ASSERT_TRUE (signInThroughBrowser());
    // The service still knows the callback of a finished attempt. The client id doubles as the
    // attempt id, so it can be used to look the callback up again.
    const auto firstUri = service().get ("/test/last-callback?attempt=" + auth->getClientId()).json.getProperty ("uri", {}).toString();

    // A new attempt: the old token is used and belongs to another attempt.
    // It signs nobody in, and the attempt goes on waiting.
    auth->logout (true);
    log.seen.clear();
    auth->startAuthentication (VeskAuth::normalStart);
    const auto identifyCount = requestsTo ("/v2/authorize/identify", before).size();
    ASSERT_TRUE (URIHandler::getInstance()->handleUri (firstUri));
    pumpPostedMessages();
    // One request more than before, unlike the case above: an attempt is waiting and the host is
    // right, so the token goes to the service, and it is the service that refuses it.
    EXPECT_EQ (requestsTo ("/v2/authorize/identify", before).size(), identifyCount + 1);
    EXPECT_TRUE (logText().contains ("Authentication Failed: "));
    EXPECT_EQ (auth->getStatus(), VeskAuth::inProgress);
    EXPECT_FALSE (log.seen.contains (VeskAuth::signedIn));
    EXPECT_FALSE (VeskAuth::getAuthFile().existsAsFile());
}

TEST_F (SignIn, RestartRefreshesTheStoredPairWithoutAskingForThePage)
{
    ASSERT_TRUE (signInThroughBrowser());
    const auto key = auth->getApiKey();
    const auto since = service().requests().size();
    // The first sign-in has already logged signedIn. Without clearing it, the wait below would end
    // at once, before the refresh had reported anything.
    log.seen.clear();

    auth->startAuthentication (VeskAuth::normalStart);
    ASSERT_TRUE (pumpUntil ([this] { return log.seen.contains (VeskAuth::signedIn); }, 10000));
    EXPECT_EQ (requestsTo ("/v1/authorize/refresh-api-key", since).size(), 1);
    EXPECT_TRUE (requestsTo ("/v2/authorize/authenticate-url", since).isEmpty());
    EXPECT_EQ (auth->getApiKey(), key);
}

TEST_F (SignIn, AFailedRefreshShowsTheSignInScreen)
{
    ASSERT_TRUE (signInThroughBrowser());
    const auto storedText = VeskAuth::getAuthFile().loadFileAsString();
    log.seen.clear();
    loginShown = 0;

    // The next refresh is answered with a 401 and an empty body. The stored text has to survive
    // it: a refused refresh brings up the sign-in screen but does not delete or rewrite the pair.
    service().failNext ("/v1/authorize/refresh-api-key", 401, {});
    auth->startAuthentication (VeskAuth::normalStart);
    ASSERT_TRUE (pumpUntil ([this] { return log.seen.contains (VeskAuth::failed); }, 10000));
    EXPECT_EQ (loginShown, 1);
    EXPECT_EQ (VeskAuth::getAuthFile().loadFileAsString(), storedText);
}

TEST_F (SignIn, ADamagedAuthFileShowsTheSignInScreenAndIsNotRewritten)
{
    // A cut-off object, an empty file, plain words, an unclosed array and 500000 opening brackets.
    // The last one is about depth: a parser that calls itself for each level without a limit would
    // run out of stack.
    const juce::String damaged[] = { "{\"apiKey\":\"abc", "", "not json at all", "[1,2", juce::String::repeatedString ("[", 500000) };
    for (const auto& text : damaged)
    {
        // Shortened so that a failure on the long text does not print all 500000 brackets.
        SCOPED_TRACE (text.substring (0, 40));
        auth->logout (true);
        loginShown = 0;
        VeskAuth::getAuthFile().getParentDirectory().createDirectory();
        ASSERT_TRUE (VeskAuth::getAuthFile().replaceWithText (text));
        const auto since = service().requests().size();

        auth->startAuthentication (VeskAuth::normalStart);
        // Checked without pumping: an unreadable file is dealt with inside startAuthentication. It
        // counts as nothing stored, so no refresh is sent and the attempt is inProgress, not
        // failed.
        EXPECT_EQ (loginShown, 1);
        EXPECT_EQ (auth->getStatus(), VeskAuth::inProgress);
        EXPECT_TRUE (requestsTo ("/v1/authorize/refresh-api-key", since).isEmpty());
        EXPECT_EQ (VeskAuth::getAuthFile().loadFileAsString(), text);
    }
}

TEST_F (SignIn, AnOfflineStartNeedsAStoredSignInAndItsUser)
{
    // Nothing stored: no "signed in offline" with an empty user.
    auth->startAuthentication (VeskAuth::offlineStart);
    EXPECT_EQ (auth->getStatus(), VeskAuth::failed);
    ASSERT_FALSE (log.seen.isEmpty());
    EXPECT_EQ (log.seen.getLast(), (int) VeskAuth::failed);
    EXPECT_GE (loginShown, 1);

    // A stored sign-in and its user: offline use with that user.
    ASSERT_TRUE (signInThroughBrowser());
    const auto since = service().requests().size();
    log.seen.clear();
    auth->startAuthentication (VeskAuth::offlineStart);
    EXPECT_EQ (auth->getStatus(), VeskAuth::signedInOffline);
    // The whole sequence is compared, so a passing inProgress or a second notification would fail
    // the test. The equal request count below shows that the offline start did not touch the
    // network.
    EXPECT_EQ (log.seen, juce::Array<int> ({ (int) VeskAuth::signedInOffline }));
    EXPECT_EQ (auth->getUser().userName, "ada");
    EXPECT_EQ (service().requests().size(), since);
}

TEST_F (SignIn, LogoutDeletesTheStoredSignIn)
{
    ASSERT_TRUE (signInThroughBrowser());
    ASSERT_TRUE (VeskAuth::getAuthFile().existsAsFile());
    const auto since = service().requests().size();
    log.seen.clear();

    // Here logout goes straight on to a new attempt, hence the one page request and the single
    // inProgress notification, with no call of startAuthentication.
    auth->logout (false);
    EXPECT_FALSE (VeskAuth::getAuthFile().existsAsFile());
    EXPECT_TRUE (auth->getApiKey().isEmpty());
    EXPECT_EQ (auth->getStatus(), VeskAuth::inProgress);
    EXPECT_EQ (requestsTo ("/v2/authorize/authenticate-url/", since).size(), 1);
    EXPECT_EQ (log.seen, juce::Array<int> ({ (int) VeskAuth::inProgress }));
}

TEST_F (SignIn, RequestsAreBoundedAndHoldNoLock)
{
    // A server that takes the connection and never answers.
    const int listener = ::socket (AF_INET, SOCK_STREAM, 0);
    ASSERT_GE (listener, 0);
    // The port stays zero, so bind picks a free one, and getsockname below reads back which it
    // was. A fixed port could be taken by another program.
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)), 0);
    ASSERT_EQ (::listen (listener, 4), 0);
    socklen_t len = sizeof (addr);
    ::getsockname (listener, reinterpret_cast<sockaddr*> (&addr), &len);
    const auto port = ntohs (addr.sin_port);

    std::atomic<bool> readWhileBlocked { false };
    std::thread server (
        [&]
        {
        const int peer = ::accept (listener, nullptr, nullptr);
        // A request thread reads the credentials while the sign-in waits.
        VeskAuth::getInstance()->getApiKey();
        // Set once getApiKey has returned. If the sign-in held the credentials' lock across its
        // request, this thread would block in getApiKey and the flag would stay false until the
        // request had timed out.
        readWhileBlocked = true;
        char buffer[256];
        // Takes in what the client sends without answering, until the client closes the connection
        // or it breaks. The client's timeout is therefore what ends this loop and lets the thread
        // finish.
        while (peer >= 0 && ::read (peer, buffer, sizeof (buffer)) > 0)
        {
        }
        if (peer >= 0)
            ::close (peer);
    });

    Options::setValue (OptionKeys::InternalApiHostUrl, "https://127.0.0.1:" + juce::String (port));
    browser->setTimeouts (2000, 3000);
    auth->startAuthentication (VeskAuth::normalStart);
    // Read as soon as the start returns and before the join. After the join the flag would be true
    // in either case, as the thread gets through getApiKey once the request is over.
    const bool readDuringRequest = readWhileBlocked.load();
    Options::setValue (OptionKeys::InternalApiHostUrl, service().baseUrl());
    browser->setTimeouts (10000, 20000);

    ::shutdown (listener, SHUT_RDWR);
    ::close (listener);
    // If no connection came in, the shutdown of the listening socket makes a blocked accept return
    // on Linux, with -1 as the peer. The checks follow the join because destroying a std::thread
    // that is still joinable ends the program.
    server.join();

    EXPECT_TRUE (readDuringRequest);
    EXPECT_EQ (browser->getCode(), BrowserAuth::failedCode);
    EXPECT_GE (loginShown, 1);
}

TEST_F (SignIn, AListenerThatRemovesItselfSkipsNobody)
{
    struct SelfRemoving : public VeskAuthListener
    {
        void authStatusChanged (VeskAuth* a, int) override
        {
            ++calls;
            a->removeListener (this);
        }
        int calls = 0;
    };
    SelfRemoving first;
    StatusLog second;
    // The order matters: the first listener removes itself in the middle of a round, just before
    // the second is due. A plain loop by rising index would then step over the second. Over two
    // rounds the first is called once and the second twice.
    auth->addListener (&first);
    auth->addListener (&second);
    auth->notifyListeners (false);
    auth->notifyListeners (false);
    auth->removeListener (&second);
    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.seen.size(), 2);
}

TEST (URIHandlerRouting, CommandLinesOfTheSchemeReachItsListener)
{
    struct Recorder : public URIListener
    {
        void uriReceived (std::string scheme, std::string uri) override { got.add (juce::String (scheme) + " " + juce::String (uri)); }
        juce::StringArray got;
    };
    auto* handler = URIHandler::getInstance();
    Recorder recorder;
    handler->addListener ("Testscheme", &recorder);

    struct Case
    {
        const char* commandLine;
        bool handled;
        const char* delivered;
    };
    // One pair of double or single quotes around the address is removed. A single slash after the
    // colon, an unregistered or empty scheme and a space inside the scheme are turned down, and
    // then nothing is delivered.
    const Case cases[] = {
        { "Testscheme://auth/abc", true, "Testscheme Testscheme://auth/abc" },
        { "testscheme://auth/abc?x=1", true, "Testscheme testscheme://auth/abc?x=1" },
        { "\"TESTSCHEME://auth/abc\"", true, "Testscheme TESTSCHEME://auth/abc" },
        { "'testscheme://host/refresh-api'", true, "Testscheme testscheme://host/refresh-api" },
        { "testscheme:/auth/abc", false, "" },
        { "other://auth/abc", false, "" },
        { "--flag", false, "" },
        { "://auth", false, "" },
        { "test scheme://auth/abc", false, "" },
    };
    for (const auto& c : cases)
    {
        recorder.got.clear();
        EXPECT_EQ (handler->handleUri (c.commandLine), c.handled) << c.commandLine;
        EXPECT_EQ (recorder.got.joinIntoString ("|"), juce::String (c.delivered)) << c.commandLine;
    }
    // The recorder lives on this test's stack while the handler is shared, so it must be taken out
    // before the test returns.
    handler->removeListener ("Testscheme", &recorder);
}

TEST (BrowserAuthRecords, CallbackHostAndAcceptedReplies)
{
    EXPECT_EQ (BrowserAuth::getUriHost ("Orvanta://auth/tok"), "auth");
    EXPECT_EQ (BrowserAuth::getUriHost ("Orvanta:///auth/tok"), "auth");
    EXPECT_EQ (BrowserAuth::getUriHost ("Orvanta://host:9/refresh-api"), "host");
    const auto body = juce::JSON::parse (BrowserAuth::createUserRequestJson ("c", "k"));
    ASSERT_TRUE (body.isObject());
    EXPECT_FALSE (BrowserAuth::createUserRequestJson ("c", "k").containsChar ('\n'));
    EXPECT_EQ (body.getDynamicObject()->getProperties().getName (0).toString(), "ApiKey");
    EXPECT_EQ (body.getDynamicObject()->getProperties().getName (1).toString(), "ClientId");

    EXPECT_TRUE (BrowserAuth::isAcceptedReply (juce::JSON::parse ("{\"status\":\"success\",\"apiKey\":\"k\"}")));
    EXPECT_FALSE (BrowserAuth::isAcceptedReply (juce::JSON::parse ("{\"status\":\"success\"}")));
    EXPECT_FALSE (BrowserAuth::isAcceptedReply (juce::JSON::parse ("{\"status\":\"success\",\"apiKey\":\"\"}")));
    EXPECT_FALSE (BrowserAuth::isAcceptedReply (juce::JSON::parse ("{\"status\":\"failed\",\"apiKey\":\"k\"}")));
    EXPECT_FALSE (BrowserAuth::isAcceptedReply ({}));
}

TEST (BrowserAuthRecords, ARepliedTextNestedTooDeeplyIsUnreadable)
{
    ORV_REQUIRE_SHAPER();
    auto* browser = BrowserAuth::getInstance();
    // Arrays and objects are tried separately because either can nest without end. A reply that is
    // too deep comes back as a void var, just like text that is not JSON, and is logged.
    for (auto* path : { "/shape/deep-array", "/shape/deep-object" })
    {
        SCOPED_TRACE (path);
        EXPECT_TRUE (browser->makePostRequest (juce::URL (shaper().url (path)), "{}").isVoid());
    }
    EXPECT_TRUE (logText().contains ("BrowserAuth::makePostRequest:\tUnable to parse json from QFN API: "));
}

TEST_F (SignIn, AnExpiredTokenIsRefused)
{
    // A service whose tokens live one millisecond: gone before they are used.
    ServiceStandIn shortLived ({ "--token-ttl-ms", "1" });
    ASSERT_TRUE (shortLived.isRunning()) << shortLived.getError().toStdString();
    Options::setValue (OptionKeys::InternalApiHostUrl, shortLived.baseUrl());

    auth->startAuthentication (VeskAuth::normalStart);
    ASSERT_TRUE (browser->openAuthUrlInBrowser());
    const auto page = opened.getReference (opened.size() - 1);
    const auto attempt = page.fromFirstOccurrenceOf ("attempt=", false, false);
    // The steps of completeInBrowser are repeated here because that helper talks to the shared
    // service, which knows nothing of this attempt.
    shortLived.get ("/signin?attempt=" + attempt + "&auto=ada");
    const auto uri = shortLived.get ("/test/last-callback?attempt=" + attempt).json.getProperty ("uri", {}).toString();
    secretsSeen().push_back (uri.fromLastOccurrenceOf ("/", false, false));

    // Refused: nobody is signed in, and the attempt waits on.
    ASSERT_TRUE (URIHandler::getInstance()->handleUri (uri));
    pumpPostedMessages();
    // Put back before the checks, so that TearDown signs ada in at the shared service and not at
    // this one, which goes away with the test.
    Options::setValue (OptionKeys::InternalApiHostUrl, service().baseUrl());
    EXPECT_EQ (auth->getStatus(), VeskAuth::inProgress);
    EXPECT_EQ (browser->getCode(), BrowserAuth::waitingForBrowser);
    EXPECT_FALSE (log.seen.contains (VeskAuth::signedIn));
    EXPECT_FALSE (VeskAuth::getAuthFile().existsAsFile());
}
