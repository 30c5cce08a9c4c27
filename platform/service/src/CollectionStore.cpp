/*
 * Keeps collections of sounds, the access people have to them and each user's tree of them, and
 * answers requests to list, edit, share, hand over and page through them. An edit copies the
 * stored record, changes the copy, appends it to the state file and then swaps it into memory,
 * under one mutex. Readers take shared pointers under that mutex; listing, history and
 * readableMembers go on using them after releasing it. Methods ending in Locked expect the mutex
 * to be held already. The indexes named and teamDefault follow each swap, so a listing need not
 * scan the collections.
 */
#include "CollectionStore.h"

#include "ApiError.h"
#include "CollectionHash.h"
#include "JsonFields.h"
#include "StateFile.h"
#include "TestHooks.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace service
{

namespace
{
// manage refuses these ids. userCollections uses "myc" as the key for top-level nodes, so a
// collection with that id would mix its children with the heading's.
const char* const reservedIds[] = { "myc", "stc", "syc", "mongoRootCollection" };
constexpr int maxTreeNodes = 20000;
// Limits the depth of a posted tree and also the number of steps idsUp takes towards the root.
constexpr int maxTreeDepth = 64;
constexpr int maxMembersPerCall = 1000;
constexpr int maxHistoryPage = 1000;
const char* const defaultIconColor = "0x10000001";

void eraseValue (std::vector<std::string>& list, const std::string& v) { list.erase (std::remove (list.begin(), list.end(), v), list.end()); }

bool contains (const std::vector<std::string>& list, const std::string& v) { return std::find (list.begin(), list.end(), v) != list.end(); }

Json toList (const std::vector<std::string>& v)
{
    Json a = Json::array();
    for (const auto& s : v)
        a.push_back (s);
    return a;
}

// A missing key, a value that is not an array and entries that are not strings are passed over, so
// the result may be shorter than the stored list.
std::vector<std::string> fromList (const Json& j, const char* key)
{
    std::vector<std::string> out;
    if (j.contains (key) && j[key].is_array())
        for (const auto& v : j[key])
            if (v.is_string())
                out.push_back (v.get<std::string>());
    return out;
}

using OptionalList = std::optional<std::vector<std::string>>;

// Applies posted access lists (viewer, editor, admin) to stored ones: with
// overwrite the posted lists replace the stored ones; without it each posted
// id takes the posted level and every other id keeps its own. An id listed
// at several levels keeps the highest; the owner never sits in a list.
void applyLists (std::vector<std::string>& readers, std::vector<std::string>& writers, std::vector<std::string>& admins, const OptionalList& newReaders,
                 const OptionalList& newWriters, const OptionalList& newAdmins, bool overwrite, const std::string& ownerId)
{
    // A vector rather than a map, so that ids keep the order in which they were first listed when
    // the three lists are rebuilt below.
    std::vector<std::pair<std::string, AccessLevel>> levels;
    auto setLevel = [&] (std::vector<std::pair<std::string, AccessLevel>>& into, const std::string& id, AccessLevel level, bool keepHigher)
    {
        for (auto& e : into)
            if (e.first == id)
            {
                e.second = keepHigher ? std::max (e.second, level) : level;
                return;
            }
        into.emplace_back (id, level);
    };
    const std::pair<std::vector<std::string>*, AccessLevel> stored[] = { { &readers, AccessLevel::viewer },
                                                                         { &writers, AccessLevel::editor },
                                                                         { &admins, AccessLevel::admin } };
    // With overwrite the result starts empty, so a level that was not posted ends up empty as
    // well: posting just writers clears readers and admins.
    if (! overwrite)
        for (const auto& [list, level] : stored)
            for (const auto& id : *list)
                setLevel (levels, id, level, true);
    // The posted ids are merged among themselves first. Viewer and editor for one id become editor
    // here, before the result is set against the stored level.
    std::vector<std::pair<std::string, AccessLevel>> posted;
    const std::pair<const OptionalList*, AccessLevel> incoming[] = { { &newReaders, AccessLevel::viewer },
                                                                     { &newWriters, AccessLevel::editor },
                                                                     { &newAdmins, AccessLevel::admin } };
    for (const auto& [list, level] : incoming)
        if (*list)
            for (const auto& id : **list)
                setLevel (posted, id, level, true);
    // keepHigher is false here so that a post can also lower a level: a stored admin posted as
    // viewer becomes a viewer.
    for (const auto& e : posted)
        setLevel (levels, e.first, e.second, false);

    readers.clear();
    writers.clear();
    admins.clear();
    for (const auto& [id, level] : levels)
        if (id != ownerId)
            (level == AccessLevel::viewer ? readers : level == AccessLevel::editor ? writers : admins).push_back (id);
}

// The ids from a collection up through its visible parents, as far as the
// user's tree places them. A node on a loop of the tree ends the walk there,
// so that the loop hangs directly under "myc".
template <typename VisibleParent>
std::vector<std::string> idsUp (const std::string& id, VisibleParent&& visibleParent)
{
    // Example: a lies under b, b under c and c under b. From a the walk gathers a, b, c and meets
    // b again; cutting after b leaves a, b. That agrees with the walk from b itself, which yields
    // just b, so a's path continues b's.
    std::vector<std::string> ids { id };
    for (int depth = 0; depth < maxTreeDepth; ++depth)
    {
        const auto parent = visibleParent (ids.back());
        if (parent.empty())
            break;
        if (auto seen = std::find (ids.begin(), ids.end(), parent); seen != ids.end())
        {
            ids.erase (seen + 1, ids.end());
            break;
        }
        ids.push_back (parent);
    }
    return ids;
}

// Takes the ids by value because it extends them. For a collection x under p the hashed path is
// "x|p|myc|mongoRootCollection|"; since the list already ends with the root id, pathFor does not
// add it again.
int64_t uniqueIdOf (std::vector<std::string> ids)
{
    ids.push_back ("myc");
    ids.push_back (CollectionHash::rootId);
    return CollectionHash::uniqueIdFor (ids);
}
} // namespace

CollectionStore::CollectionStore (const Catalogue& c, const Accounts& a, StateFile& f, TestHooks& h)
    : catalogue (c)
    , accounts (a)
    , file (f)
    , hooks (h)
{
}

void CollectionStore::setBaseUrl (const std::string& url)
{
    std::lock_guard<std::mutex> g (lock);
    baseUrl = url;
}

// Offsets add up until the next commit that bumps a version uses them: at version 4 with 10
// pending, the next change yields 4 + 1 + 10 = 15.
void CollectionStore::addVersionOffset (long long offset)
{
    std::lock_guard<std::mutex> g (lock);
    pendingVersionOffset += offset;
}

// ---------------------------------------------------------------------------
// Whole state

void CollectionStore::clearLocked()
{
    // baseUrl is left as it is, so loading a state does not undo setBaseUrl.
    collections.clear();
    trees.clear();
    named.clear();
    teamDefault.clear();
    nextSequence = 1;
    pendingVersionOffset = 0;
}

// Fills the store with sample collections through putLocked, without appending anything to the
// state file. The accounts must already be in place, since putLocked looks up each owner's team.
void CollectionStore::seedLocked()
{
    auto make = [&] (const std::string& id, const std::string& name, const std::string& owner, const std::vector<std::string>& soundIds)
    {
        auto c = std::make_shared<Collection>();
        c->id = id;
        c->name = name;
        c->ownerId = owner;
        c->iconColor = defaultIconColor;
        c->version = 1;
        c->sequence = nextSequence++;
        // Ids the catalogue does not know are skipped. The null Json marks a catalogue sound, as
        // opposed to one that carries its own local data.
        for (const auto& s : soundIds)
            if (auto* sound = catalogue.findSound (s))
                c->members.push_back ({ sound->id, sound->libraryId, sound->collectionId, Json(), 1 });
        return c;
    };

    putLocked (make ("col-ada-favourites", "Favourites", "user-ada",
                     { "snd-foley-steps-001", "snd-foley-steps-002", "snd-foley-steps-003", "snd-air-city-004", "snd-air-nature-005" }));
    auto project =
        make ("col-ada-project", "Harbor Project", "user-ada",
              { "snd-foley-doors-001", "snd-foley-doors-002", "snd-foley-doors-003", "snd-foley-props-004", "snd-foley-props-005", "snd-air-weather-006" });
    project->description = "Sounds for the harbour scenes.";
    project->writers = { "user-bram" };
    putLocked (project);
    auto picks = make ("col-ada-project-doors", "Door Picks", "user-ada", { "snd-foley-doors-007", "snd-foley-doors-008" });
    picks->writers = { "user-bram" };
    putLocked (picks);
    putLocked (make ("col-bram-ideas", "Ideas", "user-bram", { "snd-foley-props-010", "snd-foley-props-011", "snd-air-city-012" }));
    putLocked (make ("col-bram-streets", "Street Walla", "user-bram", { "snd-air-city-020", "snd-air-city-021" }));
    putLocked (
        make ("col-cleo-rain", "Rain Textures", "user-cleo", { "snd-air-weather-001", "snd-air-weather-002", "snd-air-weather-003", "snd-air-weather-004" }));
    putLocked (make ("col-cleo-birds", "Dawn Birds", "user-cleo", { "snd-air-nature-010", "snd-air-nature-011", "snd-air-nature-012" }));

    // A tree counts for one user alone, so the nesting is given to both the owner and the editor;
    // otherwise the editor would see the two collections side by side.
    const Placements doorsUnderProject { { "col-ada-project-doors", { "col-ada-project", 0 } } };
    trees["user-ada"] = std::make_shared<const Placements> (doorsUnderProject);
    trees["user-bram"] = std::make_shared<const Placements> (doorsUnderProject);
}

// The six access lists and the team default, as stored and as sent.
void CollectionStore::accessListsInto (Json& j, const Collection& c)
{
    j["readers"] = toList (c.readers);
    j["writers"] = toList (c.writers);
    j["admins"] = toList (c.admins);
    j["teamReaders"] = toList (c.teamReaders);
    j["teamWriters"] = toList (c.teamWriters);
    j["teamAdmins"] = toList (c.teamAdmins);
    j["teamAccess"] = toNumber (c.teamAccess);
}

// The stored form of a record, read back by recordFromJson; a new field has to be added to both or
// it is lost on reload. ownerTeamId is left out because putLocked derives it from the owner's
// account.
Json CollectionStore::recordJson (const Collection& c)
{
    Json cj;
    cj["id"] = c.id;
    cj["name"] = c.name;
    cj["description"] = c.description;
    cj["icon"] = c.icon;
    cj["iconColor"] = c.iconColor;
    cj["ownerId"] = c.ownerId;
    accessListsInto (cj, c);
    cj["version"] = c.version;
    cj["sequence"] = c.sequence;
    Json ms = Json::array();
    for (const auto& m : c.members)
        ms.push_back (
            { { "soundId", m.soundId }, { "libraryId", m.libraryId }, { "collectionId", m.collectionId }, { "local", m.local }, { "version", m.version } });
    // These are the sounds. In collectionJson the key "members" holds people instead, so the two
    // forms are not interchangeable.
    cj["members"] = ms;
    Json rm = Json::object();
    for (const auto& [sid, v] : c.removed)
        rm[sid] = v;
    cj["removed"] = rm;
    cj["leftUsers"] = toList (std::vector<std::string> (c.leftUsers.begin(), c.leftUsers.end()));
    return cj;
}

// Missing fields take defaults, and the result may have an empty id, which callers must check
// before storing it. ownerTeamId stays unset until putLocked fills it in.
std::shared_ptr<CollectionStore::Collection> CollectionStore::recordFromJson (const Json& cj)
{
    auto c = std::make_shared<Collection>();
    c->id = cj.value ("id", "");
    c->name = cj.value ("name", "");
    c->description = cj.value ("description", "");
    c->icon = cj.value ("icon", "");
    c->iconColor = cj.value ("iconColor", defaultIconColor);
    c->ownerId = cj.value ("ownerId", "");
    c->readers = fromList (cj, "readers");
    c->writers = fromList (cj, "writers");
    c->admins = fromList (cj, "admins");
    c->teamReaders = fromList (cj, "teamReaders");
    c->teamWriters = fromList (cj, "teamWriters");
    c->teamAdmins = fromList (cj, "teamAdmins");
    // A number that is no valid level turns the team default off instead of granting something.
    if (! teamAccessFromNumber (cj.value ("teamAccess", 0LL), c->teamAccess))
        c->teamAccess = AccessLevel::none;
    c->version = cj.value ("version", 0LL);
    c->sequence = cj.value ("sequence", 0LL);
    for (const auto& m : cj.value ("members", Json::array()))
        c->members.push_back ({ m.value ("soundId", ""), m.value ("libraryId", ""), m.value ("collectionId", ""), m.contains ("local") ? m["local"] : Json(),
                                m.value ("version", 0LL) });
    // Maps each removed sound id to the collection version at which it was removed; history
    // reports removals from it.
    const auto removed = cj.value ("removed", Json::object());
    for (auto it = removed.begin(); it != removed.end(); ++it)
        if (it.value().is_number_integer())
            c->removed[it.key()] = it.value().get<long long>();
    for (const auto& l : fromList (cj, "leftUsers"))
        c->leftUsers.insert (l);
    return c;
}

Json CollectionStore::placementsJson (const Placements& placements)
{
    Json pj = Json::object();
    for (const auto& [cid, p] : placements)
        pj[cid] = { { "parent", p.parentId }, { "order", p.order } };
    return pj;
}

// Writes the whole state in the shape loadLocked reads. It works from the image alone and touches
// no live member, so it needs no lock of its own. A pending version offset is not part of it.
void CollectionStore::toJson (const Image& image, Json& j)
{
    j["nextSequence"] = image.nextSequence;
    Json cs = Json::array();
    for (const auto& [id, c] : image.collections)
        cs.push_back (recordJson (*c));
    j["collections"] = cs;
    Json tr = Json::object();
    for (const auto& [userId, placements] : image.trees)
        tr[userId] = placementsJson (*placements);
    j["trees"] = tr;
}

// Replaces the state instead of merging into it. The indexes are not stored; putLocked builds them
// again record by record.
void CollectionStore::loadLocked (const Json& j)
{
    clearLocked();
    nextSequence = j.value ("nextSequence", 1LL);
    for (const auto& cj : j.value ("collections", Json::array()))
        if (auto c = recordFromJson (cj); ! c->id.empty())
            putLocked (c);
    // Each stored tree is wrapped as a change entry, so that applyLocked is the one place that
    // parses placements.
    const auto tr = j.value ("trees", Json::object());
    for (auto it = tr.begin(); it != tr.end(); ++it)
        applyLocked ({ { "tree", { { "userId", it.key() }, { "placements", it.value() } } } });
}

// Replays one entry as appended by commitLocked, remove or postTree. The parts are independent,
// and applying an entry twice gives the same state as once: records and trees are replaced whole,
// and erasing an absent id does nothing.
void CollectionStore::applyLocked (const Json& change)
{
    if (change.contains ("collection") && change["collection"].is_object())
        if (auto c = recordFromJson (change["collection"]); ! c->id.empty())
            putLocked (c);
    // The maximum keeps the counter from going back, so a sequence number already given out is not
    // used again.
    if (change.contains ("nextSequence") && change["nextSequence"].is_number_integer())
        nextSequence = std::max (nextSequence, change["nextSequence"].get<long long>());
    if (change.contains ("removeCollection") && change["removeCollection"].is_string())
        eraseLocked (change["removeCollection"].get<std::string>());
    if (change.contains ("tree") && change["tree"].is_object())
    {
        const auto& t = change["tree"];
        Placements placements;
        const auto pj = t.value ("placements", Json::object());
        for (auto p = pj.begin(); p != pj.end(); ++p)
            if (p.value().is_object())
                placements[p.key()] = { p.value().value ("parent", ""), p.value().value ("order", 0LL) };
        trees[t.value ("userId", "")] = std::make_shared<const Placements> (std::move (placements));
    }
}

// Adds or takes out the record's entries in both indexes. Removal goes by the record's current
// lists, so a record must not be altered while it is stored: ids dropped from its lists would stay
// behind in the index.
void CollectionStore::indexLocked (const Collection& c, bool add)
{
    auto mark = [&] (std::map<std::string, std::set<std::string>>& index, const std::string& key)
    {
        // A user without a team has an empty team id; indexing it would group unrelated
        // collections under one key.
        if (key.empty())
            return;
        if (add)
            index[key].insert (c.id);
        else if (auto it = index.find (key); it != index.end())
        {
            it->second.erase (c.id);
            if (it->second.empty())
                index.erase (it);
        }
    };
    // The key may be a user id or a team id. The index holds sets, so an id found in several lists
    // is entered once, and taking it out again has no further effect.
    mark (named, c.ownerId);
    for (const auto* list : { &c.readers, &c.writers, &c.admins, &c.teamReaders, &c.teamWriters, &c.teamAdmins })
        for (const auto& id : *list)
            mark (named, id);
    if (c.teamAccess != AccessLevel::none)
        mark (teamDefault, c.ownerTeamId);
}

// Swaps a record in and keeps the indexes in step. The team must be set before indexing, and the
// old record must leave the indexes before its map entry is replaced. The caller must not change
// the record afterwards, as readers may hold it.
void CollectionStore::putLocked (std::shared_ptr<Collection> c)
{
    const auto owner = accounts.userById (c->ownerId);
    c->ownerTeamId = owner ? owner->teamId : std::string();
    eraseLocked (c->id);
    indexLocked (*c, true);
    // std::move is just a cast here, so c still points to the record when c->id is read for the
    // key.
    collections[c->id] = std::move (c);
}

// An unknown id is ignored, which lets putLocked call this for new records too. User trees are not
// touched; a placement under a missing parent is treated as top level.
void CollectionStore::eraseLocked (const std::string& id)
{
    if (auto it = collections.find (id); it != collections.end())
    {
        indexLocked (*it->second, false);
        collections.erase (it);
    }
}

// The last step of every change to a record. Both callers that pass false for bumpsVersion,
// unsubscribe and setOwner, leave the version and the pending offset as they are.
void CollectionStore::commitLocked (std::shared_ptr<Collection> c, bool bumpsVersion)
{
    const bool isNew = collections.count (c->id) == 0;
    if (isNew)
        c->sequence = nextSequence;
    // With nextSequence at 8, a new collection gets 8 and the entry stores 9; a change to an
    // existing one stores 8 again.
    const auto next = isNew ? nextSequence + 1 : nextSequence;
    // The append comes before any change in memory. If it throws, the store still shows the old
    // record, counter and pending offset, in line with the file.
    file.append ({ { "collection", recordJson (*c) }, { "nextSequence", next } });
    nextSequence = next;
    if (bumpsVersion)
        pendingVersionOffset = 0;
    putLocked (std::move (c));
}

// Returns a shared pointer, so the record outlives both the lock and a later replacement in the
// map.
CollectionStore::Record CollectionStore::requireLocked (const std::string& id) const
{
    auto it = collections.find (id);
    if (it == collections.end())
        throw ApiError::notFound ("unknown collection: " + id);
    return it->second;
}

// ---------------------------------------------------------------------------
// Access

AccessLevel CollectionStore::accessLevel (const Collection& c, const User& u) const
{
    // Reads nothing but its two arguments, so it can run without the lock. The levels compare in
    // the order none, viewer, editor, admin, owner, and the highest one that applies wins.
    if (c.ownerId == u.id)
        return AccessLevel::owner;
    auto level = AccessLevel::none;
    if (contains (c.admins, u.id))
        level = AccessLevel::admin;
    else if (contains (c.writers, u.id))
        level = AccessLevel::editor;
    else if (contains (c.readers, u.id))
        level = AccessLevel::viewer;
    // Someone who left keeps what a personal list grants but gets nothing through the team.
    // Without this, leaving a collection shared with the whole team would have no effect, because
    // the team's id stays in the list.
    if (c.leftUsers.count (u.id) > 0)
        return level;

    // Team lists can hold user ids as well as team ids, so both are looked up. The empty team id
    // is excluded so that it cannot match an empty entry.
    auto inTeamList = [&] (const std::vector<std::string>& list) { return contains (list, u.id) || (! u.teamId.empty() && contains (list, u.teamId)); };
    if (inTeamList (c.teamAdmins))
        level = std::max (level, AccessLevel::admin);
    else if (inTeamList (c.teamWriters))
        level = std::max (level, AccessLevel::editor);
    else if (inTeamList (c.teamReaders))
        level = std::max (level, AccessLevel::viewer);

    // The team default reaches every member of the owner's team.
    if (c.teamAccess != AccessLevel::none && ! u.teamId.empty() && c.ownerTeamId == u.teamId)
        level = std::max (level, std::min (c.teamAccess, AccessLevel::admin));
    return level;
}

// The text in what fills the gap in "may ... this collection", which is why some callers pass
// phrases such as "change the sounds of".
void CollectionStore::requireLevel (const Collection& c, const User& u, AccessLevel level, const char* what) const
{
    const auto have = accessLevel (c, u);
    if (have < level)
        throw ApiError::accessDenied (std::string ("only an ") + nameOf (level) + (level < AccessLevel::owner ? " or above" : "") + " may " + what
                                      + " this collection (your access: " + nameOf (have) + ")");
}

// Gives the id that userCollections would compute for this one collection, without building the
// whole tree. It reads trees and collections, so the caller must hold the lock.
int64_t CollectionStore::uniqueIdAlone (const Collection& c, const User& u) const
{
    const auto tree = trees.find (u.id);
    if (tree == trees.end())
        return uniqueIdOf ({ c.id });
    const auto& placements = *tree->second;
    return uniqueIdOf (idsUp (c.id,
                              [&] (const std::string& id) -> std::string
                              {
        auto p = placements.find (id);
        if (p == placements.end())
            return {};
        // A parent that is gone or that this user may not read counts as no parent, which places
        // the collection directly under "myc".
        auto parent = collections.find (p->second.parentId);
        return parent != collections.end() && accessLevel (*parent->second, u) >= AccessLevel::viewer ? parent->first : std::string();
    }));
}

// The reply depends on the user: access is their own level, and uniqueId is passed in because it
// comes from their tree. The method takes no lock and reads none of the maps the lock guards, so
// history can call it after releasing it.
Json CollectionStore::collectionJson (const Collection& c, const User& u, int64_t uniqueId) const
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
    j["access"] = toNumber (accessLevel (c, u));
    // An empty icon stands for the default; manage stores the default name as empty for the same
    // reason.
    j["icon"] = c.icon.empty() ? std::string ("Collection_Stack") : c.icon;
    j["iconColor"] = c.iconColor.empty() ? std::string (defaultIconColor) : c.iconColor;
    j["isHeading"] = false;
    j["isShared"] = ! (c.readers.empty() && c.writers.empty() && c.admins.empty() && c.teamReaders.empty() && c.teamWriters.empty() && c.teamAdmins.empty()
                       && c.teamAccess == AccessLevel::none);
    j["version"] = c.version;
    j["uniqueId"] = uniqueId;
    j["ownerId"] = c.ownerId;
    j["overwrite"] = false;
    accessListsInto (j, c);

    // Keyed by id, so someone named in several lists shows up once. The owner is added separately
    // because applyLists keeps them out of the lists.
    Json members = Json::object();
    members[c.ownerId] = accounts.nameOf (c.ownerId);
    for (const auto* list : { &c.readers, &c.writers, &c.admins, &c.teamReaders, &c.teamWriters, &c.teamAdmins })
        for (const auto& id : *list)
            members[id] = accounts.nameOf (id);
    j["members"] = members;
    j["soundCount"] = c.members.size();
    return j;
}

