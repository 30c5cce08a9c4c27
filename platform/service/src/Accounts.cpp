/*
 * Keeps users, teams and issued API keys in memory and runs the sign-in that produces those keys.
 * Control passes from createAttempt to completeAttempt, which binds a one-time token to the
 * attempt and a user, then to redeem, which trades the token for a key, and later requests
 * identify themselves through userForKey. Methods ending in Locked expect the mutex to be held
 * already; the public ones take it themselves, and as it is not recursive they must not call one
 * another. Key records go to the state file, while attempts and tokens exist in memory alone.
 */
#include "Accounts.h"

#include "ApiError.h"
#include "QueryMatcher.h"
#include "Secrets.h"
#include "StateFile.h"

#include <algorithm>

namespace service
{

namespace
{
// Wall-clock time, because the creation time of a key is stored and must still mean something
// after a restart. Lifetimes use the steady clock instead, so setting the system clock cannot
// stretch or cut them.
long long nowSeconds() { return std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch()).count(); }
} // namespace

Accounts::Accounts (StateFile& f)
    : file (f)
{
}

// Affects tokens issued from now on; completeAttempt fixes the expiry of a token when it issues
// it.
void Accounts::setTokenLifetime (std::chrono::milliseconds lifetime)
{
    std::lock_guard<std::mutex> g (lock);
    tokenLifetime = lifetime;
}

// Also affects attempts that are already open, since their end is worked out from the creation
// time at every check.
void Accounts::setAttemptLifetime (std::chrono::milliseconds lifetime)
{
    std::lock_guard<std::mutex> g (lock);
    attemptLifetime = lifetime;
}

// ---------------------------------------------------------------------------
// Whole state

void Accounts::clearLocked()
{
    // keyByHash holds positions in keys, and attemptOrder refers to attempts by id, so each pair
    // has to be emptied together.
    userList.clear();
    teams.clear();
    keys.clear();
    keyByHash.clear();
    attempts.clear();
    attemptOrder.clear();
    tokens.clear();
}

void Accounts::seedLocked()
{
    // Replaces teams and users but leaves keys and sign-in state as they are. The last user has an
    // empty teamId, which means no team.
    teams = { { "team-harbor", "Harbor Sound" } };
    userList = {
        { "user-ada", "ada", "Ada Lindqvist", "ada@example.test", "Ada Lindqvist", "team-harbor", true },
        { "user-bram", "bram", "Bram Okafor", "bram@example.test", "Bram Okafor", "team-harbor", true },
        { "user-cleo", "cleo", "Cleo Marchetti", "cleo@example.test", "Cleo Marchetti", "", false },
    };
}

// Works on a copied image, so it needs no lock. The names written here must match those loadLocked
// reads: a mismatch raises no error there but silently yields the default.
void Accounts::toJson (const Image& image, Json& j)
{
    Json t = Json::array();
    for (const auto& team : image.teams)
        t.push_back ({ { "id", team.id }, { "name", team.name } });
    j["teams"] = t;
    Json u = Json::array();
    for (const auto& user : image.users)
        u.push_back ({ { "id", user.id },
                       { "userName", user.userName },
                       { "humanName", user.humanName },
                       { "email", user.email },
                       { "displayName", user.displayName },
                       { "teamId", user.teamId },
                       { "agreedToOrvantaAnalytics", user.agreedToAnalytics } });
    j["users"] = u;
    Json k = Json::array();
    for (const auto& key : image.keys)
        k.push_back ({ { "keyHash", key.keyHash }, { "clientId", key.clientId }, { "userId", key.userId }, { "created", key.created } });
    j["apiKeys"] = k;
}

void Accounts::loadLocked (const Json& j)
{
    // This also discards open attempts and unredeemed tokens, which the stored state does not
    // contain.
    clearLocked();
    for (const auto& t : j.value ("teams", Json::array()))
        teams.push_back ({ t.value ("id", ""), t.value ("name", "") });
    for (const auto& u : j.value ("users", Json::array()))
        userList.push_back ({ u.value ("id", ""), u.value ("userName", ""), u.value ("humanName", ""), u.value ("email", ""), u.value ("displayName", ""),
                              u.value ("teamId", ""), u.value ("agreedToOrvantaAnalytics", true) });
    for (const auto& k : j.value ("apiKeys", Json::array()))
        addKeyLocked ({ k.value ("keyHash", ""), k.value ("clientId", ""), k.value ("userId", ""), k.value ("created", 0LL) });
}

