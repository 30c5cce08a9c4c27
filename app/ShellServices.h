#pragma once

#include <juce_analytics/juce_analytics.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

class DatabaseAccount;
class VeskDatabase;

// What the application object needs of the subsystems around it that have
// owners of their own: sign-in (VeskAuth), the connection tracker with
// offline mode, the sign-in callback URIs (URIHandler), the collection-sync
// summary (CollectionStates), the analytics destination
// (QFNAnalyticsDestination) and the audio device monitor. Each owner plugs
// its object in behind these operations; DefaultShellServices answers until
// then. Everything here is called on the message thread.
class ShellServices
{
public:
    // Sign-in states, as VeskAuth reports them.
    enum SignInStatus : int
    {
        signInNone = 0,
        signInFailed = 1,
        signInInProgress = 2,
        signedIn = 4,
        signedInOffline = 8
    };

    // Sign-in modes of startAuthentication: a normal sign-in, or one while
    // the connection tracker reports no connection.
    enum SignInMode : int
    {
        signInNormal = 0,
        signInWithoutConnection = 4
    };

    // Told of every sign-in status change, on the message thread.
    class SignInListener
    {
    public:
        virtual ~SignInListener() = default;
        virtual void signInStatusChanged (int status) = 0;
    };

    virtual ~ShellServices() = default;

    // Sign-in (VeskAuth).
    virtual void addSignInListener (SignInListener* listener) = 0;
    virtual void removeSignInListener (SignInListener* listener) = 0;
    virtual void startAuthentication (int mode) = 0;
    virtual int getSignInStatus() const = 0;
    virtual juce::String getClientId() const = 0;
    // The signed-in user's record says the user agreed to analytics.
    virtual bool userAgreedToAnalytics() const = 0;

    // Creates offline mode, makes the connection tracker check the
    // connection now and returns its connected flag.
    virtual bool checkConnectionNow() = 0;

    // Routes a sign-in callback URI of the registered scheme; false when
    // the text is not one (URIHandler::handleUri).
    virtual bool handleUri (const juce::String& text) = 0;

    // True while any collection's sync has not finished
    // (CollectionStates::isSyncing).
    virtual bool isCollectionSyncRunning() = 0;

    // The destination that sends analytics events to the service, its
    // sending switched on or off; null when there is none.
    virtual std::unique_ptr<juce::AnalyticsDestination> createAnalyticsDestination (bool sending) = 0;

    // The name of the audio device the device monitor opened (empty: none).
    virtual juce::String getOpenedAudioDeviceName() = 0;

    // The sign-in screen's button: opens the service's sign-in page in the
    // browser; false when there is none to open.
    virtual bool openSignInPage() { return false; }
    // Signs out; unless silent, a new sign-in starts.
    virtual void logout (bool silent) { juce::ignoreUnused (silent); }
    // The signed-in account as the database sees it (null: none).
    virtual std::shared_ptr<DatabaseAccount> getDatabaseAccount() { return {}; }
    // The database object of the main component gets the account; the
    // store receives the e-mail of each settled sign-in (the last login).
    virtual void attachDatabase (VeskDatabase* database, std::function<void (const juce::String& email)> lastLoginStore)
    {
        juce::ignoreUnused (database, lastLoginStore);
    }
};
