#pragma once

#include "core/VeskBroadcaster.h"
#include "core/VeskListener.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

class VeskAuth;

// Told of every change of the sign-in status, on the message thread.
class VeskAuthListener : public VeskListener
{
public:
    virtual void authStatusChanged (VeskAuth* auth, int status) = 0;
};

// The sign-in state of the process: the credentials every request to the
// service carries, the signed-in user, the user's web pages and the
// libraries of the sign-in reply. One instance (getInstance); the records
// are replaced on every sign-in and cleared on sign-out.
//
// The credentials and records are read from request threads (the API
// client's pool, the analytics thread), so they are kept under a lock and
// handed out as copies.
class VeskAuth : public VeskBroadcaster, public juce::ChangeListener, public juce::DeletedAtShutdown
{
public:
    enum AuthStatus : int
    {
        failed = 1,
        inProgress = 2,
        signedIn = 4,
        signedInOffline = 8
    };

    enum Mode : int
    {
        normalStart = 0,
        offlineStart = 4
    };

    // The user's team, from the reply's "team" object.
    struct TeamInfo
    {
        TeamInfo() = default;
        explicit TeamInfo (const juce::var& json);

        juce::String id, name;
        juce::NamedValueSet members;
    };

    // The signed-in user, from the reply's "user" object.
    struct UserInfo
    {
        UserInfo() = default;
        explicit UserInfo (const juce::var& json);

        // Empties the texts; the consent flag keeps its value.
        void clear();

        juce::String userName, humanName, email, displayName, digest, id;
        bool agreedToOrvantaAnalytics = true;
    };

    // The user's web pages, from the reply's "routes" object.
    struct Routes
    {
        Routes() = default;
        explicit Routes (const juce::var& json);

        juce::String Account_Dashboard, My_Account, My_Team;
    };

    // One library of the sign-in reply, with its child libraries.
    struct LibraryInfo
    {
        LibraryInfo() = default;
        explicit LibraryInfo (const juce::var& json);

        // The libraries of a JSON array (empty for anything else).
        static std::vector<LibraryInfo> listFromJson (const juce::var& json);

        juce::String id, name, description, iconUrl, artworkUrl;
        std::vector<LibraryInfo> childLibraries;
    };

    ~VeskAuth() override;

    // The one instance; null once it has been deleted at shutdown.
    static VeskAuth* getInstance();

    juce::String getApiKey() const;
    juce::String getClientId() const;
    void setCredentials (const juce::String& apiKey, const juce::String& clientId);

    UserInfo getUser() const;
    void setUser (const UserInfo& user);
    Routes getRoutes() const;
    void setRoutes (const Routes& routes);
    std::vector<LibraryInfo> getLibraries() const;
    void setLibraries (std::vector<LibraryInfo> libraries);

    // Reads the records and credentials of a sign-in reply ("apiKey",
    // "clientId", "user", "routes", "libraries").
    void applySignInReply (const juce::var& reply);
    // Clears the credentials and the user record.
    void signOut();

    //==============================================================================
    // The sign-in itself. Message thread; no lock is held while the
    // browser sign-in talks to the service.
    void startAuthentication (int mode);
    void logout (bool silent);
    void handleResponse();
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    // The connection tracker's news: signed in and signed in offline turn
    // into each other.
    void connectionChanged (bool connected);

    bool parseAuthApi();
    bool parseAuthResponse (const juce::var& reply);
    int parseAuthResponseFile (const juce::File& file);
    int getAuthenticatorStatusCode (const juce::File& file);

    static bool writeAuthFile (const juce::String& apiKey, const juce::String& clientId, const juce::String& apiUrl);
    static juce::File getAuthFile();
    // The user, team and routes of the last sign-in, kept for an offline start.
    static juce::File getCachedUserFile();
    juce::File getResponseFile() const;
    static void resetStoredApiUrl();

    void notifyListeners (bool async);
    void addListener (VeskAuthListener* listener);
    void removeListener (VeskAuthListener* listener);

    int getStatus() const;
    int getMode() const;
    juce::String getApiUrl() const;
    juce::String getAttemptId() const;
    TeamInfo getTeam() const;
    int getAuthenticatorStatus() const;
    // Sets the status without telling anybody (the offline start).
    void setStatus (int newStatus);

    // Stores the e-mail of a settled attempt as the last login (the
    // database, when there is one).
    void setLastLoginStore (std::function<void (const juce::String& email)> store);

    // The one text of a JSON object written on one line, with "\r\n" ends.
    static juce::String toOneLineJson (const juce::var& object);

private:
    bool loadCachedUser();
    void storeCachedUser (const juce::var& reply) const;
    static juce::String newAttemptId();

    VeskAuth();
    template <typename>
    friend class SharedInstance;

    mutable juce::CriticalSection lock;
    juce::String apiKey, clientId;
    int status = inProgress;
    int mode = normalStart;
    juce::String apiUrl;
    TeamInfo team;
    UserInfo user;
    Routes routes;
    int authenticatorStatus = 0;
    juce::String attemptId;
    bool listeningToBrowser = false;
    std::function<void (const juce::String&)> lastLoginStore;
    std::vector<LibraryInfo> libraries;

    JUCE_DECLARE_NON_COPYABLE (VeskAuth)
};
