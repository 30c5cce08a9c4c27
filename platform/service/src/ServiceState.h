#pragma once

#include "Catalogue.h"
#include "Json.h"

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvsvc
{

class TestHooks;

// Everything the service knows besides the catalogue: users and teams, issued
// API keys (kept only as hashes), sign-in attempts and one-time tokens,
// collections with their members, versions, access lists and change history,
// and each user's last posted collection tree. Every public operation takes
// the one lock, so handlers on the server's threads see a consistent state;
// every change is written to the data folder before the reply goes out.
class ServiceState
{
public:
    struct User
    {
        std::string id, userName, humanName, email, displayName, teamId;
        bool agreedToAnalytics = true;
    };

    ServiceState (const Catalogue& catalogue, TestHooks& hooks);

    // Reads "<dataFolder>/state.json" when present; with seed set, a data
    // folder without state gets the demo users and collections.
    void open (const std::string& dataFolder, bool seed);
    bool isSeeded() const;
    void resetToSeed();

    void setTokenLifetime (std::chrono::milliseconds lifetime);
    void setBaseUrl (const std::string& url);

    // Sign-in.
    void createAttempt (const std::string& attemptId);
    bool attemptExists (const std::string& attemptId) const;
    std::vector<User> users() const;
    std::string issueToken (const std::string& attemptId, const std::string& userSelector);
    Json identify (const std::string& token, const std::string& clientId);
    Json refreshKey (const std::string& apiKey, const std::string& clientId);

    // The user a key and client id pair belongs to; throws "not signed in".
    User authenticate (const std::string& apiKey, const std::string& clientId) const;
    User authenticateBody (const Json& body, const char* keyName = "ApiKey", const char* clientName = "ClientId") const;

    // Collections.
    Json userCollections (const User& user) const;
    void postTree (const User& user, const Json& body);
    Json manage (const User& user, const Json& body);
    void remove (const User& user, const Json& body);
    void unsubscribe (const User& user, const Json& body);
    long long modifyMembers (const User& user, const Json& body);
    Json history (const User& user, const Json& body);
    Json share (const User& user, const Json& body);
    Json shareInfo (const User& user, const std::string& collectionId) const;
    Json setOwner (const User& user, const Json& body);

    // Sound ids of a collection the user may read; nothing for other ids.
    std::optional<std::set<std::string>> readableMembers (const User& user, const std::string& collectionId) const;

    // The next version answer jumps by this much more than 1 (test hook).
    void addVersionOffset (long long offset);

private:
    struct Team
    {
        std::string id, name;
    };
    struct KeyRecord
    {
        std::string keyHash, clientId, userId;
        long long created = 0;
    };
    struct Member
    {
        std::string soundId, libraryId, collectionId;
        Json local; // the uploaded local-sound object, null for catalogue sounds
        long long version = 0;
    };
    struct Collection
    {
        std::string id, name, description, icon, iconColor, ownerId;
        std::vector<std::string> readers, writers, admins, teamReaders, teamWriters, teamAdmins;
        int teamAccess = 0;
        long long version = 0;
        long long sequence = 0;
        std::vector<Member> members;
        std::map<std::string, long long> removed;
        std::set<std::string> leftUsers;
    };
    struct Placement
    {
        std::string parentId;
        long long order = 0;
    };
    struct Token
    {
        std::string attemptId, userId;
        std::chrono::steady_clock::time_point expires;
        bool used = false;
    };

    void seedLocked();
    void saveLocked() const;
    void loadLocked (const Json& j);
    Json toJsonLocked() const;

    const User* findUser (const std::string& idOrNameOrEmail) const;
    const User* findUserById (const std::string& id) const;
    std::string resolveMemberId (const std::string& idOrEmail) const;
    Collection& requireCollection (const std::string& id);
    const Collection& requireCollection (const std::string& id) const;
    int accessLevel (const Collection& c, const User& u) const;
    void requireLevel (const Collection& c, const User& u, int level, const char* what) const;
    bool isShared (const Collection& c) const;
    void bumpVersion (Collection& c);

    std::vector<std::string> idsUp (const User& u, const std::string& collectionId) const;
    std::string effectiveParent (const User& u, const std::string& collectionId) const;
    Json collectionJson (const Collection& c, const User& u, bool withChildren) const;
    Json memberSoundJson (const Member& m) const;
    Json signInReply (const User& u, const std::string& apiKey, const std::string& clientId) const;
    std::string newKeyFor (const std::string& userId, const std::string& clientId);

    const Catalogue& catalogue;
    TestHooks& hooks;
    mutable std::recursive_mutex lock;

    std::string dataFolder;
    std::string baseUrl;
    bool seeded = false;
    std::chrono::milliseconds tokenLifetime { 120000 };
    long long nextSequence = 1;
    long long pendingVersionOffset = 0;

    std::vector<User> userList;
    std::vector<Team> teams;
    std::vector<KeyRecord> keys;
    std::map<std::string, Collection> collections;
    std::map<std::string, std::map<std::string, Placement>> trees;

    std::map<std::string, std::chrono::steady_clock::time_point> attempts;
    std::map<std::string, Token> tokens;
};

} // namespace orvsvc
