#include "ServiceState.h"

#include "ApiError.h"
#include "CollectionHash.h"
#include "JsonFields.h"
#include "QueryMatcher.h"
#include "Secrets.h"
#include "TestHooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace orvsvc
{

namespace
{
const char* const reservedIds[] = { "myc", "stc", "syc", "mongoRootCollection" };
constexpr int maxTreeNodes = 20000;
constexpr int maxTreeDepth = 64;
constexpr int maxMembersPerCall = 1000;
constexpr int maxHistoryPage = 1000;

long long nowSeconds() { return std::chrono::duration_cast<std::chrono::seconds> (std::chrono::system_clock::now().time_since_epoch()).count(); }

void eraseValue (std::vector<std::string>& list, const std::string& v) { list.erase (std::remove (list.begin(), list.end(), v), list.end()); }

bool contains (const std::vector<std::string>& list, const std::string& v) { return std::find (list.begin(), list.end(), v) != list.end(); }

Json toList (const std::vector<std::string>& v)
{
    Json a = Json::array();
    for (const auto& s : v)
        a.push_back (s);
    return a;
}

std::vector<std::string> fromList (const Json& j, const char* key)
{
    std::vector<std::string> out;
    if (j.contains (key) && j[key].is_array())
        for (const auto& v : j[key])
            if (v.is_string())
                out.push_back (v.get<std::string>());
    return out;
}

// Applies posted access lists (viewer, editor, admin) to stored ones: with
// overwrite the posted lists replace the stored ones; without it each posted
// id takes the posted level and every other id keeps its own. An id listed
// at several levels keeps the highest; the owner never sits in a list.
void applyLists (std::vector<std::string>& readers, std::vector<std::string>& writers, std::vector<std::string>& admins,
                 const std::optional<std::vector<std::string>>& newReaders, const std::optional<std::vector<std::string>>& newWriters,
                 const std::optional<std::vector<std::string>>& newAdmins, bool overwrite, const std::string& ownerId)
{
    std::vector<std::pair<std::string, int>> levels;
    auto setLevel = [&] (const std::string& id, int level, bool keepHigher)
    {
        for (auto& e : levels)
            if (e.first == id)
            {
                e.second = keepHigher ? std::max (e.second, level) : level;
                return;
            }
        levels.emplace_back (id, level);
    };
    if (! overwrite)
    {
        for (const auto& id : readers)
            setLevel (id, 1, true);
        for (const auto& id : writers)
            setLevel (id, 2, true);
        for (const auto& id : admins)
            setLevel (id, 3, true);
    }
    std::vector<std::pair<std::string, int>> posted;
    auto post = [&] (const std::optional<std::vector<std::string>>& list, int level)
    {
        if (list)
            for (const auto& id : *list)
            {
                bool found = false;
                for (auto& e : posted)
                    if (e.first == id)
                    {
                        e.second = std::max (e.second, level);
                        found = true;
                    }
                if (! found)
                    posted.emplace_back (id, level);
            }
    };
    post (newReaders, 1);
    post (newWriters, 2);
    post (newAdmins, 3);
    for (const auto& e : posted)
        setLevel (e.first, e.second, false);

    readers.clear();
    writers.clear();
    admins.clear();
    for (const auto& e : levels)
    {
        if (e.first == ownerId)
            continue;
        (e.second == 1 ? readers : e.second == 2 ? writers : admins).push_back (e.first);
    }
}

void writeFileDurably (const std::string& path, const std::string& text)
{
    const auto tmp = path + ".tmp";
    const int fd = ::open (tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error ("cannot write " + tmp + ": " + std::strerror (errno));
    size_t done = 0;
    while (done < text.size())
    {
        const auto n = ::write (fd, text.data() + done, text.size() - done);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            ::close (fd);
            throw std::runtime_error ("cannot write " + tmp + ": " + std::strerror (errno));
        }
        done += static_cast<size_t> (n);
    }
    ::fsync (fd);
    ::close (fd);
    if (::rename (tmp.c_str(), path.c_str()) != 0)
        throw std::runtime_error ("cannot replace " + path + ": " + std::strerror (errno));
}
} // namespace

ServiceState::ServiceState (const Catalogue& c, TestHooks& h)
    : catalogue (c)
    , hooks (h)
{
}

void ServiceState::setTokenLifetime (std::chrono::milliseconds lifetime)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    tokenLifetime = lifetime;
}

void ServiceState::setBaseUrl (const std::string& url)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    baseUrl = url;
}

bool ServiceState::isSeeded() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return seeded;
}

void ServiceState::addVersionOffset (long long offset)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    pendingVersionOffset += offset;
}

// ---------------------------------------------------------------------------
// Persistence