Json CollectionStore::memberSoundJson (const Member& m) const
{
    // A null local marks a catalogue sound. If the catalogue no longer finds it, the code below
    // still answers with the id and the stored library fields.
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
    // The ids stored on the member win over those inside the client's own object. modifyMembers
    // stores none for a local sound, so there the client's values are used.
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
// Listing

Json CollectionStore::userCollections (const User& u) const
{
    // Only the records this user is named in (or reaches through the team)
    // are taken under the lock; the reply is built after.
    std::vector<Record> candidates;
    std::shared_ptr<const Placements> placements;
    std::string base;
    {
        std::lock_guard<std::mutex> g (lock);
        base = baseUrl;
        std::set<std::string> ids;
        // Both indexes are asked for the user and for their team. The outcome can hold too much,
        // for instance a team collection the user has left; the access check after the lock sorts
        // that out.
        for (const auto* index : { &named, &teamDefault })
            for (const auto& key : { u.id, u.teamId })
                if (auto it = index->find (key); ! key.empty() && it != index->end())
                    ids.insert (it->second.begin(), it->second.end());
        // at() relies on the indexes naming stored collections and nothing else, which putLocked
        // and eraseLocked keep true.
        for (const auto& id : ids)
            candidates.push_back (collections.at (id));
        // Sharing the pointer is enough, since postTree puts a new object in place instead of
        // changing this one.
        if (auto t = trees.find (u.id); t != trees.end())
            placements = t->second;
    }
    if (! placements)
        placements = std::make_shared<const Placements>();

    std::map<std::string, Record> visible;
    for (auto& c : candidates)
        if (accessLevel (*c, u) >= AccessLevel::viewer)
            visible.emplace (c->id, std::move (c));

    auto visibleParent = [&] (const std::string& id) -> std::string
    {
        auto p = placements->find (id);
        return p != placements->end() && visible.count (p->second.parentId) > 0 ? p->second.parentId : std::string();
    };
    struct Node
    {
        // Compared in turn: the position in the user's tree, then the sequence number, which
        // decides among collections the tree does not place.
        std::tuple<long long, long long> order;
        const Collection* collection;
        int64_t uniqueId;
    };
    std::map<std::string, std::vector<Node>> children; // parent id ("myc" at the top) -> its children
    for (const auto& [id, c] : visible)
    {
        const auto ids = idsUp (id, visibleParent);
        const auto parent = ids.size() > 1 ? ids[1] : std::string ("myc");
        // Collections without a usable position get the largest order and so follow the placed
        // ones, sorted by sequence.
        long long order = std::numeric_limits<long long>::max();
        // A position counts where the collection hangs under the parent it was placed under. One
        // that rose to "myc" because its parent is not visible has a position that means nothing
        // there: placed at 3 under a hidden parent with sequence 9, it sorts as (maximum, 9).
        if (auto p = placements->find (id); p != placements->end() && (parent != "myc" || p->second.parentId == "myc"))
            order = p->second.order;
        // The raw pointer stays valid because visible holds the record until the reply is built.
        children[parent].push_back ({ { order, c->sequence }, c.get(), uniqueIdOf (ids) });
    }
    for (auto& [parent, kids] : children)
        std::sort (kids.begin(), kids.end(), [] (const Node& a, const Node& b) { return a.order < b.order; });

    // A std::function, since a plain lambda cannot name itself to recurse. Each collection sits in
    // just one list of children, so the walk down from "myc" does not meet any of them twice.
    std::function<Json (const Node&)> nodeJson = [&] (const Node& n)
    {
        auto j = collectionJson (*n.collection, u, n.uniqueId);
        if (auto it = children.find (n.collection->id); it != children.end() && ! it->second.empty())
        {
            Json kids = Json::array();
            for (const auto& k : it->second)
                kids.push_back (nodeJson (k));
            j["collections"] = std::move (kids);
        }
        return j;
    };

    Json sources = Json::array();
    for (const auto* lib : catalogue.topLevelLibraries())
        sources.push_back (
            { { "id", lib->id }, { "url", Catalogue::searchUrl (base, lib->id) }, { "supportedOps", Json::array ({ "search" }) }, { "name", lib->name } });

    auto heading = [] (const char* id, const char* name, AccessLevel access)
    {
        Json h;
        h["id"] = id;
        h["userLibId"] = id;
        h["name"] = name;
        h["description"] = "";
        h["source"] = "";
        h["access"] = toNumber (access);
        h["isHeading"] = true;
        h["isShared"] = false;
        h["version"] = 0;
        // Hashes "myc|mongoRootCollection|" for the first heading, the same tail that uniqueIdOf
        // gives to the collections below it.
        h["uniqueId"] = CollectionHash::uniqueIdFor ({ id, CollectionHash::rootId });
        return h;
    };
    Json myc = heading ("myc", "My Collections", AccessLevel::owner);
    Json top = Json::array();
    // operator[] creates an empty list when the user has no collections, so the heading still
    // carries an empty array.
    for (const auto& n : children["myc"])
        top.push_back (nodeJson (n));
    myc["collections"] = top;

    Json stc = heading ("stc", "Store", AccessLevel::viewer);
    Json libs = Json::array();
    for (const auto* lib : catalogue.topLevelLibraries())
        libs.push_back (catalogue.storeCollectionJson (*lib, base, { "stc", CollectionHash::rootId }));
    stc["collections"] = libs;

    Json reply;
    reply["sources"] = sources;
    reply["collections"] = Json::array ({ myc, stc });
    return reply;
}

// ---------------------------------------------------------------------------
// Changes

void CollectionStore::postTree (const User& u, const Json& body)
{
    // Checks the entire body before taking the lock, then replaces the user's tree as a whole. A
    // body without Tree therefore clears the placements. Ids are not matched against stored
    // collections, because the tree may also name headings such as "myc".
    const auto rootId = JsonFields::optionalString (body, "id", 256).value_or (CollectionHash::rootId);
    Placements placements;
    long long order = 0;

    if (body.contains ("Tree") && ! body["Tree"].is_null())
    {
        if (! body["Tree"].is_array())
            throw ApiError::badRequest ("Tree must be an array of nodes");
        int count = 0;
        // Depth first, children in order, so "order" follows the posted order.
        std::vector<std::tuple<const Json*, std::string, int>> work;
        // The work list is a stack, so nodes are pushed in reverse to come off in posted order.
        // For A holding B, followed by C, the orders are A 0, B 1, C 2. The pointers lead into
        // body, which outlives the walk.
        for (auto it = body["Tree"].rbegin(); it != body["Tree"].rend(); ++it)
            work.emplace_back (&*it, rootId, 1);
        while (! work.empty())
        {
            // This must copy the entry: a reference would dangle after pop_back.
            auto [node, parent, depth] = work.back();
            work.pop_back();
            if (++count > maxTreeNodes)
                throw ApiError::tooLarge ("the tree has too many nodes");
            if (depth > maxTreeDepth)
                throw ApiError::badRequest ("the tree is too deep");
            if (! node->is_object() || ! node->contains ("id") || ! (*node)["id"].is_string())
                throw ApiError::badRequest ("every tree node needs a string id");
            const auto id = (*node)["id"].get<std::string>();
            if (id.size() > 256)
                throw ApiError::badRequest ("a tree node id is too long");
            // The first place of a repeated id counts, and an empty id is not placed, but the
            // children of both are still walked.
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
    }

    const Json change = { { "tree", { { "userId", u.id }, { "placements", placementsJson (placements) } } } };
    std::lock_guard<std::mutex> g (lock);
    // Appending under the lock gives the file the same order of trees as memory, so that a replay
    // ends with the same one.
    file.append (change);
    trees[u.id] = std::make_shared<const Placements> (std::move (placements));
}

Json CollectionStore::manage (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    if (! JsonFields::isSafeId (id))
        throw ApiError::badRequest ("CollectionId holds characters a collection id may not hold");
    const auto name = JsonFields::requireString (body, "Name", 256, true);
    const auto description = JsonFields::optionalString (body, "Description", 4096).value_or ("");
    const auto icon = JsonFields::optionalString (body, "Icon", 128);
    const auto iconColor = JsonFields::optionalString (body, "IconColor", 32);

    std::lock_guard<std::mutex> g (lock);
    for (const char* r : reservedIds)
        if (id == r)
            throw ApiError::conflict ("the id " + id + " is reserved");
    // Library ids appear in the same listing as collection ids, under the store heading, so one id
    // must not stand for both.
    if (catalogue.findLibrary (id) != nullptr)
        throw ApiError::conflict ("the id " + id + " names a library");

    // An unknown id creates a collection owned by the caller; a known one needs admin access. The
    // record is copied because readers may still hold the stored one.
    std::shared_ptr<Collection> c;
    if (auto it = collections.find (id); it == collections.end())
    {
        c = std::make_shared<Collection>();
        c->id = id;
        c->ownerId = u.id;
        c->iconColor = defaultIconColor;
    }
    else
    {
        requireLevel (*it->second, u, AccessLevel::admin, "change");
        c = std::make_shared<Collection> (*it->second);
    }
    c->name = name;
    // An absent description empties the stored one, whereas an absent icon or colour below leaves
    // the stored value alone.
    c->description = description;
    if (icon)
        c->icon = *icon == "Collection_Stack" ? std::string() : *icon;
    if (iconColor)
        c->iconColor = *iconColor;
    c->version += 1 + pendingVersionOffset;
    // c is passed as a copy of the pointer, not moved, because the reply below still reads it.
    commitLocked (c, true);
    return collectionJson (*c, u, uniqueIdAlone (*c, u));
}

void CollectionStore::remove (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    std::lock_guard<std::mutex> g (lock);
    requireLevel (*requireLocked (id), u, AccessLevel::owner, "delete");
    // The file comes first, so if the append throws the collection is still there in memory.
    file.append ({ { "removeCollection", id } });
    eraseLocked (id);
}

void CollectionStore::unsubscribe (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    std::lock_guard<std::mutex> g (lock);
    const auto record = requireLocked (id);
    if (record->ownerId == u.id)
        throw ApiError::conflict ("the owner cannot leave the collection; delete it or hand it over first");
    requireLevel (*record, u, AccessLevel::viewer, "leave");
    auto c = std::make_shared<Collection> (*record);
    // This removes the user's own id. A team id has to stay for the other members of the team,
    // which is why leftUsers is needed as well.
    for (auto* list : { &c->readers, &c->writers, &c->admins, &c->teamReaders, &c->teamWriters, &c->teamAdmins })
        eraseValue (*list, u.id);
    c->leftUsers.insert (u.id);
    commitLocked (c, false);
}

long long CollectionStore::modifyMembers (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    if (! body.contains ("Members") || ! body["Members"].is_array())
        throw ApiError::badRequest ("Members must be an array");
    const auto& list = body["Members"];
    if (list.size() > static_cast<size_t> (maxMembersPerCall))
        throw ApiError::tooLarge ("too many members in one call");

    struct Change
    {
        bool add;
        Member member;
    };
    // All entries are checked before the lock is taken and before anything changes, so one bad
    // entry rejects the whole call.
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
            // The limit applies to the serialized size in bytes. The replace handler keeps dump
            // from throwing on text that is not valid UTF-8.
            if (m["LocalSound"].dump (-1, ' ', false, Json::error_handler_t::replace).size() > 16384)
                throw ApiError::tooLarge ("LocalSound is too large");
        }
        const bool add = action == "edit";
        if (add)
        {
            const auto* sound = catalogue.findSound (soundId);
            // Three cases: a sound the catalogue knows is accepted, one that names a library but
            // is unknown is refused, and any other must bring its LocalSound.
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
                // The catalogue's ids replace whatever the client posted, and a LocalSound sent
                // along with a catalogue sound is not stored.
                member.libraryId = sound->libraryId;
                member.collectionId = sound->collectionId;
            }
        }
        changes.push_back ({ add, member });
    }

    std::lock_guard<std::mutex> g (lock);
    const auto record = requireLocked (id);
    requireLevel (*record, u, AccessLevel::editor, "change the sounds of");
    auto c = std::make_shared<Collection> (*record);
    // One step per call, however many sounds it holds: from version 7, all sounds in the call get
    // 8. An empty list moves the version too.
    c->version += 1 + pendingVersionOffset;
    for (auto& ch : changes)
    {
        // Looked up afresh for each change, since earlier ones may have moved the elements.
        // Changes apply in posted order, so an edit followed by a removal of the same sound leaves
        // it removed.
        auto existing = std::find_if (c->members.begin(), c->members.end(), [&] (const Member& m) { return m.soundId == ch.member.soundId; });
        if (ch.add)
        {
            ch.member.version = c->version;
            if (existing != c->members.end())
                *existing = ch.member;
            else
                c->members.push_back (ch.member);
            // A sound that comes back must lose its removal mark, or history would report it as
            // both present and removed.
            c->removed.erase (ch.member.soundId);
        }
        else
        {
            if (existing != c->members.end())
                c->members.erase (existing);
            // The mark is set even if the sound was not in the collection.
            c->removed[ch.member.soundId] = c->version;
        }
    }
    commitLocked (c, true);
    return c->version;
}

