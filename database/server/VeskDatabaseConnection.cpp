/*
 * Decides whether the server on a local port is ours to use and, if so, opens the connection pool
 * to it. checkForClientConnectivity asks with a client of its own, checks data path, socket owner
 * and version in that order, and only then calls openPool, which sets up the pool and mainClient.
 * The pool that getClientPool hands out is guarded by poolLock and the remembered server version
 * by versionLock.
 */
#include "database/store/VeskDatabase.h"

#include "core/VeskLogger.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"
#include "database/server/CompareVersions.h"
#include "platform/process/ListeningSocketOwner.h"

namespace
{
const juce::String probePrefix { "VeskDatabase::checkForClientConnectivity:" };
const juce::String minimumServerVersion { "4.4.18" };
const juce::String productWord { "Orvanta" };

juce::String exceptionText (const std::exception& e)
{
    const juce::String text (e.what());
    return text.isEmpty() ? juce::String ("Unknown exception") : text;
}
} // namespace

// The two timeouts limit how long a call waits on a port where nothing answers.
std::string VeskDatabase::getProbeUri (int port) const
{
    return "mongodb://127.0.0.1:" + std::to_string (port) + "/?serverSelectionTimeoutMS=" + std::to_string (serverSelectionTimeoutMs)
           + "&connectTimeoutMS=" + std::to_string (connectTimeoutMs);
}

// Adds a minimum of ten connections for the pool; the probe is a single client and does without
// it.
std::string VeskDatabase::getPoolUri (int port) const { return getProbeUri (port) + "&minPoolSize=10"; }

// The caller gets its own share of the pool, so the pool stays alive in its hands even if openPool
// replaces it meanwhile. The result is null while no pool is open.
std::shared_ptr<driver::Pool> VeskDatabase::getClientPool() const
{
    std::lock_guard<std::mutex> lock (poolLock);
    return sharedPool;
}

juce::String VeskDatabase::getServerVersion() const
{
    std::lock_guard<std::mutex> lock (versionLock);
    return serverVersion;
}

void VeskDatabase::openPool (int port)
{
    // The old client goes back to its pool before that pool is replaced.
    connected = false;
    mainClient.reset();

    try
    {
        auto pool = std::make_shared<driver::Pool> (getPoolUri (port));
        // clientPool and sharedPool refer to the same pool; the second is the one read under
        // poolLock by getClientPool.
        clientPool = pool;
        {
            std::lock_guard<std::mutex> lock (poolLock);
            sharedPool = pool;
        }
        mainClient.emplace (pool->acquire());
        connected = true;
    }
    catch (const driver::DriverException& e)
    {
        // Both references are dropped, also when the pool was made but no client could be
        // acquired. checkForClientConnectivity recognises the failure by the null clientPool.
        clientPool.reset();
        {
            std::lock_guard<std::mutex> lock (poolLock);
            sharedPool.reset();
        }
        mongoFailure (e, true);
    }
}