// Takes a change in the shape redeem appends. Applying one twice is harmless, since addKeyLocked
// skips a hash it already knows; changes without an "apiKey" object are ignored.
void Accounts::applyLocked (const Json& change)
{
    if (change.contains ("apiKey") && change["apiKey"].is_object())
    {
        const auto& k = change["apiKey"];
        addKeyLocked ({ k.value ("keyHash", ""), k.value ("clientId", ""), k.value ("userId", ""), k.value ("created", 0LL) });
    }
}

void Accounts::addKeyLocked (KeyRecord record)
{
    if (record.keyHash.empty() || keyByHash.count (record.keyHash) > 0)
        return;
    // The position is taken before the push, so it is the index the record is about to get. It
    // stays right because keys only grows at the end or is cleared whole.
    keyByHash[record.keyHash] = keys.size();
    keys.push_back (std::move (record));
}

// ---------------------------------------------------------------------------
// Users

const User* Accounts::userByIdLocked (const std::string& id) const
{
    for (const auto& u : userList)
        if (u.id == id)
            return &u;
    return nullptr;
}

// Ids must match exactly, user names and e-mail addresses in any case; the first match in list
// order wins. The pointer leads into userList, so it must not be used after the lock is released.
const User* Accounts::findUserLocked (const std::string& selector) const
{
    const auto lower = QueryMatcher::toLower (selector);
    for (const auto& u : userList)
        if (u.id == selector || QueryMatcher::toLower (u.userName) == lower || QueryMatcher::toLower (u.email) == lower)
            return &u;
    return nullptr;
}

std::vector<User> Accounts::users() const
{
    std::lock_guard<std::mutex> g (lock);
    return userList;
}

std::optional<User> Accounts::userById (const std::string& id) const
{
    std::lock_guard<std::mutex> g (lock);
    if (const auto* u = userByIdLocked (id))
        return *u;
    return std::nullopt;
}

std::optional<Team> Accounts::teamById (const std::string& id) const
{
    std::lock_guard<std::mutex> g (lock);
    // An empty id stands for "no team" and must not match a team stored without an id.
    for (const auto& t : teams)
        if (! id.empty() && t.id == id)
            return t;
    return std::nullopt;
}

std::vector<User> Accounts::teamMembers (const std::string& teamId) const
{
    std::lock_guard<std::mutex> g (lock);
    std::vector<User> out;
    for (const auto& u : userList)
        if (! teamId.empty() && u.teamId == teamId)
            out.push_back (u);
    return out;
}

std::string Accounts::resolveMemberId (const std::string& idOrEmail) const
{
    std::lock_guard<std::mutex> g (lock);
    // An exact id wins over an e-mail address. Input that matches neither comes back unchanged, so
    // the result alone does not prove that the user exists.
    if (userByIdLocked (idOrEmail) != nullptr)
        return idOrEmail;
    const auto lower = QueryMatcher::toLower (idOrEmail);
    for (const auto& u : userList)
        if (QueryMatcher::toLower (u.email) == lower)
            return u.id;
    return idOrEmail;
}

std::string Accounts::nameOf (const std::string& id) const
{
    std::lock_guard<std::mutex> g (lock);
    if (const auto* user = userByIdLocked (id))
        return user->displayName;
    for (const auto& t : teams)
        if (t.id == id)
            return t.name;
    return id;
}

// ---------------------------------------------------------------------------
// Sign-in

void Accounts::dropExpiredLocked (std::chrono::steady_clock::time_point now)
{
    // The queue is oldest first, so the loop can stop at the first entry still alive, unless there
    // are too many attempts, when live ones go too.
    while (! attemptOrder.empty() && (attemptOrder.front().first + attemptLifetime < now || attempts.size() > maxAttempts))
    {
        // Say an attempt is created at 0 s and again at 300 s, with a lifetime of 600 s. Just
        // after 600 s the first entry is popped, but the attempt now carries 300 s and survives
        // until its second entry expires.
        const auto [created, id] = attemptOrder.front();
        attemptOrder.pop_front();
        // An attempt asked for again was queued again; only its newest entry counts.
        if (auto it = attempts.find (id); it != attempts.end() && it->second.created == created)
            attempts.erase (it);
    }
    // An attempt asked for again and again leaves stale entries behind: keep
    // the queue within bounds too.
    if (attemptOrder.size() > 2 * maxAttempts)
    {
        // Rebuilt with one entry per attempt. The map runs in id order, so the sort is needed to
        // put the oldest first again.
        attemptOrder.clear();
        for (const auto& [id, attempt] : attempts)
            attemptOrder.emplace_back (attempt.created, id);
        std::sort (attemptOrder.begin(), attemptOrder.end());
    }
    // Used tokens stay until they expire, which lets redeem tell "already used" from "unknown" in
    // the meantime.
    for (auto it = tokens.begin(); it != tokens.end();)
        it = it->second.expires < now ? tokens.erase (it) : std::next (it);
}

