#pragma once

#include "cloud/account/URIListener.h"

#include <juce_events/juce_events.h>

#include <functional>

// One sign-in attempt on behalf of VeskAuth: with a stored sign-in it asks
// the service for a fresh key, otherwise it fetches the address of the
// service's sign-in page, which the sign-in screen opens in the browser;
// the page then sends the browser to "orvanta://auth/<token>", which a
// second launch hands to this object, and the token is traded for the key.
// Every attempt ends with the attempt's response file and a change message.
//
// Message thread. The requests are blocking, but bounded in time (connect
// and whole transfer), and run without any lock of VeskAuth held.
class BrowserAuth : public URIListener, public juce::ChangeBroadcaster, public juce::DeletedAtShutdown
{
public:
    // The authenticator codes of an attempt.
    enum Code : int
    {
        failedCode = 0,
        waitingForBrowser = 3,
        authenticatedCode = 5
    };

    static constexpr const char* scheme = "Orvanta";

    ~BrowserAuth() override;
    static BrowserAuth* getInstance();

    bool startAuthentication (const juce::String& attemptId, int mode);
    void uriReceived (std::string scheme, std::string uri) override;

    // The sign-in screen's button: fetches the page address when needed and
    // hands it to the browser launcher.
    bool openAuthUrlInBrowser();
    bool openMyAccount();
    bool openAccountDashboard();
    bool isAuthenticated() const { return authenticated && code == authenticatedCode; }
    int getCode() const { return code; }

    juce::String getAuthUrl (const juce::String& attemptId);
    juce::var refreshApiKey();
    juce::var makePostRequest (const juce::URL& url, const juce::String& body);
    static juce::String createUserRequestJson (const juce::String& clientId, const juce::String& apiKey);
    juce::String createAuthResponseJson (const juce::var& reply, int code) const;
    void handleAuthResponse (const juce::var& reply, int code);
    void showProgress();
    void showLogin();

    static juce::String getApiBaseUrl();
    static juce::String getAuthenticateUrl();
    static juce::String getIdentifyUrl();
    static juce::String getRefreshApiKeyUrl();

    // The host of a callback URI ("auth" for the sign-in callback).
    static juce::String getUriHost (const juce::String& uri);
    // True for a "success" reply that carries a key.
    static bool isAcceptedReply (const juce::var& reply);

    // What the window shows: the splash with a text, or the sign-in screen.
    std::function<void (const juce::String& text)> onShowSplash;
    std::function<void()> onShowLogin;
    // Opens a web page; by default the desktop launcher.
    std::function<bool (const juce::String& url)> openInBrowser;

    void setTimeouts (int connectMs, int totalMs);

private:
    BrowserAuth();
    template <typename>
    friend class SharedInstance;

    bool openRoute (const juce::URL& url);
    juce::String apiRequestHeaders() const;

    juce::var reply;
    juce::String authUrl, apiUrl, attemptId, clientId;
    juce::URL accountDashboardUrl, myAccountUrl;
    bool authenticated = false;
    int mode = 0;
    int code = failedCode;
    int connectTimeoutMs = 10000, totalTimeoutMs = 20000;

    JUCE_DECLARE_NON_COPYABLE (BrowserAuth)
};