bool VeskDatabase::checkForClientConnectivity (int port)
{
    auto& log = VeskLogger::getInstance();
    log.logDebug (probePrefix, "checking port: " + juce::String (port));

    std::optional<driver::Client> probe;
    // The flag is tested after the probe, so one left over from an earlier failure would make a
    // server that answers look unreachable.
    clearFailureFlags();

    try
    {
        probe.emplace (getProbeUri (port));
        // Making a client need not contact the server; this command forces a round trip, so a dead
        // port shows up here.
        probe->runCommand ("admin", driver::DocumentBuilder().append ("ismaster", 1).build());
    }
    catch (const driver::DriverException& e)
    {
        mongoFailure (e, false);
    }

    // A port that does not answer is not excluded, so a server that is still starting can be found
    // by a later check.
    if (mongoFailureFlag || ! probe.has_value())
    {
        log.logWarning (probePrefix, "could not establish client connection at port: " + juce::String (port));
        return false;
    }

    log.logDebug (probePrefix, "connected! to existing mongod service at port: " + juce::String (port));
    log.logDebug (probePrefix, "...making sure existing Mongod service belongs to: " + productWord);

    try
    {
        // The server reports the options it was started with, and the data folder among them tells
        // whose server it is.
        auto options = probe->runCommand ("admin", driver::DocumentBuilder().append ("getCmdLineOpts", 1).build());
        auto dbPathElement = options.findPath ("parsed.storage.dbPath");

        // A server started without a data folder option cannot be ours.
        const juce::String dbPath =
            dbPathElement.isValid() && dbPathElement.isString() ? juce::String::fromUTF8 (dbPathElement.getString().c_str()) : juce::String();

        // Either mark is enough: a path like "/data/Orvanta/db" passes by the product word alone.
        if (! dbPath.contains (getDatabaseNamePrefix()) && ! dbPath.contains (productWord))
        {
            log.logError (probePrefix, "Error!  Mongod service at port: " + juce::String (port) + " does not belong to " + productWord + "! dbPath: " + dbPath);
            excludePort (port);
            return false;
        }

        // Any user can start a server with a data path that looks like ours;
        // only a listener of our own user is trusted with our data.
        if (! ListeningSocketOwner::isOwnedByCurrentUser (port))
        {
            log.logError (probePrefix, "Error!  Mongod service at port: " + juce::String (port) + " is not run by the current user; not using it.");
            excludePort (port);
            return false;
        }

        const auto version = queryServerVersion (*probe);
        if (version != minimumServerVersion)
        {
            log.logWarning (probePrefix, "Warning!  Mongo service at port: " + juce::String (port) + " may not be a supported version: " + version
                                             + " minimum (required) version : " + minimumServerVersion);
            // The exact minimum version skips this block. Any other gets the warning, but only one
            // that compares below the minimum is refused.
            if (compareVersions (version, minimumServerVersion) < 0)
            {
                log.logError (probePrefix, "Error!  Mongo service at port: " + juce::String (port) + " Unsupported Version: " + version);
                excludePort (port);
                return false;
            }
        }

        // The probe has done its work and is released before the pool opens connections of its
        // own.
        probe.reset();
        openPool (port);
        // openPool handles its driver exceptions itself, so a null pool is the sign of failure
        // here. The port is not excluded in this case.
        if (clientPool == nullptr)
        {
            log.logError (probePrefix, "Error!  Pool did not initialize.");
            return false;
        }
    }
    catch (const driver::DriverException& e)
    {
        // The server did answer the first command, so a driver failure from here on rules the port
        // out, unlike a failed first contact.
        excludePort (port);
        mongoFailure (e, true);
        return false;
    }
    catch (const std::exception& e)
    {
        log.logError (probePrefix, exceptionText (e));
        excludePort (port);
        return false;
    }

    return true;
}

void VeskDatabase::checkForDatabaseAvailability()
{
    const juce::String prefix { "VeskDatabase::checkForDatabaseAvailability:" };
    auto& log = VeskLogger::getInstance();
    log.logDebug (prefix, "Checking for database availability...");

    if (! mainClient.has_value())
        return;

    try
    {
        // Listing the names is the actual test, since it needs an answer from the server. The
        // names are only logged; as nothing is returned, a failure is passed on through
        // mongoFailure.
        for (auto& name : (*mainClient)->listDatabaseNames())
            log.logDebug (prefix, "Found Db: " + juce::String (name));
    }
    catch (const driver::DriverException& e)
    {
        log.logError (prefix, "failure: " + juce::String (e.getErrorCode()) + " - " + exceptionText (e));
        mongoFailure (e, true);
    }
}

juce::String VeskDatabase::queryServerVersion (driver::Client& client)
{
    juce::String version;
    {
        std::lock_guard<std::mutex> lock (versionLock);
        // Cleared before asking, so a failed query does not leave the version of an earlier server
        // behind. The lock is not held during the command, so getServerVersion does not wait for
        // the network.
        serverVersion = {};
    }

    try
    {
        auto status = client.runCommand ("admin", driver::DocumentBuilder().append ("serverStatus", 1).build());
        auto element = status["version"];
        if (element.isValid() && element.isString())
            version = juce::String::fromUTF8 (element.getString().c_str());
    }
    catch (const driver::DriverException& e)
    {
        mongoFailure (e, true);
    }

    std::lock_guard<std::mutex> lock (versionLock);
    serverVersion = version;
    return version;
}

juce::String VeskDatabase::getMongodVersionString()
{
    auto version = getServerVersion();
    if (version.isEmpty())
    {
        // The server is asked only when no version is remembered, through a pool entry of its own
        // instead of mainClient.
        if (auto pool = getClientPool())
        {
            try
            {
                auto entry = pool->acquire();
                version = queryServerVersion (entry.getClient());
            }
            catch (const driver::DriverException& e)
            {
                mongoFailure (e, true);
            }
        }
    }
    // With no pool, or after a failed query, nothing follows the "mongod: " label.
    return "mongod: " + version;
}
