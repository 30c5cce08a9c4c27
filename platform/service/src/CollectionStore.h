#pragma once

#include "AccessLevel.h"
#include "Accounts.h"
#include "Catalogue.h"
#include "Json.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace service
{

class StateFile;
class TestHooks;

// The users' collections with their members, versions, access lists and
// change history, and each user's last posted collection tree. Collections
// are immutable records replaced whole: a call works on a copy, writes it to
// the journal and only then puts it in place, so a call that fails changes
// nothing. Readers take the records they need under the lock and build their
// replies after releasing it; an index of who is named where keeps a user's
// listing from walking everyone else's collections.
class CollectionStore
{
public:
    CollectionStore (const Catalogue& catalogue, const Accounts& accounts, StateFile& file, TestHooks& hooks);

    void setBaseUrl (const std::string& url);

    Json userCollections (const User& user) const;
    void postTree (const User& user, const Json& body);
    Json manage (const User& user, const Json& body);
    void remove (const User& user, const Json& body);
    void unsubscribe (const User& user, const Json& body);
    long long modifyMembers (const User& user, const Json& body);
    Json history (const User& user, const Json& body) const;
    Json share (const User& user, const Json& body);
    Json shareInfo (const User& user, const std::string& collectionId) const;
    Json setOwner (const User& user, const Json& body);

    // Sound ids of a collection the user may read; nothing for other ids.
    std::optional<std::set<std::string>> readableMembers (const User& user, const std::string& collectionId) const;

    // The next version answer jumps by this much more than 1 (test hook).
    void addVersionOffset (long long offset);

private:
    friend class ServiceState;
    struct Member
    {
        std::string soundId, libraryId, collectionId;
        Json local; // the uploaded local-sound object, null for catalogue sounds
        long long version = 0;
    };
    struct Collection
    {
        std::string id, name, description, icon, iconColor, ownerId;
        std::string ownerTeamId; // not stored: the owner's team, for the team default
        std::vector<std::string> readers, writers, admins, teamReaders, teamWriters, teamAdmins;
        AccessLevel teamAccess = AccessLevel::none;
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
    using Record = std::shared_ptr<const Collection>;
    using Placements = std::map<std::string, Placement>;

    struct Image
    {
        long long nextSequence = 1;
        std::map<std::string, Record> collections;
        std::map<std::string, std::shared_ptr<const Placements>> trees;
    };

    // Under the lock (the owner takes it for whole-state work).
    Image imageLocked() const { return { nextSequence, collections, trees }; }
    static void toJson (const Image& image, Json& state);
    void clearLocked();
    void seedLocked();
    void loadLocked (const Json& state);
    void applyLocked (const Json& change);
    void putLocked (std::shared_ptr<Collection> c);
    void eraseLocked (const std::string& id);
    void indexLocked (const Collection& c, bool add);

    static Json recordJson (const Collection& c);
    static void accessListsInto (Json& j, const Collection& c);
    static std::shared_ptr<Collection> recordFromJson (const Json& j);
    static Json placementsJson (const Placements& p);

    Record requireLocked (const std::string& id) const;
    // Journals the changed record, then puts it in place.
    void commitLocked (std::shared_ptr<Collection> c, bool bumpsVersion);

    AccessLevel accessLevel (const Collection& c, const User& u) const;
    void requireLevel (const Collection& c, const User& u, AccessLevel level, const char* what) const;
    Json collectionJson (const Collection& c, const User& u, int64_t uniqueId) const;
    Json memberSoundJson (const Member& m) const;
    int64_t uniqueIdAlone (const Collection& c, const User& u) const;

    const Catalogue& catalogue;
    const Accounts& accounts;
    StateFile& file;
    TestHooks& hooks;
    mutable std::mutex lock;

    std::string baseUrl;
    long long nextSequence = 1;
    long long pendingVersionOffset = 0;
    std::map<std::string, Record> collections;
    std::map<std::string, std::shared_ptr<const Placements>> trees;
    std::map<std::string, std::set<std::string>> named; // user or team id -> collections that name it
    std::map<std::string, std::set<std::string>> teamDefault; // team id -> collections its members reach by the team default
};

} // namespace service
