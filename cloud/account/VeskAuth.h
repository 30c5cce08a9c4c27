#pragma once

#include <juce_events/juce_events.h>

#include <vector>

// The sign-in state of the process: the credentials every request to the
// service carries, the signed-in user, the user's web pages and the
// libraries of the sign-in reply. One instance (getInstance); the records
// are replaced on every sign-in and cleared on sign-out.
//
// The credentials and records are read from request threads (the API
// client's pool, the analytics thread), so they are kept under a lock and
// handed out as copies.
class VeskAuth : public juce::DeletedAtShutdown
{
public:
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

private:
    VeskAuth();
    template <typename>
    friend class SharedInstance;

    mutable juce::CriticalSection lock;
    juce::String apiKey, clientId;
    UserInfo user;
    Routes routes;
    std::vector<LibraryInfo> libraries;

    JUCE_DECLARE_NON_COPYABLE (VeskAuth)
};