void ServiceState::open (const std::string& folder, bool seed)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    dataFolder = folder;
    if (::mkdir (folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error ("cannot create the data folder " + folder + ": " + std::strerror (errno));

    std::ifstream in (folder + "/state.json");
    if (in)
    {
        std::stringstream ss;
        ss << in.rdbuf();
        Json j = Json::parse (ss.str(), nullptr, false);
        if (j.is_discarded() || ! j.is_object())
            throw std::runtime_error ("the state file " + folder + "/state.json is damaged; refusing to overwrite it");
        loadLocked (j);
        return;
    }
    if (seed)
        seedLocked();
    saveLocked();
}

void ServiceState::resetToSeed()
{
    std::lock_guard<std::recursive_mutex> g (lock);
    const bool wasSeeded = seeded;
    userList.clear();
    teams.clear();
    keys.clear();
    collections.clear();
    trees.clear();
    attempts.clear();
    tokens.clear();
    pendingVersionOffset = 0;
    nextSequence = 1;
    seeded = false;
    if (wasSeeded)
        seedLocked();
    saveLocked();
}

void ServiceState::seedLocked()
{
    seeded = true;
    teams = { { "team-harbor", "Harbor Sound" } };
    userList = {
        { "user-ada", "ada", "Ada Lindqvist", "ada@example.test", "Ada Lindqvist", "team-harbor", true },
        { "user-bram", "bram", "Bram Okafor", "bram@example.test", "Bram Okafor", "team-harbor", true },
        { "user-cleo", "cleo", "Cleo Marchetti", "cleo@example.test", "Cleo Marchetti", "", false },
    };

    auto make = [&] (const std::string& id, const std::string& name, const std::string& owner, const std::vector<std::string>& soundIds)
    {
        Collection c;
        c.id = id;
        c.name = name;
        c.ownerId = owner;
        c.iconColor = "0x10000001";
        c.version = 1;
        c.sequence = nextSequence++;
        for (const auto& s : soundIds)
            if (auto* sound = catalogue.findSound (s))
                c.members.push_back ({ sound->id, sound->libraryId, sound->collectionId, Json(), 1 });
        collections[id] = c;
        return &collections[id];
    };

    make ("col-ada-favourites", "Favourites", "user-ada",
          { "snd-foley-steps-001", "snd-foley-steps-002", "snd-foley-steps-003", "snd-air-city-004", "snd-air-nature-005" });
    auto* project =
        make ("col-ada-project", "Harbor Project", "user-ada",
              { "snd-foley-doors-001", "snd-foley-doors-002", "snd-foley-doors-003", "snd-foley-props-004", "snd-foley-props-005", "snd-air-weather-006" });
    project->description = "Sounds for the harbour scenes.";
    project->writers = { "user-bram" };
    auto* picks = make ("col-ada-project-doors", "Door Picks", "user-ada", { "snd-foley-doors-007", "snd-foley-doors-008" });
    picks->writers = { "user-bram" };
    make ("col-bram-ideas", "Ideas", "user-bram", { "snd-foley-props-010", "snd-foley-props-011", "snd-air-city-012" });
    make ("col-bram-streets", "Street Walla", "user-bram", { "snd-air-city-020", "snd-air-city-021" });
    make ("col-cleo-rain", "Rain Textures", "user-cleo", { "snd-air-weather-001", "snd-air-weather-002", "snd-air-weather-003", "snd-air-weather-004" });
    make ("col-cleo-birds", "Dawn Birds", "user-cleo", { "snd-air-nature-010", "snd-air-nature-011", "snd-air-nature-012" });

    trees["user-ada"]["col-ada-project-doors"] = { "col-ada-project", 0 };
    trees["user-bram"]["col-ada-project-doors"] = { "col-ada-project", 0 };
}

Json ServiceState::toJsonLocked() const
{
    Json j;
    j["format"] = 1;
    j["seeded"] = seeded;
    j["nextSequence"] = nextSequence;
    Json t = Json::array();
    for (const auto& team : teams)
        t.push_back ({ { "id", team.id }, { "name", team.name } });
    j["teams"] = t;
    Json u = Json::array();
    for (const auto& user : userList)
        u.push_back ({ { "id", user.id },
                       { "userName", user.userName },
                       { "humanName", user.humanName },
                       { "email", user.email },
                       { "displayName", user.displayName },
                       { "teamId", user.teamId },
                       { "agreedToOrvantaAnalytics", user.agreedToAnalytics } });
    j["users"] = u;
    Json k = Json::array();
    for (const auto& key : keys)
        k.push_back ({ { "keyHash", key.keyHash }, { "clientId", key.clientId }, { "userId", key.userId }, { "created", key.created } });
    j["apiKeys"] = k;
    Json cs = Json::array();
    for (const auto& [id, c] : collections)
    {
        Json cj;
        cj["id"] = c.id;
        cj["name"] = c.name;
        cj["description"] = c.description;
        cj["icon"] = c.icon;
        cj["iconColor"] = c.iconColor;
        cj["ownerId"] = c.ownerId;
        cj["readers"] = toList (c.readers);
        cj["writers"] = toList (c.writers);
        cj["admins"] = toList (c.admins);
        cj["teamReaders"] = toList (c.teamReaders);
        cj["teamWriters"] = toList (c.teamWriters);
        cj["teamAdmins"] = toList (c.teamAdmins);
        cj["teamAccess"] = c.teamAccess;
        cj["version"] = c.version;
        cj["sequence"] = c.sequence;
        Json ms = Json::array();
        for (const auto& m : c.members)
            ms.push_back (
                { { "soundId", m.soundId }, { "libraryId", m.libraryId }, { "collectionId", m.collectionId }, { "local", m.local }, { "version", m.version } });
        cj["members"] = ms;
        Json rm = Json::object();
        for (const auto& [sid, v] : c.removed)
            rm[sid] = v;
        cj["removed"] = rm;
        cj["leftUsers"] = toList (std::vector<std::string> (c.leftUsers.begin(), c.leftUsers.end()));
        cs.push_back (cj);
    }
    j["collections"] = cs;
    Json tr = Json::object();
    for (const auto& [userId, placements] : trees)
    {
        Json pj = Json::object();
        for (const auto& [cid, p] : placements)
            pj[cid] = { { "parent", p.parentId }, { "order", p.order } };
        tr[userId] = pj;
    }
    j["trees"] = tr;
    return j;
}

void ServiceState::loadLocked (const Json& j)
{
    seeded = j.value ("seeded", false);
    nextSequence = j.value ("nextSequence", 1LL);
    teams.clear();
    for (const auto& t : j.value ("teams", Json::array()))
        teams.push_back ({ t.value ("id", ""), t.value ("name", "") });
    userList.clear();
    for (const auto& u : j.value ("users", Json::array()))
        userList.push_back ({ u.value ("id", ""), u.value ("userName", ""), u.value ("humanName", ""), u.value ("email", ""), u.value ("displayName", ""),
                              u.value ("teamId", ""), u.value ("agreedToOrvantaAnalytics", true) });
    keys.clear();
    for (const auto& k : j.value ("apiKeys", Json::array()))
        keys.push_back ({ k.value ("keyHash", ""), k.value ("clientId", ""), k.value ("userId", ""), k.value ("created", 0LL) });
    collections.clear();
    for (const auto& cj : j.value ("collections", Json::array()))
    {
        Collection c;
        c.id = cj.value ("id", "");
        c.name = cj.value ("name", "");
        c.description = cj.value ("description", "");
        c.icon = cj.value ("icon", "");
        c.iconColor = cj.value ("iconColor", "0x10000001");
        c.ownerId = cj.value ("ownerId", "");
        c.readers = fromList (cj, "readers");
        c.writers = fromList (cj, "writers");
        c.admins = fromList (cj, "admins");
        c.teamReaders = fromList (cj, "teamReaders");
        c.teamWriters = fromList (cj, "teamWriters");
        c.teamAdmins = fromList (cj, "teamAdmins");
        c.teamAccess = cj.value ("teamAccess", 0);
        c.version = cj.value ("version", 0LL);
        c.sequence = cj.value ("sequence", 0LL);
        for (const auto& m : cj.value ("members", Json::array()))
            c.members.push_back ({ m.value ("soundId", ""), m.value ("libraryId", ""), m.value ("collectionId", ""), m.contains ("local") ? m["local"] : Json(),
                                   m.value ("version", 0LL) });
        const auto removed = cj.value ("removed", Json::object());
        for (auto it = removed.begin(); it != removed.end(); ++it)
            if (it.value().is_number_integer())
                c.removed[it.key()] = it.value().get<long long>();
        for (const auto& l : fromList (cj, "leftUsers"))
            c.leftUsers.insert (l);
        if (! c.id.empty())
            collections[c.id] = c;
    }
    trees.clear();
    const auto tr = j.value ("trees", Json::object());
    for (auto it = tr.begin(); it != tr.end(); ++it)
        for (auto p = it.value().begin(); p != it.value().end(); ++p)
            trees[it.key()][p.key()] = { p.value().value ("parent", ""), p.value().value ("order", 0LL) };
}

void ServiceState::saveLocked() const
{
    if (dataFolder.empty())
        return;
    writeFileDurably (dataFolder + "/state.json", toJsonLocked().dump (1, ' ', false, Json::error_handler_t::replace));
}

// ---------------------------------------------------------------------------
// Users

const ServiceState::User* ServiceState::findUserById (const std::string& id) const
{
    for (const auto& u : userList)
        if (u.id == id)
            return &u;
    return nullptr;
}

const ServiceState::User* ServiceState::findUser (const std::string& selector) const
{
    const auto lower = QueryMatcher::toLower (selector);
    for (const auto& u : userList)
        if (u.id == selector || QueryMatcher::toLower (u.userName) == lower || QueryMatcher::toLower (u.email) == lower)
            return &u;
    return nullptr;
}

std::string ServiceState::resolveMemberId (const std::string& idOrEmail) const
{
    // Invitations name members by e-mail address; a known address becomes the user's id.
    if (findUserById (idOrEmail) != nullptr)
        return idOrEmail;
    const auto lower = QueryMatcher::toLower (idOrEmail);
    for (const auto& u : userList)
        if (QueryMatcher::toLower (u.email) == lower)
            return u.id;
    return idOrEmail;
}

std::vector<ServiceState::User> ServiceState::users() const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return userList;
}