Json CollectionStore::history (const User& u, const Json& body) const
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    // A missing or negative Version counts as 0, which asks for the full content.
    const long long since = std::max (0LL, JsonFields::optionalInteger (body, "Version").value_or (0));
    long long pageSize = 500;
    if (body.contains ("PageSize") && ! body["PageSize"].is_null())
    {
        const auto& p = body["PageSize"];
        // PageSize may come as a number or as text. At most six digits are let through, so stoll
        // cannot overflow before the range check.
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

    // The lock covers the lookup, the access check and the unique id; the pages are cut from the
    // shared record afterwards.
    Record record;
    int64_t uniqueId = 0;
    {
        std::lock_guard<std::mutex> g (lock);
        record = requireLocked (id);
        requireLevel (*record, u, AccessLevel::viewer, "read");
        uniqueId = uniqueIdAlone (*record, u);
    }
    if (auto scripted = hooks.takeHistoryPage (id))
        return *scripted;
    const auto& c = *record;

    // Ties a token to the collection and the Version it was made for; PageSize may differ from
    // page to page. The unsigned cast keeps a minus sign out of the token.
    const auto fingerprint = std::to_string (static_cast<uint32_t> (CollectionHash::hashText (id + "|" + std::to_string (since))));
    size_t offset = 0;
    if (! token.empty())
    {
        const auto dot = token.find ('.');
        // A token looks like "500.123": the offset, a dot, the fingerprint. The missing dot is
        // tested first below, and nine digits at most keep stoul in range.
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
    // A stable sort keeps sounds of equal version in member order, so the offsets mean the same on
    // each page of an unchanged collection.
    std::stable_sort (changed.begin(), changed.end(), [] (const Member* a, const Member* b) { return a->version < b->version; });
    std::vector<std::pair<long long, std::string>> removedIds;
    // A client starting from 0 holds no sounds yet, so it has nothing to remove.
    if (since > 0)
        for (const auto& [sid, v] : c.removed)
            if (v > since)
                removedIds.emplace_back (v, sid);
    std::sort (removedIds.begin(), removedIds.end());

    // Offsets run over both lists as if they were one. With 3 changed, 2 removed and a page size
    // of 2, the pages are two changed, then one changed and one removed, then the last removed;
    // the tokens carry 2 and 4, and the third page has none.
    const size_t total = changed.size() + removedIds.size();
    // An offset past the end leaves the loop with nothing to do and yields an empty page without a
    // token.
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
    reply["collection"] = collectionJson (c, u, uniqueId);
    reply["sounds"] = sounds;
    reply["degens"] = degens;
    if (end < total)
        reply["continuationToken"] = std::to_string (end) + "." + fingerprint;
    return reply;
}

Json CollectionStore::share (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "collectionId", 128);
    const bool overwrite = JsonFields::optionalBool (body, "overwrite").value_or (false);
    auto readers = JsonFields::optionalStringList (body, "readers");
    auto writers = JsonFields::optionalStringList (body, "writers");
    auto admins = JsonFields::optionalStringList (body, "admins");
    auto teamReaders = JsonFields::optionalStringList (body, "teamReaders");
    auto teamWriters = JsonFields::optionalStringList (body, "teamWriters");
    auto teamAdmins = JsonFields::optionalStringList (body, "teamAdmins");
    std::optional<AccessLevel> teamAccess;
    if (const auto number = JsonFields::optionalInteger (body, "teamAccess"))
    {
        AccessLevel level;
        if (! teamAccessFromNumber (*number, level))
            throw ApiError::badRequest ("teamAccess must lie between 0 and 3");
        teamAccess = level;
    }

    std::set<std::string> listed;
    for (auto* list : { &readers, &writers, &admins, &teamReaders, &teamWriters, &teamAdmins })
        if (*list)
            for (auto& v : **list)
            {
                // Resolved in place, because applyLists compares the entries with stored ids and
                // with the owner's id.
                v = accounts.resolveMemberId (v);
                listed.insert (v);
            }

    std::lock_guard<std::mutex> g (lock);
    const auto record = requireLocked (id);
    requireLevel (*record, u, AccessLevel::admin, "share");
    auto c = std::make_shared<Collection> (*record);
    // Personal and team lists are merged apart, so the same id may hold a level in each;
    // accessLevel then takes the higher one.
    applyLists (c->readers, c->writers, c->admins, readers, writers, admins, overwrite, c->ownerId);
    applyLists (c->teamReaders, c->teamWriters, c->teamAdmins, teamReaders, teamWriters, teamAdmins, overwrite, c->ownerId);
    // An absent teamAccess leaves the default as it is, even with overwrite.
    if (teamAccess)
        c->teamAccess = *teamAccess;
    // Naming someone again lifts their earlier departure, so access through the team counts for
    // them once more.
    for (const auto& v : listed)
        c->leftUsers.erase (v);
    c->version += 1 + pendingVersionOffset;
    commitLocked (c, true);
    return collectionJson (*c, u, uniqueIdAlone (*c, u));
}