void Accounts::createAttempt (const std::string& attemptId)
{
    std::lock_guard<std::mutex> g (lock);
    // Read under the lock, so entries join the queue in time order.
    const auto now = std::chrono::steady_clock::now();
    // Creates the attempt if it is new; for one still open, the lifetime starts afresh below.
    auto& attempt = attempts[attemptId];
    if (attempt.completed)
        return; // a completed attempt stays completed
    attempt.created = now;
    attemptOrder.emplace_back (now, attemptId);
    // Runs after the insertion so that the new attempt counts towards the limit; being last in the
    // queue, it is the last to be evicted.
    dropExpiredLocked (now);
}

bool Accounts::attemptOpen (const std::string& attemptId) const
{
    std::lock_guard<std::mutex> g (lock);
    auto it = attempts.find (attemptId);
    // Checks the lifetime itself, because an expired attempt remains in the map until the next
    // cleanup.
    return it != attempts.end() && ! it->second.completed && std::chrono::steady_clock::now() <= it->second.created + attemptLifetime;
}

std::optional<std::string> Accounts::completeAttempt (const std::string& attemptId, const std::string& userSelector)
{
    std::lock_guard<std::mutex> g (lock);
    const auto now = std::chrono::steady_clock::now();
    dropExpiredLocked (now);
    auto it = attempts.find (attemptId);
    if (it == attempts.end() || it->second.completed)
        return std::nullopt;
    // Looked up before the attempt is marked completed, so an unknown user leaves it open for
    // another try.
    const auto* user = findUserLocked (userSelector);
    if (user == nullptr)
        throw ApiError::notFound ("unknown user");
    it->second.completed = true;
    const auto token = Secrets::randomHex (24);
    tokens[token] = { attemptId, user->id, now + tokenLifetime, false };
    return token;
}

std::pair<User, std::string> Accounts::redeem (const std::string& token, const std::string& clientId)
{
    std::lock_guard<std::mutex> g (lock);
    auto it = tokens.find (token);
    if (it == tokens.end())
        throw ApiError::signInRefused ("unknown sign-in token");
    if (it->second.used)
        throw ApiError::signInRefused ("the sign-in token was already used");
    // Needed although expired tokens get swept, since redeem does not run the sweep itself.
    if (std::chrono::steady_clock::now() > it->second.expires)
        throw ApiError::signInRefused ("the sign-in token has expired");
    // The client id must equal the attempt id. It is stored with the key, and userForKey demands
    // the same one again.
    if (it->second.attemptId != clientId)
        throw ApiError::signInRefused ("the sign-in token belongs to another sign-in");
    const auto* user = userByIdLocked (it->second.userId);
    if (user == nullptr)
        throw ApiError::signInRefused ("the user of this sign-in no longer exists");

    // The plain key leaves through the return value; the record holds just its hash.
    const auto key = Secrets::randomHex (20);
    KeyRecord record { Secrets::sha256Hex (key), clientId, user->id, nowSeconds() };
    file.append (
        { { "apiKey", { { "keyHash", record.keyHash }, { "clientId", record.clientId }, { "userId", record.userId }, { "created", record.created } } } });
    // Only a key that reached the disk is handed out and uses the token up.
    addKeyLocked (std::move (record));
    it->second.used = true;
    return { *user, key };
}

User Accounts::userForKey (const std::string& apiKey, const std::string& clientId) const
{
    if (apiKey.empty() || clientId.empty())
        throw ApiError::notSignedIn();
    // Hashed before locking, to keep the work under the lock short.
    const auto hash = Secrets::sha256Hex (apiKey);
    std::lock_guard<std::mutex> g (lock);
    if (auto it = keyByHash.find (hash); it != keyByHash.end())
    {
        const auto& k = keys[it->second];
        if (Secrets::equalConstantTime (k.keyHash, hash) && k.clientId == clientId)
            if (const auto* user = userByIdLocked (k.userId))
                return *user;
    }
    // An unknown key, a wrong client id and a vanished user all end here, so the caller cannot
    // tell which it was.
    throw ApiError::notSignedIn();
}

} // namespace service
