/*
 * Decides whether the mongod answering on a local port may be used, and if so opens a client pool
 * on it and takes one client for the message thread. The probe works with a client of its own, and
 * the pool is opened only after the data folder, the owner of the listener and the version have
 * been accepted. The pool pointer and the cached version each have a mutex, and the connected flag
 * is atomic, so other threads can read them. Opening and releasing both give the main client back
 * before the pool it came from is let go.
 */
#include "database/server/DatabaseConnection.h"

#include "core/VeskLogger.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/server/CompareVersions.h"
#include "database/store/VeskDatabase.h"
#include "platform/process/ListeningSocketOwner.h"
#include "platform/process/ProcessScanner.h"
#include "core/ResourceUtilities.h"

#include <juce_events/juce_events.h>

namespace
{
const juce::String probePrefix { "VeskDatabase::checkForClientConnectivity:" };
const juce::String minimumServerVersion { "4.4.18" };
const juce::String productWord { "Orvanta" };
} // namespace

DatabaseConnection::DatabaseConnection (VeskDatabase& owner)
    : database (owner)
{
}

DatabaseConnection::~DatabaseConnection() { release(); }

// Asks without creating a message manager, so a call made while none exists answers false and has
// no side effect.
bool DatabaseConnection::isOnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

// Both timeouts are in milliseconds; with the defaults the query part reads
// serverSelectionTimeoutMS=10000&connectTimeoutMS=12000.
std::string DatabaseConnection::getProbeUri (int port) const
{
    return "mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=" + std::to_string (serverSelectionTimeoutMs)
           + "&connectTimeoutMS=" + std::to_string (connectTimeoutMs);
}

// Appending with "&" works only because the probe URI already ends inside its query part.
std::string DatabaseConnection::getPoolUri (int port) const { return getProbeUri (port) + "&minPoolSize=10"; }

// Affects only URIs built afterwards; a pool that is already open keeps the values it was opened
// with.
void DatabaseConnection::setTimeouts (int connectMs, int serverSelectionMs) noexcept
{
    connectTimeoutMs = connectMs;
    serverSelectionTimeoutMs = serverSelectionMs;
}

// The returned copy shares ownership, so a worker can finish with its pool even if release() runs
// in the meantime.
std::shared_ptr<driver::Pool> DatabaseConnection::getClientPool() const
{
    std::lock_guard<std::mutex> lock (poolLock);
    return clientPool;
}

bool DatabaseConnection::hasClientOrPool() const { return mainClient.has_value() || getClientPool() != nullptr; }

juce::String DatabaseConnection::getServerVersion() const
{
    std::lock_guard<std::mutex> lock (versionLock);
    return serverVersion;
}

void DatabaseConnection::setPool (std::shared_ptr<driver::Pool> pool)
{
    std::lock_guard<std::mutex> lock (poolLock);
    clientPool = std::move (pool);
}

// The flag falls first, so other threads stop seeing a connection before the client goes. Calling
// it again, as the destructor may do, changes nothing.
void DatabaseConnection::release()
{
    connected = false;
    mainClient.reset();
    setPool (nullptr);
}

void DatabaseConnection::openPool (int port)
{
    // The old client goes back to its pool before that pool is replaced.
    connected = false;
    mainClient.reset();

    const bool opened = database.getFailures().attempt ({ "VeskDatabase::openPool:" },
                                                        [&]
                                                        {
        auto pool = std::make_shared<driver::Pool> (getPoolUri (port));
        // Stored before a client is acquired; if acquire throws, the reset after the attempt takes
        // the pool away again.
        setPool (pool);
        mainClient.emplace (pool->acquire());
        connected = true;
    });
    // A null pool is how checkForClientConnectivity recognises the failure. This also drops an
    // earlier pool that is still stored when building the new one throws.
    if (! opened)
        setPool (nullptr);
}