// ---------------------------------------------------------------------------
// Sign-in

void ServiceState::createAttempt (const std::string& attemptId)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    if (attempts.size() > 10000)
        attempts.erase (attempts.begin());
    attempts[attemptId] = std::chrono::steady_clock::now();
}

bool ServiceState::attemptExists (const std::string& attemptId) const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    return attempts.count (attemptId) > 0;
}

std::string ServiceState::issueToken (const std::string& attemptId, const std::string& userSelector)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    if (attempts.count (attemptId) == 0)
        throw ApiError::notFound ("unknown sign-in attempt");
    const auto* user = findUser (userSelector);
    if (user == nullptr)
        throw ApiError::notFound ("unknown user");

    const auto now = std::chrono::steady_clock::now();
    for (auto it = tokens.begin(); it != tokens.end();)
        it = (it->second.expires < now) ? tokens.erase (it) : std::next (it);

    const auto token = Secrets::randomHex (24);
    tokens[token] = { attemptId, user->id, now + tokenLifetime, false };
    return token;
}

Json ServiceState::identify (const std::string& token, const std::string& clientId)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    auto it = tokens.find (token);
    if (it == tokens.end())
        throw ApiError::signInRefused ("unknown sign-in token");
    if (it->second.used)
        throw ApiError::signInRefused ("the sign-in token was already used");
    if (std::chrono::steady_clock::now() > it->second.expires)
        throw ApiError::signInRefused ("the sign-in token has expired");
    if (it->second.attemptId != clientId)
        throw ApiError::signInRefused ("the sign-in token belongs to another sign-in");
    const auto* user = findUserById (it->second.userId);
    if (user == nullptr)
        throw ApiError::signInRefused ("the user of this sign-in no longer exists");
    it->second.used = true;
    const auto key = newKeyFor (user->id, clientId);
    saveLocked();
    return signInReply (*user, key, clientId);
}