// Gives the same reply as share without changing anything, and asks for the same admin level.
Json CollectionStore::shareInfo (const User& u, const std::string& collectionId) const
{
    std::lock_guard<std::mutex> g (lock);
    const auto record = requireLocked (collectionId);
    requireLevel (*record, u, AccessLevel::admin, "read the sharing of");
    return collectionJson (*record, u, uniqueIdAlone (*record, u));
}

Json CollectionStore::setOwner (const User& u, const Json& body)
{
    const auto id = JsonFields::requireString (body, "CollectionId", 128);
    const auto ownerText = JsonFields::requireString (body, "Owner", 256);

    std::lock_guard<std::mutex> g (lock);
    const auto record = requireLocked (id);
    requireLevel (*record, u, AccessLevel::owner, "hand over");
    const auto newOwner = accounts.resolveMemberId (ownerText);
    // putLocked takes the collection's team from the owner's account, so the new owner has to be a
    // known user.
    if (! accounts.userById (newOwner))
        throw ApiError::notFound ("unknown user: " + ownerText);
    // Handing the collection to its present owner writes nothing to the file.
    if (newOwner == record->ownerId)
        return collectionJson (*record, u, uniqueIdAlone (*record, u));
    auto c = std::make_shared<Collection> (*record);
    for (auto* list : { &c->readers, &c->writers, &c->admins, &c->teamReaders, &c->teamWriters, &c->teamAdmins })
        eraseValue (*list, newOwner);
    // The former owner stays on as an Admin.
    eraseValue (c->readers, c->ownerId);
    eraseValue (c->writers, c->ownerId);
    if (! contains (c->admins, c->ownerId))
        c->admins.push_back (c->ownerId);
    c->ownerId = newOwner;
    c->leftUsers.erase (newOwner);
    // putLocked also derives the team anew here, so the team default now reaches the new owner's
    // team instead of the former one's.
    commitLocked (c, false);
    return collectionJson (*c, u, uniqueIdAlone (*c, u));
}

// An unknown collection and one the user may not read both give nullopt, so the caller cannot tell
// them apart. An empty set means a readable collection without sounds.
std::optional<std::set<std::string>> CollectionStore::readableMembers (const User& u, const std::string& collectionId) const
{
    Record record;
    {
        std::lock_guard<std::mutex> g (lock);
        auto it = collections.find (collectionId);
        if (it == collections.end())
            return std::nullopt;
        record = it->second;
    }
    if (accessLevel (*record, u) < AccessLevel::viewer)
        return std::nullopt;
    std::set<std::string> out;
    for (const auto& m : record->members)
        out.insert (m.soundId);
    return out;
}

} // namespace service
