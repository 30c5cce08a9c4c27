/*
 * Signs a user in through the browser and keeps the state of one attempt. An attempt either renews
 * a stored key with a POST or fetches a page address and waits for a callback link, whose token is
 * then traded for a key. Finished attempts, and those that start waiting, pass through
 * handleAuthResponse, which writes the response file, stores a success and sends the change
 * message. That method reads clientId and apiUrl from the members, so they must be set before it
 * is called. The member code decides whether a callback is traded at all.
 */
#include "cloud/account/BrowserAuth.h"

#include "cloud/account/PrivateFile.h"
#include "cloud/account/SharedInstance.h"
#include "cloud/account/URIHandler.h"
#include "cloud/account/VeskAuth.h"
#include "cloud/api/ApiRequestJob.h"
#include "cloud/api/HttpsTransfer.h"
#include "core/BoundedJson.h"
#include "core/Options.h"
#include "core/VeskLogger.h"
#include "platform/desktop/Launcher.h"

namespace
{
constexpr auto authCategory = (int) VeskLogger::Category::authentication;

// The category is checked here, not by the callers, so their text is built even when the category
// is off.
void logAuth (const juce::String& text)
{
    if (Options::isLogCategoryEnabled (authCategory))
        VeskLogger::getInstance().logCategory (authCategory, text);
}

// Gives a void var for a reply that is no object and for a missing or undefined property, so
// callers can chain toString() and get an empty string.
juce::var member (const juce::var& reply, const char* name)
{
    if (! reply.isObject())
        return {};
    const auto value = reply.getProperty (name, {});
    return value.isVoid() || value.isUndefined() ? juce::var() : value;
}
} // namespace

BrowserAuth::BrowserAuth()
{
    openInBrowser = [] (const juce::String& url) { return desktop::Launcher::getInstance().openUrl (url); };
}

BrowserAuth::~BrowserAuth()
{
    // Taken off first, so that the handler keeps no pointer to a deleted listener.
    if (auto* handler = URIHandler::getInstance())
        handler->removeListener (scheme, this);
    SharedInstance<BrowserAuth>::instanceDeleted (this);
}

BrowserAuth* BrowserAuth::getInstance() { return SharedInstance<BrowserAuth>::get(); }

void BrowserAuth::setTimeouts (int connectMs, int totalMs)
{
    connectTimeoutMs = connectMs;
    totalTimeoutMs = totalMs;
}

// Trailing slashes go because each path below starts with one: "host/" becomes "host", then
// "host/v2/authorize/identify".
juce::String BrowserAuth::getApiBaseUrl() { return Options::getInternalApiHostUrl().trimCharactersAtEnd ("/"); }
juce::String BrowserAuth::getAuthenticateUrl() { return getApiBaseUrl() + "/v2/authorize/authenticate-url"; }
juce::String BrowserAuth::getIdentifyUrl() { return getApiBaseUrl() + "/v2/authorize/identify"; }
juce::String BrowserAuth::getRefreshApiKeyUrl() { return getApiBaseUrl() + "/v1/authorize/refresh-api-key"; }

juce::String BrowserAuth::apiRequestHeaders() const { return ApiRequestJob::getRequestHeaders(); }

// All three conditions must hold: a "success" status without a key counts as refused.
bool BrowserAuth::isAcceptedReply (const juce::var& reply)
{
    return reply.isObject() && reply.getProperty ("status", {}).toString() == "success" && member (reply, "apiKey").toString().isNotEmpty();
}

juce::String BrowserAuth::getUriHost (const juce::String& uri)
{
    auto rest = uri.fromFirstOccurrenceOf ("://", false, false);
    while (rest.startsWithChar ('/'))
        rest = rest.substring (1);
    const auto end = rest.indexOfAnyOf ("/:");
    return end < 0 ? rest : rest.substring (0, end);
}

