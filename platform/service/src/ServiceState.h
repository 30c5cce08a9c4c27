#pragma once

#include "Accounts.h"
#include "Catalogue.h"
#include "CollectionStore.h"
#include "Json.h"
#include "StateFile.h"

#include <atomic>
#include <chrono>
#include <string>

namespace service
{

class TestHooks;

// Everything the service knows besides the catalogue, in three parts that
// each guard their own data: the accounts and sign-in, the collections and
// their access, and the state file both write their changes to. This object
// owns the parts and does the work that spans them: opening and seeding the
// data folder, folding the journal into a new snapshot, and the sign-in
// replies that combine an account with the catalogue.
class ServiceState
{
public:
    ServiceState (const Catalogue& catalogue, TestHooks& hooks);

    // Reads the data folder when it holds state; with seed set, a data
    // folder without state gets the demo users and collections.
    void open (const std::string& dataFolder, bool seed);
    bool isSeeded() const noexcept { return seeded; }
    void resetToSeed();
    // Folds a grown journal into a new snapshot; called between requests.
    void compactIfDue();

    void setBaseUrl (const std::string& url);

    Accounts& accounts() noexcept { return accountsPart; }
    CollectionStore& collections() noexcept { return collectionsPart; }

    Json identify (const std::string& token, const std::string& clientId);
    Json refreshKey (const std::string& apiKey, const std::string& clientId) const;

    // The user a key and client id pair belongs to; throws "not signed in".
    User authenticate (const std::string& apiKey, const std::string& clientId) const;
    User authenticateBody (const Json& body, const char* keyName = "ApiKey", const char* clientName = "ClientId") const;

private:
    Json signInReply (const User& u, const std::string& apiKey, const std::string& clientId) const;
    Json snapshotJson (const Accounts::Image& accounts, const CollectionStore::Image& collections) const;
    Json snapshotLocked() const;
    void writeSnapshot();

    const Catalogue& catalogue;
    StateFile file;
    Accounts accountsPart;
    CollectionStore collectionsPart;
    std::atomic<bool> seeded { false };
    std::atomic<bool> compacting { false };
    std::string baseUrl;
};

} // namespace service