// True means that the pool is open on this port. A server that answers but fails a check has its
// port passed to excludePort; a port that does not answer is not excluded by this method itself.
bool DatabaseConnection::checkForClientConnectivity (int port)
{
    auto& log = VeskLogger::getInstance();
    auto& failures = database.getFailures();
    log.logDebug (probePrefix, "checking port: " + juce::String (port));

    std::optional<driver::Client> probe;
    // Clears earlier failures so that hasFailed() below speaks of this probe alone.
    failures.clearFlags();

    // A port with no server is expected here: only a warning.
    failures.attempt ({ probePrefix, DriverErrorReaction::reportAsWarning },
                      [&]
                      {
        probe.emplace (getProbeUri (port));
        // Creating a client does not prove that a server is there; the command forces a round
        // trip.
        probe->runCommand ("admin", driver::DocumentBuilder().append ("ismaster", 1).build());
    });

    if (failures.hasFailed() || ! probe.has_value())
    {
        log.logWarning (probePrefix, "could not establish client connection at port: " + juce::String (port));
        return false;
    }

    log.logDebug (probePrefix, "connected! to existing mongod service at port: " + juce::String (port));
    log.logDebug (probePrefix, "...making sure existing Mongod service belongs to: " + productWord);

    auto& server = database.getServerProcess();
    auto refuse = [&server, port]
    {
        server.excludePort (port);
        return false;
    };

    try
    {
        // Returns the options the server was started with; the data folder sits in the nested
        // field read on the next line.
        auto options = probe->runCommand ("admin", driver::DocumentBuilder().append ("getCmdLineOpts", 1).build());
        auto dbPathElement = options.findPath ("parsed.storage.dbPath");

        // A server started without a data folder option cannot be ours.
        const juce::String dbPath =
            dbPathElement.isValid() && dbPathElement.isString() ? juce::String::fromUTF8 (dbPathElement.getString().c_str()) : juce::String();

        // A missing or non-text dbPath has become an empty string, which contains neither word and
        // is refused here too.
        if (! dbPath.contains (VeskDatabase::getDatabaseNamePrefix()) && ! dbPath.contains (productWord))
        {
            log.logError (probePrefix, "Error!  Mongod service at port: " + juce::String (port) + " does not belong to " + productWord + "! dbPath: " + dbPath);
            return refuse();
        }

        // A server of this application on another data folder (another home
        // of the same user) holds another library: it is not ours to use.
        const auto ourFolder = ResourceUtilities::getDatabaseFolder().getFullPathName().toStdString();
        // Both paths go through resolvePath so that they are compared in the same form.
        if (ProcessScanner::resolvePath (dbPath.toStdString()) != ProcessScanner::resolvePath (ourFolder))
        {
            log.logError (probePrefix, "Error!  Mongod service at port: " + juce::String (port) + " serves another data folder: " + dbPath);
            return refuse();
        }

        // Any user can start a server with a data path that looks like ours;
        // only a listener of our own user is trusted with our data.
        if (! ListeningSocketOwner::isOwnedByCurrentUser (port))
        {
            log.logError (probePrefix, "Error!  Mongod service at port: " + juce::String (port) + " is not run by the current user; not using it.");
            return refuse();
        }

        const auto version = queryServerVersion (*probe);
        // "4.4.18" skips this block, "5.0.2" gets the warning and goes on, and "4.2.9" is refused.
        // A version that could not be read is empty, counts as 0 and is refused as well.
        if (version != minimumServerVersion)
        {
            log.logWarning (probePrefix, "Warning!  Mongo service at port: " + juce::String (port) + " may not be a supported version: " + version
                                             + " minimum (required) version : " + minimumServerVersion);
            if (compareVersions (version, minimumServerVersion) < 0)
            {
                log.logError (probePrefix, "Error!  Mongo service at port: " + juce::String (port) + " Unsupported Version: " + version);
                return refuse();
            }
        }

        // The probe client is finished with before the pool opens its own connections.
        probe.reset();
        openPool (port);
        if (getClientPool() == nullptr)
        {
            log.logError (probePrefix, "Error!  Pool did not initialize.");
            return false;
        }
    }
    catch (const std::exception& e)
    {
        // Covers the commands above that run outside an attempt: a server that answered the first
        // command but fails a later one is excluded.
        server.excludePort (port);
        failures.handle (e, { probePrefix });
        return false;
    }

    return true;
}

// Returns nothing: a listing that fails shows in the failure policy's flag and last message, which
// the caller has to look at.
void DatabaseConnection::checkForDatabaseAvailability()
{
    const juce::String prefix { "VeskDatabase::checkForDatabaseAvailability:" };
    auto& log = VeskLogger::getInstance();
    log.logDebug (prefix, "Checking for database availability...");

    if (! mainClient.has_value())
        return;

    database.getFailures().attempt ({ prefix, DriverErrorReaction::report, DriverErrorLine::codeDashText },
                                    [&]
                                    {
        for (auto& name : (*mainClient)->listDatabaseNames())
            log.logDebug (prefix, "Found Db: " + juce::String (name));
    });
}

// The cache is emptied first, so a failed query leaves "" and not the version of an earlier
// server. The lock is not held during the round trip, so getServerVersion does not wait for the
// server.
juce::String DatabaseConnection::queryServerVersion (driver::Client& client)
{
    juce::String version;
    {
        std::lock_guard<std::mutex> lock (versionLock);
        serverVersion = {};
    }

    database.getFailures().attempt ({ "VeskDatabase::queryServerVersion:" },
                                    [&]
                                    {
        auto status = client.runCommand ("admin", driver::DocumentBuilder().append ("serverStatus", 1).build());
        auto element = status["version"];
        if (element.isValid() && element.isString())
            version = juce::String::fromUTF8 (element.getString().c_str());
    });

    std::lock_guard<std::mutex> lock (versionLock);
    serverVersion = version;
    return version;
}

// Asks the server only while the cache is empty, with a pool client rather than the main one,
// which is reserved for the message thread. Without a pool the result is "mongod: " with nothing
// after it.
juce::String DatabaseConnection::getMongodVersionString()
{
    auto version = getServerVersion();
    if (version.isEmpty())
    {
        if (auto pool = getClientPool())
        {
            database.getFailures().attempt ({ "VeskDatabase::getMongodVersionString:" },
                                            [&]
                                            {
                auto entry = pool->acquire();
                version = queryServerVersion (entry.getClient());
            });
        }
    }
    return "mongod: " + version;
}