//==============================================================================
bool BrowserAuth::startAuthentication (const juce::String& newAttemptId, int newMode)
{
    if (! isAuthenticated())
        showProgress();

    if (newMode == VeskAuth::offlineStart)
    {
        // An offline start sends no request, registers no listener and sends no change message.
        // With code at failedCode, an "auth" callback that still arrives is not traded.
        mode = newMode;
        attemptId = newAttemptId;
        code = failedCode;
        authUrl.clear();
        return true; // VeskAuth settles the offline start itself
    }

    if (auto* handler = URIHandler::getInstance())
        handler->registerUriScheme (scheme, this);

    // Starts as failed; the branches below only change it on success, so each failing path ends
    // with the right code without setting it.
    code = failedCode;
    mode = newMode;
    attemptId = newAttemptId;
    reply = juce::var();
    authUrl.clear();

    auto* auth = VeskAuth::getInstance();
    if (auth != nullptr && auth->parseAuthApi())
    {
        // A refused renewal does not fall back to the browser page here: authUrl stays empty, and
        // openAuthUrlInBrowser fetches an address when it is called.
        reply = refreshApiKey();
        if (isAcceptedReply (reply))
        {
            clientId = auth->getClientId();
            apiUrl = auth->getApiUrl();
            code = authenticatedCode;
        }
    }
    else
    {
        authUrl = getAuthUrl (attemptId);
        if (authUrl.isNotEmpty())
        {
            // The attempt's own id serves as the client id, and uriReceived posts it together with
            // the token.
            clientId = attemptId;
            apiUrl = getApiBaseUrl();
            code = waitingForBrowser;
        }
    }

    // Also called while the attempt waits: the response file then tells the waiting status and the
    // login is shown. The return value is true whatever the outcome; the result is in code.
    handleAuthResponse (reply, code);
    return true;
}

void BrowserAuth::uriReceived (std::string uriScheme, std::string uriText)
{
    const auto uri = juce::String::fromUTF8 (uriText.c_str());
    if (! URIBroadcaster::schemesEqual (uriScheme, scheme))
        return;

    // Any page or program can open a link of the scheme. While an attempt
    // waits for the browser, only a callback that signs in ends it: a link
    // of another host, or a token the service refuses, is logged and the
    // attempt goes on waiting for the genuine callback.
    const bool waiting = code == waitingForBrowser;
    // Returning through this leaves uriReceived before handleAuthResponse, with code, reply and
    // authUrl as they were, so a later callback can still sign in.
    const auto keepWaiting = [] (const juce::String& why)
    { VeskLogger::getInstance().logWarning ("BrowserAuth::uriReceived:", "Ignoring a callback (" + why + "); the sign-in still waits for the browser"); };

    const auto host = getUriHost (uri);
    if (host == "auth")
    {
        // A callback belongs to the attempt that waits for the browser; one
        // arriving at any other time (after a success, after a failure,
        // twice) is not traded for a key.
        if (! waiting)
        {
            VeskLogger::getInstance().logWarning ("BrowserAuth::uriReceived:", "Ignoring a sign-in callback: no attempt waits for the browser");
            return;
        }

        const auto token = uri.fromLastOccurrenceOf ("/", false, false);
        const auto answer = makePostRequest (juce::URL (getIdentifyUrl()), createUserRequestJson (clientId, token));
        if (isAcceptedReply (answer))
        {
            reply = answer;
            apiUrl = getApiBaseUrl();
            code = authenticatedCode;
        }
        else
        {
            // The reply of a refused token carries no key; masked all the same.
            auto shown = answer;
            // Copying a juce::var shares its object, so this masks the key in answer too; after
            // this only the type of answer is looked at.
            if (auto* o = shown.getDynamicObject())
                if (o->hasProperty ("apiKey"))
                    o->setProperty ("apiKey", "<hidden>");
            logAuth ("Authentication Failed: " + juce::JSON::toString (shown, false));
            if (answer.isObject())
                return keepWaiting ("the service refused its token");

            // No readable answer at all: the token could not be tried.
            reply = juce::var();
            code = failedCode;
        }
    }
    else
    {
        // Kept in locals until the outcome is known, so that a link which does not sign in leaves
        // the waiting attempt's members untouched.
        juce::var answer;
        int outcome = failedCode;
        const auto path = uri.fromFirstOccurrenceOf ("://", false, false).fromFirstOccurrenceOf ("/", false, false).upToFirstOccurrenceOf ("?", false, false);
        auto* auth = VeskAuth::getInstance();
        if (path == "refresh-api" && auth != nullptr && auth->parseAuthApi())
        {
            answer = refreshApiKey();
            if (isAcceptedReply (answer))
            {
                clientId = auth->getClientId();
                apiUrl = auth->getApiUrl();
                outcome = authenticatedCode;
            }
        }
        if (waiting && outcome != authenticatedCode)
            return keepWaiting ("host \"" + host + "\"");
        reply = answer;
        code = outcome;
    }

    handleAuthResponse (reply, code);
}