std::string ServiceState::newKeyFor (const std::string& userId, const std::string& clientId)
{
    const auto key = Secrets::randomHex (20);
    keys.push_back ({ Secrets::sha256Hex (key), clientId, userId, nowSeconds() });
    return key;
}

Json ServiceState::refreshKey (const std::string& apiKey, const std::string& clientId)
{
    std::lock_guard<std::recursive_mutex> g (lock);
    const auto hash = Secrets::sha256Hex (apiKey);
    for (const auto& k : keys)
        if (Secrets::equalConstantTime (k.keyHash, hash) && k.clientId == clientId)
            if (const auto* user = findUserById (k.userId))
                return signInReply (*user, apiKey, clientId);
    throw ApiError::signInRefused ("unknown API key or client id");
}

Json ServiceState::signInReply (const User& u, const std::string& apiKey, const std::string& clientId) const
{
    Json user;
    user["userName"] = u.userName;
    user["humanName"] = u.humanName;
    user["email"] = u.email;
    user["displayName"] = u.displayName;
    user["digest"] = Secrets::sha256Hex (QueryMatcher::toLower (u.email)).substr (0, 32);
    user["id"] = u.id;
    user["agreedToOrvantaAnalytics"] = u.agreedToAnalytics;

    Json team = Json::object();
    for (const auto& t : teams)
        if (! u.teamId.empty() && t.id == u.teamId)
        {
            team["id"] = t.id;
            team["name"] = t.name;
            Json members = Json::object();
            for (const auto& other : userList)
                if (other.teamId == t.id)
                    members[other.id] = other.displayName;
            team["members"] = members;
        }

    Json libraries = Json::array();
    for (const auto* lib : catalogue.topLevelLibraries())
        libraries.push_back (catalogue.signInLibraryJson (*lib, baseUrl));

    Json reply;
    reply["status"] = "success";
    reply["apiKey"] = apiKey;
    reply["apiUrl"] = baseUrl;
    reply["clientId"] = clientId;
    reply["user"] = user;
    reply["team"] = team;
    reply["routes"] = { { "Account_Dashboard", baseUrl + "/account/dashboard" },
                        { "My_Account", baseUrl + "/account/profile" },
                        { "My_Team", baseUrl + "/account/team" } };
    reply["libraries"] = libraries;
    return reply;
}

ServiceState::User ServiceState::authenticate (const std::string& apiKey, const std::string& clientId) const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    if (apiKey.empty() || clientId.empty())
        throw ApiError::notSignedIn();
    const auto hash = Secrets::sha256Hex (apiKey);
    for (const auto& k : keys)
        if (Secrets::equalConstantTime (k.keyHash, hash) && k.clientId == clientId)
            if (const auto* user = findUserById (k.userId))
                return *user;
    throw ApiError::notSignedIn();
}

ServiceState::User ServiceState::authenticateBody (const Json& body, const char* keyName, const char* clientName) const
{
    const auto key = JsonFields::requireString (body, keyName, 256, true);
    const auto client = JsonFields::requireString (body, clientName, 256, true);
    return authenticate (key, client);
}

// ---------------------------------------------------------------------------
// Access

int ServiceState::accessLevel (const Collection& c, const User& u) const
{
    if (c.ownerId == u.id)
        return 4;
    int level = 0;
    if (contains (c.admins, u.id))
        level = 3;
    else if (contains (c.writers, u.id))
        level = 2;
    else if (contains (c.readers, u.id))
        level = 1;
    if (c.leftUsers.count (u.id) > 0)
        return level;

    auto inTeamList = [&] (const std::vector<std::string>& list) { return contains (list, u.id) || (! u.teamId.empty() && contains (list, u.teamId)); };
    if (inTeamList (c.teamAdmins))
        level = std::max (level, 3);
    else if (inTeamList (c.teamWriters))
        level = std::max (level, 2);
    else if (inTeamList (c.teamReaders))
        level = std::max (level, 1);

    // The team default reaches every member of the owner's team.
    if (c.teamAccess > 0 && ! u.teamId.empty())
        if (const auto* owner = findUserById (c.ownerId); owner != nullptr && owner->teamId == u.teamId)
            level = std::max (level, std::min (c.teamAccess, 3));
    return level;
}

void ServiceState::requireLevel (const Collection& c, const User& u, int level, const char* what) const
{
    static const char* names[] = { "no access", "Viewer", "Editor", "Admin", "Owner" };
    const int have = accessLevel (c, u);
    if (have < level)
        throw ApiError::accessDenied (std::string ("only an ") + names[level] + (level < 4 ? " or above" : "") + " may " + what
                                      + " this collection (your access: " + names[have] + ")");
}

bool ServiceState::isShared (const Collection& c) const
{
    return ! (c.readers.empty() && c.writers.empty() && c.admins.empty() && c.teamReaders.empty() && c.teamWriters.empty() && c.teamAdmins.empty()
              && c.teamAccess == 0);
}

