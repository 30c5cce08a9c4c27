#pragma once

#include "Json.h"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace service
{

class StateFile;

struct User
{
    std::string id, userName, humanName, email, displayName, teamId;
    bool agreedToAnalytics = true;
};

struct Team
{
    std::string id, name;
};

// Users and teams, the API keys issued to them (kept only as hashes), and
// the sign-in: attempts the application opened and the one-time tokens that
// complete them. Guarded by a lock of its own; a new key reaches the state
// file before it is handed out.
class Accounts
{
public:
    explicit Accounts (StateFile& file);

    void setTokenLifetime (std::chrono::milliseconds lifetime);
    void setAttemptLifetime (std::chrono::milliseconds lifetime);

    // Sign-in. An attempt is open from its creation until it completes or
    // its lifetime ends; the oldest attempts make room when there are too many.
    void createAttempt (const std::string& attemptId);
    bool attemptOpen (const std::string& attemptId) const;
    // Completes an open attempt for the chosen user (id, user name or e-mail
    // address) and gives its one-time token. Throws "not found" for an
    // unknown user; returns nothing when the attempt is not open.
    std::optional<std::string> completeAttempt (const std::string& attemptId, const std::string& userSelector);
    // Trades an unused token of the attempt for a new API key.
    std::pair<User, std::string> redeem (const std::string& token, const std::string& clientId);
    User userForKey (const std::string& apiKey, const std::string& clientId) const;

    std::vector<User> users() const;
    std::optional<User> userById (const std::string& id) const;
    std::optional<Team> teamById (const std::string& id) const;
    std::vector<User> teamMembers (const std::string& teamId) const;
    // Invitations name members by e-mail address; a known address becomes the user's id.
    std::string resolveMemberId (const std::string& idOrEmail) const;
    // A user's display name, a team's name, or the id itself.
    std::string nameOf (const std::string& id) const;

    static constexpr size_t maxAttempts = 10000;

private:
    friend class ServiceState;
    struct KeyRecord
    {
        std::string keyHash, clientId, userId;
        long long created = 0;
    };
    struct Attempt
    {
        std::chrono::steady_clock::time_point created;
        bool completed = false;
    };
    struct Token
    {
        std::string attemptId, userId;
        std::chrono::steady_clock::time_point expires;
        bool used = false;
    };

    // What goes into a snapshot, copied under the lock and written after.
    struct Image
    {
        std::vector<User> users;
        std::vector<Team> teams;
        std::vector<KeyRecord> keys;
    };

    // Under the lock (the owner takes it for whole-state work).
    Image imageLocked() const { return { userList, teams, keys }; }
    static void toJson (const Image& image, Json& state);
    void clearLocked();
    void seedLocked();
    void loadLocked (const Json& state);
    void applyLocked (const Json& change);
    void dropExpiredLocked (std::chrono::steady_clock::time_point now);
    const User* findUserLocked (const std::string& selector) const;
    const User* userByIdLocked (const std::string& id) const;
    void addKeyLocked (KeyRecord record);

    StateFile& file;
    mutable std::mutex lock;
    std::chrono::milliseconds tokenLifetime { 120000 };
    std::chrono::milliseconds attemptLifetime { 600000 };
    std::vector<User> userList;
    std::vector<Team> teams;
    std::vector<KeyRecord> keys; // in issue order, as stored
    std::unordered_map<std::string, size_t> keyByHash;
    std::map<std::string, Attempt> attempts;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> attemptOrder; // oldest first
    std::map<std::string, Token> tokens;
};

} // namespace service