//==============================================================================
juce::String BrowserAuth::getAuthUrl (const juce::String& forAttempt)
{
    // The attempt id is the last part of the path. An empty return stands for any failure, and
    // both callers test for it.
    const juce::URL url (getAuthenticateUrl() + "/" + forAttempt);
    logAuth ("GET " + url.toString (false));

    const auto result = HttpsTransfer::perform (url, false, apiRequestHeaders(), {}, connectTimeoutMs, totalTimeoutMs);
    if (! result.connected)
    {
        logAuth ("Failed to connect to QFN API");
        return {};
    }
    // A body that was cut off is not used, even with status 200, since part of an address would
    // look like a whole one.
    if (result.closedEarly || result.httpCode != 200)
    {
        VeskLogger::getInstance().logWarning ("BrowserAuth::getAuthUrl:", "The QFN API answered " + juce::String (result.httpCode));
        return {};
    }

    const auto text = result.body.toString().trim();
    VeskLogger::getInstance().logDebug ("BrowserAuth::getAuthUrl:", "response: " + text);
    if (text.isEmpty())
    {
        VeskLogger::getInstance().logWarning ("BrowserAuth::getAuthUrl:", "Received empty response from the QFN API");
        return {};
    }
    return text;
}

// Callers run parseAuthApi() first and go on only if it succeeds, as the client id and key sent
// here come from VeskAuth.
juce::var BrowserAuth::refreshApiKey()
{
    auto* auth = VeskAuth::getInstance();
    if (auth == nullptr)
        return {};
    return makePostRequest (juce::URL (getRefreshApiKeyUrl()), createUserRequestJson (auth->getClientId(), auth->getApiKey()));
}

// Returns a void var when there is no complete, parseable answer. The HTTP status is not checked:
// an error reply with a JSON object comes back as that object, which lets uriReceived tell a
// refused token from a service it could not reach.
juce::var BrowserAuth::makePostRequest (const juce::URL& url, const juce::String& body)
{
    logAuth ("POST " + url.toString (false));
    const auto result = HttpsTransfer::perform (url.withPOSTData (body), true, apiRequestHeaders(), {}, connectTimeoutMs, totalTimeoutMs);
    if (! result.connected || result.closedEarly)
    {
        VeskLogger::getInstance().logError ("BrowserAuth::makePostRequest:", "Failed to connect to QFN API");
        return {};
    }

    const auto text = result.body.toString();
    if (text.isEmpty())
        VeskLogger::getInstance().logWarning ("BrowserAuth::makePostRequest:", "Received empty response from the QFN API");

    juce::var parsed;
    if (BoundedJson::parse (text, parsed).failed())
    {
        // The text may carry a key: only its length is told.
        VeskLogger::getInstance().logError ("BrowserAuth::makePostRequest:",
                                            "Unable to parse json from QFN API: (" + juce::String (text.length()) + " characters)");
        return {};
    }
    return parsed;
}

juce::String BrowserAuth::createUserRequestJson (const juce::String& forClient, const juce::String& key)
{
    auto* o = new juce::DynamicObject();
    // The var takes a counted reference to the object, which frees it on return; o is valid only
    // as long as body lives.
    juce::var body (o);
    o->setProperty ("ApiKey", key);
    o->setProperty ("ClientId", forClient);
    return juce::JSON::toString (body, true);
}