ServiceState::Collection& ServiceState::requireCollection (const std::string& id)
{
    auto it = collections.find (id);
    if (it == collections.end())
        throw ApiError::notFound ("unknown collection: " + id);
    return it->second;
}

const ServiceState::Collection& ServiceState::requireCollection (const std::string& id) const
{
    auto it = collections.find (id);
    if (it == collections.end())
        throw ApiError::notFound ("unknown collection: " + id);
    return it->second;
}

void ServiceState::bumpVersion (Collection& c)
{
    c.version += 1 + pendingVersionOffset;
    pendingVersionOffset = 0;
}

// ---------------------------------------------------------------------------
// Placement in the user's tree

std::string ServiceState::effectiveParent (const User& u, const std::string& id) const
{
    auto treeIt = trees.find (u.id);
    if (treeIt == trees.end())
        return "myc";
    const auto& placements = treeIt->second;
    auto p = placements.find (id);
    if (p == placements.end())
        return "myc";
    const auto& parent = p->second.parentId;
    auto pc = collections.find (parent);
    if (pc == collections.end() || accessLevel (pc->second, u) < 1)
        return "myc";

    // A loop in the posted tree puts its members directly under "myc".
    std::string cur = parent;
    for (int steps = 0; steps < maxTreeDepth * 4; ++steps)
    {
        if (cur == id)
            return "myc";
        auto up = placements.find (cur);
        if (up == placements.end())
            return parent;
        cur = up->second.parentId;
    }
    return "myc";
}

std::vector<std::string> ServiceState::idsUp (const User& u, const std::string& id) const
{
    std::vector<std::string> ids { id };
    std::set<std::string> seen { id };
    std::string cur = id;
    for (int depth = 0; depth < maxTreeDepth; ++depth)
    {
        const auto parent = effectiveParent (u, cur);
        if (parent == "myc" || seen.count (parent) > 0)
            break;
        ids.push_back (parent);
        seen.insert (parent);
        cur = parent;
    }
    ids.push_back ("myc");
    ids.push_back (CollectionHash::rootId);
    return ids;
}

