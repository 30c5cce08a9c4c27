/*
 * Ties the accounts, the collections and the state file into one state. On opening, a stored
 * snapshot is loaded and the journal replayed over it; later a grown journal is folded into a
 * fresh snapshot, and a sign-in joins an account with the catalogue's libraries. Where the locks
 * of both parts are held together, the collections' lock is taken first. open() and setBaseUrl()
 * belong before the first request, as replies carry the base address and baseUrl has no lock.
 */
#include "ServiceState.h"

#include "ApiError.h"
#include "JsonFields.h"
#include "QueryMatcher.h"
#include "Secrets.h"

#include <optional>

namespace service
{

// The parts are built in the order the header declares them: the file first, then the accounts
// that use it, then the collections that use both. Reordering those members would hand out
// references to objects not yet built.
ServiceState::ServiceState (const Catalogue& c, TestHooks& hooks)
    : catalogue (c)
    , accountsPart (file)
    , collectionsPart (c, accountsPart, file, hooks)
{
}

void ServiceState::setBaseUrl (const std::string& url)
{
    baseUrl = url;
    collectionsPart.setBaseUrl (url);
}

// ---------------------------------------------------------------------------
// The data folder

void ServiceState::open (const std::string& folder, bool seed)
{
    file.openFolder (folder);
    // A damaged snapshot throws here, before the writeSnapshot() at the end could replace it.
    const auto snapshot = file.readSnapshot();
    if (snapshot)
    {
        seeded = snapshot->value ("seeded", false);
        {
            std::lock_guard<std::mutex> g (accountsPart.lock);
            accountsPart.loadLocked (*snapshot);
        }
        std::lock_guard<std::mutex> g (collectionsPart.lock);
        collectionsPart.loadLocked (*snapshot);
        // Both parts are offered each change, in journal order. A crash after a new snapshot is in
        // place but before the journal is emptied leaves changes that the snapshot already holds,
        // so applying one a second time must do no harm.
        for (const auto& change : file.readJournal())
        {
            {
                std::lock_guard<std::mutex> ga (accountsPart.lock);
                accountsPart.applyLocked (change);
            }
            collectionsPart.applyLocked (change);
        }
    }
    else if (seed)
    {
        seeded = true;
        {
            std::lock_guard<std::mutex> g (accountsPart.lock);
            accountsPart.seedLocked();
        }
        std::lock_guard<std::mutex> g (collectionsPart.lock);
        collectionsPart.seedLocked();
    }
    // Runs for a new, unseeded folder too, so a later start finds a snapshot and does not seed,
    // even with seed set. The locks above have ended with their blocks; writeSnapshot() takes both
    // again and would deadlock otherwise.
    writeSnapshot();
}

void ServiceState::resetToSeed()
{
    // The collections' lock before the accounts', as everywhere.
    std::lock_guard<std::mutex> gc (collectionsPart.lock);
    {
        std::lock_guard<std::mutex> ga (accountsPart.lock);
        accountsPart.clearLocked();
        if (seeded)
            accountsPart.seedLocked();
    }
    collectionsPart.clearLocked();
    if (seeded)
        collectionsPart.seedLocked();
    // The accounts' lock was free while the collections were seeded, as in open(), and is needed
    // again because snapshotLocked() reads both parts.
    std::lock_guard<std::mutex> ga (accountsPart.lock);
    file.writeSnapshot (snapshotLocked());
}

Json ServiceState::snapshotJson (const Accounts::Image& accounts, const CollectionStore::Image& collections) const
{
    Json j;
    j["format"] = 1;
    // Kept in the snapshot so that after a restart resetToSeed() still knows whether to bring the
    // demo data back or leave the state empty.
    j["seeded"] = seeded.load();
    Accounts::toJson (accounts, j);
    CollectionStore::toJson (collections, j);
    return j;
}

// The caller holds the locks of both parts, or the two images could come from different moments.
Json ServiceState::snapshotLocked() const { return snapshotJson (accountsPart.imageLocked(), collectionsPart.imageLocked()); }

void ServiceState::writeSnapshot()
{
    // Both parts held, so that no change lands in the journal between the
    // snapshot and the emptying of the journal.
    std::lock_guard<std::mutex> gc (collectionsPart.lock);
    std::lock_guard<std::mutex> ga (accountsPart.lock);
    file.writeSnapshot (snapshotLocked());
}

void ServiceState::compactIfDue()
{
    // The exchange runs only when folding is due. It returns the old value, so of two threads
    // arriving together one gets false and goes on, and the other gets true and leaves.
    if (! file.compactionDue() || compacting.exchange (true))
        return;
    // Clears the flag on every way out, an exception included; otherwise one failed write would
    // end folding for good.
    struct Done
    {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done { compacting };

    // Only the copies of the records are taken with the parts held; the
    // snapshot is built and written while everyone else goes on.
    std::optional<Accounts::Image> accounts;
    std::optional<CollectionStore::Image> collections;
    {
        std::lock_guard<std::mutex> gc (collectionsPart.lock);
        std::lock_guard<std::mutex> ga (accountsPart.lock);
        if (! file.rotateJournal())
        {
            // A journal set aside by a snapshot that failed: fold it all in now.
            file.writeSnapshot (snapshotLocked());
            return;
        }
        // Copied under the same locks as the rotation: the images hold exactly what went into the
        // journal set aside, and later changes go to the new one.
        accounts = accountsPart.imageLocked();
        collections = collectionsPart.imageLocked();
    }
    file.writeSnapshotOfRotated (snapshotJson (*accounts, *collections));
}

// ---------------------------------------------------------------------------
// Sign-in replies

Json ServiceState::identify (const std::string& token, const std::string& clientId)
{
    const auto [user, key] = accountsPart.redeem (token, clientId);
    return signInReply (user, key, clientId);
}

Json ServiceState::refreshKey (const std::string& apiKey, const std::string& clientId) const
{
    // An ApiError from the key lookup becomes a refused sign-in here, while authenticate() lets
    // the original error through.
    try
    {
        return signInReply (accountsPart.userForKey (apiKey, clientId), apiKey, clientId);
    }
    catch (const ApiError&)
    {
        throw ApiError::signInRefused ("unknown API key or client id");
    }
}

User ServiceState::authenticate (const std::string& apiKey, const std::string& clientId) const { return accountsPart.userForKey (apiKey, clientId); }

User ServiceState::authenticateBody (const Json& body, const char* keyName, const char* clientName) const
{
    const auto key = JsonFields::requireString (body, keyName, 256, true);
    const auto client = JsonFields::requireString (body, clientName, 256, true);
    return authenticate (key, client);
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

    // Starts as an object so that a user without a known team gets {} and not null.
    Json team = Json::object();
    if (const auto t = accountsPart.teamById (u.teamId))
    {
        team["id"] = t->id;
        team["name"] = t->name;
        Json members = Json::object();
        for (const auto& other : accountsPart.teamMembers (t->id))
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

} // namespace service