juce::String BrowserAuth::createAuthResponseJson (const juce::var& serviceReply, int attemptCode) const
{
    auto* o = new juce::DynamicObject();
    juce::var text (o);
    o->setProperty ("apiKey", member (serviceReply, "apiKey"));
    o->setProperty ("clientId", clientId);
    o->setProperty ("apiUrl", apiUrl);
    // This is the attempt's numeric code, not the service's "status" text. Members missing from
    // the reply are still set, with void values.
    o->setProperty ("status", attemptCode);
    for (auto* name : { "user", "team", "routes", "libraries" })
        o->setProperty (name, member (serviceReply, name));
    return VeskAuth::toOneLineJson (text);
}

void BrowserAuth::handleAuthResponse (const juce::var& serviceReply, int attemptCode)
{
    VeskLogger::getInstance().logDebug ("BrowserAuth::handleAuthResponse:", "status: " + juce::String (attemptCode));

    if (auto* auth = VeskAuth::getInstance())
    {
        const auto file = auth->getResponseFile();
        // Written before the change message goes out, so listeners find the new file. A failed
        // write is logged and the attempt carries on.
        if (! PrivateFile::write (file, createAuthResponseJson (serviceReply, attemptCode)))
            VeskLogger::getInstance().logError ("BrowserAuth::handleAuthResponse:", "Could not write " + file.getFileName());
    }

    const auto routes = member (serviceReply, "routes");
    // A reply without routes, such as that of a waiting attempt, keeps the earlier links. A route
    // missing from the object becomes an empty URL, which openRoute refuses.
    if (routes.isObject())
    {
        myAccountUrl = juce::URL (routes.getProperty ("My_Account", {}).toString());
        accountDashboardUrl = juce::URL (routes.getProperty ("Account_Dashboard", {}).toString());
    }

    if (attemptCode == authenticatedCode)
    {
        authenticated = true;
        // If storing fails, the user stays signed in for this run; the failure is only logged.
        if (! VeskAuth::writeAuthFile (member (serviceReply, "apiKey").toString(), clientId, apiUrl))
            VeskLogger::getInstance().logError ("BrowserAuth::handleAuthResponse:", "Could not store the sign-in");
        // Links are heard again once startAuthentication or openAuthUrlInBrowser registers the
        // scheme anew.
        if (auto* handler = URIHandler::getInstance())
            handler->removeListener (scheme, this);
    }
    else
    {
        showLogin();
    }

    sendChangeMessage();
}

void BrowserAuth::showProgress()
{
    VeskLogger::getInstance().logDebug ("BrowserAuth::showProgress:", "authenticated: " + juce::String (authenticated ? "true" : "false"));
    if (onShowSplash)
        onShowSplash ("loading...");
}

void BrowserAuth::showLogin()
{
    VeskLogger::getInstance().logDebug ("BrowserAuth::showLogin:", "authenticated: " + juce::String (authenticated ? "true" : "false"));
    // Cleared before the callback runs, so onShowLogin sees the signed-out state; the log line
    // above tells the previous one.
    authenticated = false;
    if (onShowLogin)
        onShowLogin();
}

//==============================================================================
bool BrowserAuth::openAuthUrlInBrowser()
{
    // An address already held is opened again without a request, so repeated calls stay with the
    // same attempt.
    if (authUrl.isEmpty())
    {
        authUrl = getAuthUrl (attemptId);
        if (authUrl.isEmpty())
            return false;
        // A fresh page address makes this attempt wait for the browser again.
        clientId = attemptId;
        apiUrl = getApiBaseUrl();
        code = waitingForBrowser;
        if (auto* handler = URIHandler::getInstance())
            handler->registerUriScheme (scheme, this);
    }
    // A renewal through a "refresh-api" link may have put the stored client id here; the page
    // belongs to attemptId, so the callback's token must be posted with that.
    clientId = attemptId;
    return openInBrowser != nullptr && openInBrowser (authUrl);
}

bool BrowserAuth::openRoute (const juce::URL& url)
{
    // The text includes the URL's parameters. It is empty until a reply has brought the route, and
    // then nothing is opened.
    const auto text = url.toString (true);
    if (text.isEmpty())
        return false;
    return openInBrowser != nullptr && openInBrowser (text);
}

bool BrowserAuth::openMyAccount() { return openRoute (myAccountUrl); }
bool BrowserAuth::openAccountDashboard() { return openRoute (accountDashboardUrl); }