Json ServiceState::collectionJson (const Collection& c, const User& u, bool withChildren) const
{
    Json j;
    j["id"] = c.id;
    j["userLibId"] = c.id;
    j["collectionId"] = c.id;
    j["name"] = c.name;
    j["description"] = c.description;
    j["url"] = "";
    j["imageUrl"] = "";
    j["iconUrl"] = "";
    j["source"] = "col";
    j["access"] = accessLevel (c, u);
    j["icon"] = c.icon.empty() ? std::string ("Collection_Stack") : c.icon;
    j["iconColor"] = c.iconColor.empty() ? std::string ("0x10000001") : c.iconColor;
    j["isHeading"] = false;
    j["isShared"] = isShared (c);
    j["version"] = c.version;
    j["uniqueId"] = CollectionHash::uniqueIdFor (idsUp (u, c.id));
    j["ownerId"] = c.ownerId;
    j["overwrite"] = false;
    j["readers"] = toList (c.readers);
    j["writers"] = toList (c.writers);
    j["admins"] = toList (c.admins);
    j["teamReaders"] = toList (c.teamReaders);
    j["teamWriters"] = toList (c.teamWriters);
    j["teamAdmins"] = toList (c.teamAdmins);
    j["teamAccess"] = c.teamAccess;

    Json members = Json::object();
    auto nameOf = [&] (const std::string& id) -> std::string
    {
        if (const auto* user = findUserById (id))
            return user->displayName;
        for (const auto& t : teams)
            if (t.id == id)
                return t.name;
        return id;
    };
    members[c.ownerId] = nameOf (c.ownerId);
    for (const auto* list : { &c.readers, &c.writers, &c.admins, &c.teamReaders, &c.teamWriters, &c.teamAdmins })
        for (const auto& id : *list)
            members[id] = nameOf (id);
    j["members"] = members;
    j["soundCount"] = c.members.size();

    if (withChildren)
    {
        std::vector<std::pair<std::pair<long long, long long>, const Collection*>> kids;
        for (const auto& [id, other] : collections)
        {
            if (id == c.id || accessLevel (other, u) < 1 || effectiveParent (u, id) != c.id)
                continue;
            kids.push_back ({ { trees.at (u.id).at (id).order, other.sequence }, &other });
        }
        std::sort (kids.begin(), kids.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        if (! kids.empty())
        {
            Json children = Json::array();
            for (const auto& k : kids)
                children.push_back (collectionJson (*k.second, u, true));
            j["collections"] = children;
        }
    }
    return j;
}

Json ServiceState::memberSoundJson (const Member& m) const
{
    if (m.local.is_null())
        if (const auto* s = catalogue.findSound (m.soundId))
            return catalogue.soundJson (*s, baseUrl);

    // A sound uploaded from a user's own files: what the client sent, under
    // the names the client reads back.
    const Json& l = m.local.is_object() ? m.local : Json::object();
    Json j;
    j["id"] = m.soundId;
    auto copy = [&] (const char* from, const char* to)
    {
        if (l.contains (from) && ! l[from].is_null())
            j[to] = l[from];
    };
    copy ("Description", "description");
    copy ("Category", "category");
    copy ("SubCategory", "subCategory");
    copy ("Artist", "artist");
    copy ("Library", "library");
    if (! m.libraryId.empty())
        j["libraryId"] = m.libraryId;
    else
        copy ("libraryId", "libraryId");
    if (! m.collectionId.empty())
        j["collectionId"] = m.collectionId;
    else
        copy ("collectionId", "collectionId");
    copy ("Filename", "filename");
    copy ("DurationSeconds", "durationSeconds");
    copy ("SampleRate", "sampleRate");
    copy ("BitDepth", "bitDepth");
    copy ("ChannelNumber", "channelNumber");
    copy ("localPath", "localPath");
    return j;
}

// ---------------------------------------------------------------------------
// Collections

Json ServiceState::userCollections (const User& u) const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    Json sources = Json::array();
    for (const auto* lib : catalogue.topLevelLibraries())
        sources.push_back (
            { { "id", lib->id }, { "url", Catalogue::searchUrl (baseUrl, lib->id) }, { "supportedOps", Json::array ({ "search" }) }, { "name", lib->name } });

    Json myc;
    myc["id"] = "myc";
    myc["userLibId"] = "myc";
    myc["name"] = "My Collections";
    myc["description"] = "";
    myc["source"] = "";
    myc["access"] = 4;
    myc["isHeading"] = true;
    myc["isShared"] = false;
    myc["version"] = 0;
    myc["uniqueId"] = CollectionHash::uniqueIdFor ({ "myc", CollectionHash::rootId });
    {
        std::vector<std::pair<std::pair<long long, long long>, const Collection*>> top;
        for (const auto& [id, c] : collections)
        {
            if (accessLevel (c, u) < 1 || effectiveParent (u, id) != "myc")
                continue;
            long long order = std::numeric_limits<long long>::max();
            if (auto t = trees.find (u.id); t != trees.end())
                if (auto p = t->second.find (id); p != t->second.end() && p->second.parentId == "myc")
                    order = p->second.order;
            top.push_back ({ { order, c.sequence }, &c });
        }
        std::sort (top.begin(), top.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
        Json children = Json::array();
        for (const auto& t : top)
            children.push_back (collectionJson (*t.second, u, true));
        myc["collections"] = children;
    }

    Json stc;
    stc["id"] = "stc";
    stc["userLibId"] = "stc";
    stc["name"] = "Store";
    stc["description"] = "";
    stc["source"] = "";
    stc["access"] = 1;
    stc["isHeading"] = true;
    stc["isShared"] = false;
    stc["version"] = 0;
    stc["uniqueId"] = CollectionHash::uniqueIdFor ({ "stc", CollectionHash::rootId });
    Json libs = Json::array();
    for (const auto* lib : catalogue.topLevelLibraries())
        libs.push_back (catalogue.storeCollectionJson (*lib, baseUrl, { "stc", CollectionHash::rootId }));
    stc["collections"] = libs;

    Json reply;
    reply["sources"] = sources;
    reply["collections"] = Json::array ({ myc, stc });
    return reply;
}

void ServiceState::postTree (const User& u, const Json& body)
{
    const auto rootId = JsonFields::optionalString (body, "id", 256).value_or (CollectionHash::rootId);
    std::map<std::string, Placement> placements;
    long long order = 0;

    if (body.contains ("Tree") && ! body["Tree"].is_null())
    {
        if (! body["Tree"].is_array())
            throw ApiError::badRequest ("Tree must be an array of nodes");
        struct Pending
        {
            const Json* nodes;
            std::string parent;
            int depth;
        };
        std::vector<Pending> stack { { &body["Tree"], rootId, 1 } };
        int count = 0;
        // Depth first, children in order, so "order" follows the posted order.
        std::vector<std::tuple<const Json*, std::string, int>> work;
        for (auto it = body["Tree"].rbegin(); it != body["Tree"].rend(); ++it)
            work.emplace_back (&*it, rootId, 1);
        while (! work.empty())
        {
            auto [node, parent, depth] = work.back();
            work.pop_back();
            if (++count > maxTreeNodes)
                throw ApiError (413, 13, "the tree has too many nodes");
            if (depth > maxTreeDepth)
                throw ApiError::badRequest ("the tree is too deep");
            if (! node->is_object() || ! node->contains ("id") || ! (*node)["id"].is_string())
                throw ApiError::badRequest ("every tree node needs a string id");
            const auto id = (*node)["id"].get<std::string>();
            if (id.size() > 256)
                throw ApiError::badRequest ("a tree node id is too long");
            if (! id.empty() && placements.count (id) == 0)
                placements[id] = { parent, order++ };
            for (const char* key : { "nodes", "Tree" })
                if (node->contains (key))
                {
                    if (! (*node)[key].is_array())
                        throw ApiError::badRequest (std::string (key) + " must be an array of nodes");
                    for (auto it = (*node)[key].rbegin(); it != (*node)[key].rend(); ++it)
                        work.emplace_back (&*it, id, depth + 1);
                }
        }
        (void) stack;
    }

    std::lock_guard<std::recursive_mutex> g (lock);
    trees[u.id] = std::move (placements);
    saveLocked();
}

Json ServiceState::manage (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    if (! JsonFields::isSafeId (id))
        throw ApiError::badRequest ("CollectionId holds characters a collection id may not hold");
    const auto name = JsonFields::requireString (body, "Name", 256, true);
    const auto description = JsonFields::optionalString (body, "Description", 4096).value_or ("");
    const auto icon = JsonFields::optionalString (body, "Icon", 128);
    const auto iconColor = JsonFields::optionalString (body, "IconColor", 32);

    std::lock_guard<std::recursive_mutex> g (lock);
    for (const char* r : reservedIds)
        if (id == r)
            throw ApiError::conflict ("the id " + id + " is reserved");
    if (catalogue.findLibrary (id) != nullptr)
        throw ApiError::conflict ("the id " + id + " names a library");

    auto it = collections.find (id);
    if (it == collections.end())
    {
        Collection c;
        c.id = id;
        c.ownerId = u.id;
        c.iconColor = "0x10000001";
        c.sequence = nextSequence++;
        it = collections.emplace (id, c).first;
    }
    else
    {
        requireLevel (it->second, u, 3, "change");
    }
    auto& c = it->second;
    c.name = name;
    c.description = description;
    if (icon)
        c.icon = *icon == "Collection_Stack" ? std::string() : *icon;
    if (iconColor)
        c.iconColor = *iconColor;
    bumpVersion (c);
    saveLocked();
    return collectionJson (c, u, false);
}

void ServiceState::remove (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    std::lock_guard<std::recursive_mutex> g (lock);
    auto& c = requireCollection (id);
    requireLevel (c, u, 4, "delete");
    collections.erase (id);
    saveLocked();
}

void ServiceState::unsubscribe (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    std::lock_guard<std::recursive_mutex> g (lock);
    auto& c = requireCollection (id);
    if (c.ownerId == u.id)
        throw ApiError::conflict ("the owner cannot leave the collection; delete it or hand it over first");
    for (auto* list : { &c.readers, &c.writers, &c.admins, &c.teamReaders, &c.teamWriters, &c.teamAdmins })
        eraseValue (*list, u.id);
    c.leftUsers.insert (u.id);
    saveLocked();
}

long long ServiceState::modifyMembers (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    if (! body.contains ("Members") || ! body["Members"].is_array())
        throw ApiError::badRequest ("Members must be an array");
    const auto& list = body["Members"];
    if (list.size() > static_cast<size_t> (maxMembersPerCall))
        throw ApiError (413, 13, "too many members in one call");

    struct Change
    {
        bool add;
        Member member;
    };
    std::vector<Change> changes;
    for (const auto& m : list)
    {
        if (! m.is_object())
            throw ApiError::badRequest ("each member must be an object");
        const auto action = JsonFields::requireString (m, "action", 16);
        if (action != "edit" && action != "rem")
            throw ApiError::badRequest ("action must be \"edit\" or \"rem\"");
        const auto soundId = JsonFields::requireString (m, "soundId", 128);
        if (! JsonFields::isSafeId (soundId))
            throw ApiError::badRequest ("soundId holds characters a sound id may not hold");
        Member member;
        member.soundId = soundId;
        member.libraryId = JsonFields::optionalString (m, "libraryId", 128).value_or ("");
        member.collectionId = JsonFields::optionalString (m, "collectionId", 128).value_or ("");
        if (m.contains ("LocalSound") && ! m["LocalSound"].is_null())
        {
            if (! m["LocalSound"].is_object())
                throw ApiError::badRequest ("LocalSound must be an object");
            if (m["LocalSound"].dump (-1, ' ', false, Json::error_handler_t::replace).size() > 16384)
                throw ApiError (413, 13, "LocalSound is too large");
        }
        const bool add = action == "edit";
        if (add)
        {
            const auto* sound = catalogue.findSound (soundId);
            const bool namesLibrary = ! member.libraryId.empty() || ! member.collectionId.empty();
            if (namesLibrary && sound == nullptr)
                throw ApiError::notFound ("unknown catalogue sound: " + soundId);
            if (sound == nullptr)
            {
                if (! m.contains ("LocalSound") || ! m["LocalSound"].is_object())
                    throw ApiError::badRequest ("a sound outside the catalogue needs its LocalSound object");
                member.local = m["LocalSound"];
            }
            else
            {
                member.libraryId = sound->libraryId;
                member.collectionId = sound->collectionId;
            }
        }
        changes.push_back ({ add, member });
    }

    std::lock_guard<std::recursive_mutex> g (lock);
    auto& c = requireCollection (id);
    requireLevel (c, u, 2, "change the sounds of");
    bumpVersion (c);
    for (auto& ch : changes)
    {
        auto existing = std::find_if (c.members.begin(), c.members.end(), [&] (const Member& m) { return m.soundId == ch.member.soundId; });
        if (ch.add)
        {
            ch.member.version = c.version;
            if (existing != c.members.end())
                *existing = ch.member;
            else
                c.members.push_back (ch.member);
            c.removed.erase (ch.member.soundId);
        }
        else
        {
            if (existing != c.members.end())
                c.members.erase (existing);
            c.removed[ch.member.soundId] = c.version;
        }
    }
    saveLocked();
    return c.version;
}

Json ServiceState::history (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    const long long since = std::max (0LL, JsonFields::optionalInteger (body, "Version").value_or (0));
    long long pageSize = 500;
    if (body.contains ("PageSize") && ! body["PageSize"].is_null())
    {
        const auto& p = body["PageSize"];
        if (p.is_number_integer())
            pageSize = p.get<long long>();
        else if (p.is_string() && ! p.get<std::string>().empty() && p.get<std::string>().size() < 7
                 && p.get<std::string>().find_first_not_of ("0123456789") == std::string::npos)
            pageSize = std::stoll (p.get<std::string>());
        else
            throw ApiError::badRequest ("PageSize must be a whole number");
    }
    if (pageSize < 1 || pageSize > maxHistoryPage)
        throw ApiError::badRequest ("PageSize must lie between 1 and 1000");
    const auto token = JsonFields::optionalString (body, "ContinuationToken", 128).value_or ("");

    std::lock_guard<std::recursive_mutex> g (lock);
    const auto& c = requireCollection (id);
    requireLevel (c, u, 1, "read");
    if (auto scripted = hooks.takeHistoryPage (id))
        return *scripted;

    const auto fingerprint = std::to_string (static_cast<uint32_t> (CollectionHash::hashText (id + "|" + std::to_string (since))));
    size_t offset = 0;
    if (! token.empty())
    {
        const auto dot = token.find ('.');
        const auto off = token.substr (0, dot);
        if (dot == std::string::npos || token.substr (dot + 1) != fingerprint || off.empty() || off.size() > 9
            || off.find_first_not_of ("0123456789") != std::string::npos)
            throw ApiError::badRequest ("the continuation token does not belong to this history");
        offset = static_cast<size_t> (std::stoul (off));
    }

    // Changes since the client's version: sounds added or edited, then sounds removed.
    std::vector<const Member*> changed;
    for (const auto& m : c.members)
        if (m.version > since)
            changed.push_back (&m);
    std::stable_sort (changed.begin(), changed.end(), [] (const Member* a, const Member* b) { return a->version < b->version; });
    std::vector<std::pair<long long, std::string>> removedIds;
    if (since > 0)
        for (const auto& [sid, v] : c.removed)
            if (v > since)
                removedIds.emplace_back (v, sid);
    std::sort (removedIds.begin(), removedIds.end());

    const size_t total = changed.size() + removedIds.size();
    const size_t end = std::min (total, offset + static_cast<size_t> (pageSize));
    Json sounds = Json::array();
    Json degens = Json::array();
    for (size_t i = offset; i < end; ++i)
    {
        if (i < changed.size())
            sounds.push_back (memberSoundJson (*changed[i]));
        else
            degens.push_back (removedIds[i - changed.size()].second);
    }

    Json reply;
    reply["collection"] = collectionJson (c, u, false);
    reply["sounds"] = sounds;
    reply["degens"] = degens;
    if (end < total)
        reply["continuationToken"] = std::to_string (end) + "." + fingerprint;
    return reply;
}

Json ServiceState::share (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "collectionId", 128);
    const bool overwrite = JsonFields::optionalBool (body, "overwrite").value_or (false);
    auto readers = JsonFields::optionalStringList (body, "readers");
    auto writers = JsonFields::optionalStringList (body, "writers");
    auto admins = JsonFields::optionalStringList (body, "admins");
    auto teamReaders = JsonFields::optionalStringList (body, "teamReaders");
    auto teamWriters = JsonFields::optionalStringList (body, "teamWriters");
    auto teamAdmins = JsonFields::optionalStringList (body, "teamAdmins");
    const auto teamAccess = JsonFields::optionalInteger (body, "teamAccess");
    if (teamAccess && (*teamAccess < 0 || *teamAccess > 3))
        throw ApiError::badRequest ("teamAccess must lie between 0 and 3");

    std::lock_guard<std::recursive_mutex> g (lock);
    auto& c = requireCollection (id);
    requireLevel (c, u, 3, "share");

    std::set<std::string> listed;
    for (auto* list : { &readers, &writers, &admins, &teamReaders, &teamWriters, &teamAdmins })
        if (*list)
            for (auto& v : **list)
            {
                v = resolveMemberId (v);
                listed.insert (v);
            }

    applyLists (c.readers, c.writers, c.admins, readers, writers, admins, overwrite, c.ownerId);
    applyLists (c.teamReaders, c.teamWriters, c.teamAdmins, teamReaders, teamWriters, teamAdmins, overwrite, c.ownerId);
    if (teamAccess)
        c.teamAccess = static_cast<int> (*teamAccess);
    for (const auto& v : listed)
        c.leftUsers.erase (v);
    bumpVersion (c);
    saveLocked();
    return collectionJson (c, u, false);
}

