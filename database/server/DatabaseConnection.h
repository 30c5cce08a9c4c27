#pragma once

#include "database/driver/Client.h"
#include "database/driver/Database.h"
#include "database/driver/Pool.h"
#include "database/driver/PoolEntry.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class VeskDatabase;

// The connection to the server: the probe that decides whether a running
// server is ours, the availability check of a launched one, the server's
// version, and the client pool with the object's own client taken from it.
//
// Threads: the probe, the availability check, opening and releasing run on
// the message thread, and only the message thread uses the main client. Work
// on other threads takes its own client from the pool (getClientPool(), or
// withClient() below, which chooses for the calling thread).
class DatabaseConnection
{
public:
    explicit DatabaseConnection (VeskDatabase& owner);
    ~DatabaseConnection();

    bool checkForClientConnectivity (int port);
    void checkForDatabaseAvailability();
    juce::String queryServerVersion (driver::Client& client);
    juce::String getMongodVersionString();

    // Opens the pool on the port (replacing any earlier one) and takes the main client from it.
    void openPool (int port);
    // Gives back the main client, then lets go of this object's share of the pool.
    void release();

    std::string getProbeUri (int port) const;
    std::string getPoolUri (int port) const;
    void setTimeouts (int connectMs, int serverSelectionMs) noexcept;

    // The object's own client (null while there is none); message thread only.
    driver::Client* getMainClient() noexcept { return mainClient.has_value() ? &mainClient->getClient() : nullptr; }
    // The pool (null while there is none); safe on any thread.
    std::shared_ptr<driver::Pool> getClientPool() const;
    // Whether the main client is present; safe on any thread.
    bool isConnected() const noexcept { return connected.load(); }
    // Whether the main client is present or the pool is still referenced.
    bool hasClientOrPool() const;
    // The cached server version ("" until it was queried); safe on any thread.
    juce::String getServerVersion() const;

    // Runs f with the named database through a client fit for the calling
    // thread: the main client on the message thread, a client of its own
    // from the pool elsewhere. False (f not run) when there is neither.
    template <typename F>
    bool withDatabase (const juce::String& databaseName, F&& f)
    {
        const auto name = databaseName.toStdString();
        if (isOnMessageThread() && mainClient.has_value())
        {
            auto db = (*mainClient)->database (name);
            f (db);
            return true;
        }

        auto pool = getClientPool();
        if (pool == nullptr)
            return false;

        auto entry = pool->acquire();
        auto db = entry->database (name);
        f (db);
        return true;
    }

    static bool isOnMessageThread();

private:
    void setPool (std::shared_ptr<driver::Pool> pool);

    VeskDatabase& database;
    int connectTimeoutMs = 12000;
    int serverSelectionTimeoutMs = 10000;

    mutable std::mutex poolLock; // guards the pool pointer copies handed out
    std::shared_ptr<driver::Pool> clientPool;
    std::optional<driver::PoolEntry> mainClient; // declared after the pool: given back first
    std::atomic<bool> connected { false };

    mutable std::mutex versionLock;
    juce::String serverVersion;

    JUCE_DECLARE_NON_COPYABLE (DatabaseConnection)
};