Json ServiceState::shareInfo (const User& u, const std::string& collectionId) const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    const auto& c = requireCollection (collectionId);
    requireLevel (c, u, 3, "read the sharing of");
    return collectionJson (c, u, false);
}

Json ServiceState::setOwner (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    const auto ownerText = JsonFields::requireString (body, "Owner", 256);

    std::lock_guard<std::recursive_mutex> g (lock);
    auto& c = requireCollection (id);
    requireLevel (c, u, 4, "hand over");
    const auto newOwner = resolveMemberId (ownerText);
    if (findUserById (newOwner) == nullptr)
        throw ApiError::notFound ("unknown user: " + ownerText);
    if (newOwner != c.ownerId)
    {
        for (auto* list : { &c.readers, &c.writers, &c.admins, &c.teamReaders, &c.teamWriters, &c.teamAdmins })
            eraseValue (*list, newOwner);
        // The former owner stays on as an Admin.
        eraseValue (c.readers, c.ownerId);
        eraseValue (c.writers, c.ownerId);
        if (! contains (c.admins, c.ownerId))
            c.admins.push_back (c.ownerId);
        c.ownerId = newOwner;
        c.leftUsers.erase (newOwner);
        saveLocked();
    }
    return collectionJson (c, u, false);
}

std::optional<std::set<std::string>> ServiceState::readableMembers (const User& u, const std::string& collectionId) const
{
    std::lock_guard<std::recursive_mutex> g (lock);
    auto it = collections.find (collectionId);
    if (it == collections.end() || accessLevel (it->second, u) < 1)
        return std::nullopt;
    std::set<std::string> out;
    for (const auto& m : it->second.members)
        out.insert (m.soundId);
    return out;
}

} // namespace orvsvc
