/*
 * Brings the database up through a state machine that timerTick advances, from the search for a
 * running server to the indexes made after sign-in. beginInitialization picks a port and sets the
 * first state; without it the ticks have no search to run. A server found on a port in the range
 * is used directly, otherwise one is launched and polled until it answers. Both paths meet at the
 * memory adjustment, followed by the schema update and the wait for a signed-in account. Several
 * steps learn their outcome from the shared failure flag, so they clear it before the call they
 * want to judge.
 */
#include "database/server/DatabaseStartup.h"
#include "database/server/VeskDatabaseUpdater.h"

#include "core/VeskLogger.h"
#include "database/store/VeskDatabase.h"

namespace
{
const juce::String tickPrefix { "VeskDatabase::timerTick:" };

void debug (const juce::String& prefix, const juce::String& message) { VeskLogger::getInstance().logDebug (prefix, message); }
} // namespace

DatabaseStartup::DatabaseStartup (VeskDatabase& owner)
    : database (owner)
    , schemaUpdaterFactory (&VeskDatabaseUpdater::create)
{
}

void DatabaseStartup::enter (InitState newState) { state = newState; }

// Repeated calls do nothing until initializationStarted is cleared, which
// waitForDatabaseToBecomeAvailable does after killing a server that did not answer; the next call
// then starts the sequence over.
void DatabaseStartup::beginInitialization()
{
    if (initializationStarted)
        return;

    // Called for its side effect: it sets the current port from which checkForExistingService
    // starts probing.
    database.getServerProcess().getFirstViablePort();
    initializationStarted = true;
    serverLifecycleStarted = true;
    debug ("VeskDatabase::beginInitialization:", "Beginning initialization; checking for existing database...");
    enter (InitState::initStateCheckingForExistingService);
    debug ("VeskDatabase::beginInitialization:", "entered [initStateCheckingForExistingService]");
}

//==============================================================================
namespace
{
// How a state's function leaves the tick.
enum class Step
{
    goOn, // the next state's function runs within this tick
    endTick, // the state waits for something; the next tick looks again
    endTickUnhandled // the step did not get through; logged as unhandled
};

// For steps where false means that the step failed and will be tried again on a later tick, as the
// state is normally left as it was.
Step goOnWhen (bool progressed) { return progressed ? Step::goOn : Step::endTickUnhandled; }
} // namespace

// One tick can pass through several states. When a running server is found, the search, the memory
// adjustment and the creation of the updater all happen in the same tick, which then ends because
// updateDatabases returns false.
void DatabaseStartup::timerTick()
{
    debug (tickPrefix, "initState: " + juce::String ((int) getState()));

    if (getState() == InitState::initStateCompleted)
    {
        debug (tickPrefix, "initStateCompleted");
        return;
    }

    for (;;)
    {
        Step step = Step::endTickUnhandled;
        switch (getState())
        {
            case InitState::initStateCheckingForExistingService:
                step = goOnWhen (checkForExistingService());
                break;
            case InitState::initStateWaitingForDaemonLaunch:
                waitForDaemonLaunch();
                step = Step::endTick;
                break;
            case InitState::initStateWaitingForDatabaseToBecomeAvailable:
                step = goOnWhen (waitForDatabaseToBecomeAvailable());
                break;
            case InitState::initStateWaitingMemoryAdjustment:
                step = goOnWhen (adjustMemoryAndReadDatabases());
                break;
            case InitState::initStateUpdatingDatabase:
                // False is an ordinary wait for the updater here, so it ends the tick without the
                // unhandled line that goOnWhen would cause.
                step = updateDatabases() ? Step::goOn : Step::endTick;
                break;
            case InitState::initStateWaitingForUserLogin:
                waitForUserLogin();
                step = Step::endTick;
                break;
            case InitState::initStateCompleted:
                step = Step::endTick;
                break;
            // Nothing in the tick leaves this state; later ticks just log it.
            case InitState::initStateFailed:
                step = Step::endTickUnhandled;
                break;
        }

        if (step == Step::goOn)
            continue;
        if (step == Step::endTickUnhandled)
            debug (tickPrefix, "unhandled initState: " + juce::String ((int) getState()));
        return;
    }
}

// Probes upwards from the current port and takes the first one that accepts a client. Returns true
// on both paths, because either way a new state has been entered and the loop in timerTick can act
// on it.
bool DatabaseStartup::checkForExistingService()
{
    debug (tickPrefix, "initStateCheckingForExistingService...");
    auto& server = database.getServerProcess();
    auto& failures = database.getFailures();

    if (server.isInRange (server.getCurrentPort()))
    {
        failures.clearFlags();
        while (server.isInRange (server.getCurrentPort()))
        {
            const int port = server.getCurrentPort();
            if (database.getConnection().checkForClientConnectivity (port))
            {
                debug (tickPrefix, "...using existing Mongod service found at port: " + juce::String (port));
                enter (InitState::initStateWaitingMemoryAdjustment);
                debug (tickPrefix, "entered [initStateWaitingMemoryAdjustment]");
                return true;
            }
            debug (tickPrefix, "checkForClientConnectivity:failed:port: " + juce::String (port));
            // The current port doubles as the loop counter. With the default range it ends at
            // 27020 when no probe succeeds, which is why getFirstViablePort must reset it before
            // the launch.
            server.setCurrentPort (port + 1);
        }
    }

    // Drops what the failed probes reported, so that it is not taken for a failure of the launch
    // that follows.
    failures.clearFlags();
    server.getFirstViablePort();
    startMongoDaemon(); // state 1 while the launch runs, 7 when it is refused
    return true;
}

void DatabaseStartup::waitForDaemonLaunch() { debug (tickPrefix, "Waiting for mongod to launch successfully..."); }

// The availability check reports through the failure flag, hence the clear before it and the test
// after it. A failure leaves the state alone, so the next tick asks again until the error count
// exceeds the threshold.
bool DatabaseStartup::waitForDatabaseToBecomeAvailable()
{
    auto& failures = database.getFailures();
    failures.clearFlags();
    database.getConnection().checkForDatabaseAvailability();

    if (! failures.hasFailed())
    {
        debug (tickPrefix, "checkForDatabaseAvailability succeeded.");
        enter (InitState::initStateWaitingMemoryAdjustment);
        debug (tickPrefix, "entered [initStateWaitingMemoryAdjustment]");
        return true;
    }

    ++availabilityErrorCount;
    VeskLogger::getInstance().logWarning (tickPrefix, "checkForDatabaseAvailability failure. error count: " + juce::String (availabilityErrorCount));
    if (availabilityErrorCount <= availabilityErrorThreshold)
        return false;

    // The server is killed and the main component's next tick begins the
    // sequence again. The server ends on its own; nothing waits for it here.
    auto& server = database.getServerProcess();
    VeskLogger::getInstance().logError (tickPrefix, "Error threshold reached; Force-quitting database and retrying...");
    server.killDaemon();
    // A state whose tick does nothing, so the machine idles until beginInitialization restarts the
    // search.
    enter (InitState::initStateWaitingForDaemonLaunch);
    availabilityErrorCount = 0;
    // If 27017 reaches the threshold, it is remembered; if the next threshold falls on 27017 too,
    // it is excluded and getFirstViablePort moves on to 27018.
    const int port = server.getCurrentPort();
    // A port is excluded only when the threshold is reached twice in a row on it.
    if (lastThresholdPort == port)
        server.excludePort (port);
    lastThresholdPort = port;
    debug (tickPrefix, "Killed mongod, retry initialization...");
    initializationStarted = false;
    return false;
}

bool DatabaseStartup::adjustMemoryAndReadDatabases()
{
    auto& failures = database.getFailures();
    auto& catalogue = database.getCatalogue();

    failures.clearFlags();
    debug (tickPrefix, "updating db names...");
    catalogue.updateDatabaseNames();
    // Cleared a second time so that the test below judges adjustMemoryUsage alone, not the reading
    // of the names.
    failures.clearFlags();
    failures.adjustMemoryUsage();

    if (failures.hasFailed())
        return false;

    catalogue.selectDefaultDatabase();

    if (catalogue.getDatabaseNames().isEmpty())
        catalogue.createDatabase (juce::Uuid().toString(), "LocalDatabase");

    enter (InitState::initStateUpdatingDatabase);
    return true;
}

// Works over several ticks: the first creates the updater, later ones wait while it runs, and the
// last reads its result. If updateDatabasesIfNeeded adds no updater and the state is unchanged,
// the next tick tries again.
bool DatabaseStartup::updateDatabases()
{
    debug (tickPrefix, "initStateUpdatingDatabase...");
    if (isUpdaterRunning())
        return false;

    if (updaters.isEmpty())
    {
        updateDatabasesIfNeeded();
        return false;
    }

    if (! didUpdateSucceed())
    {
        enter (InitState::initStateFailed);
        return false;
    }

    enter (InitState::initStateWaitingForUserLogin);
    return true;
}

// Without a client or a signed-in account it returns with the state unchanged, so each tick looks
// again. Once both are there it runs through to completion in one go.
void DatabaseStartup::waitForUserLogin()
{
    debug (tickPrefix, "initStateWaitingForUserLogin...");
    auto& connection = database.getConnection();
    auto& catalogue = database.getCatalogue();

    if (connection.getMainClient() == nullptr)
        return;

    if (auto account = database.getAccount(); account == nullptr || ! account->isSignedIn())
        return;

    catalogue.ensureCollectionsExist();

    // An exception skips the remaining index calls and is handled by the failure policy, but
    // start-up still completes.
    database.getFailures().attempt ({ tickPrefix },
                                    [&]
                                    {
        auto db = connection.getMainClient()->database (catalogue.getDatabaseName().toStdString());
        catalogue.ensureUserCollectionIndexes (db, DatabaseCatalogue::systemCollectionName);
        catalogue.ensureUserCollectionIndexes (db, juce::String (catalogue.userCollectionsMongoName ({})));
        catalogue.ensureSoundsCollectionIndexes (db, juce::String (DatabaseCatalogue::soundsCollectionName()));
    });

    database.getSounds().updateSoundCount();

    debug (tickPrefix, "Database initialization complete!");
    enter (InitState::initStateCompleted);

    // False means there were no more than seven rotated logs, so this warning is normal on a fresh
    // installation.
    if (! DatabaseServerProcess::removeOldMongoLogs (7))
        VeskLogger::getInstance().logWarning (tickPrefix, "did not remove any old mongo log files");

    // The job manager is made here and the recorded jobs are queued.
    database.resumeSavedJobs();
}

//==============================================================================
void DatabaseStartup::startMongoDaemon()
{
    const int port = database.getServerProcess().getCurrentPort();
    VeskLogger::getInstance().logDebug ("VeskDatabase::startMongoDaemon:",
                                        "Beginning MongoD initialization; Waiting for database startup: portUsedForMongod: " + juce::String (port));
    serverLifecycleStarted = true;
    // Must come before startDaemon, which may run the callback before it returns. onDaemonLaunched
    // would then enter initStateFailed, and setting the waiting state afterwards would overwrite
    // it and leave start-up waiting for good.
    enter (InitState::initStateWaitingForDaemonLaunch);
    // The 20 attempts are spent on retries of the same port after exit code 100; moving to another
    // port uses none. The callback holds this, so this object must still exist when a pending
    // check runs.
    database.getServerProcess().startDaemon (port, 20, [this] (bool ok, int launchedPort) { onDaemonLaunched (ok, launchedPort); });
}

// The port can differ from the one asked for, since a failed launch moves on: asked for 27017, the
// server may end up on 27018. It is therefore recorded before the pool is opened.
void DatabaseStartup::onDaemonLaunched (bool ok, int port)
{
    const juce::String prefix { "VeskDatabase::startMongoDaemon:" };
    if (ok)
    {
        VeskLogger::getInstance().logDebug (prefix, "mongo port used: " + juce::String (port));
        database.getServerProcess().setCurrentPort (port);
        database.getConnection().openPool (port);
        enter (InitState::initStateWaitingForDatabaseToBecomeAvailable);
        VeskLogger::getInstance().logDebug (prefix, "entered [initStateWaitingForDatabaseToBecomeAvailable]");
    }
    else
    {
        VeskLogger::getInstance().logError (prefix, "Error: ");
        enter (InitState::initStateFailed);
    }
}

//==============================================================================
void DatabaseStartup::updateDatabasesIfNeeded()
{
    auto* client = database.getConnection().getMainClient();
    if (client == nullptr)
        return;

    enter (InitState::initStateUpdatingDatabase);

    auto& catalogue = database.getCatalogue();
    SchemaUpdater::Setup setup;
    setup.database = &database;
    setup.databaseNames = catalogue.getDatabaseNames();
    setup.client = client;
    setup.soundsCollection = juce::String (DatabaseCatalogue::soundsCollectionName());
    setup.miscCollection = DatabaseCatalogue::miscCollectionName;
    setup.systemCollection = DatabaseCatalogue::systemCollectionName;
    setup.userCollection = juce::String (catalogue.userCollectionsMongoName ({}));

    // An empty factory falls back to the standard updater.
    auto updater = schemaUpdaterFactory ? schemaUpdaterFactory (setup) : VeskDatabaseUpdater::create (setup);
    if (updater == nullptr)
        return;

    // Checked before startUpdate, so that data written with a newer schema is left untouched. An
    // equal version passes.
    for (auto& name : updater->getDatabaseNames())
    {
        if (name.isNotEmpty() && updater->getDatabaseVersion (name) > SchemaUpdater::currentVersion)
        {
            VeskLogger::getInstance().logError ("VeskDatabase::updateDatabasesIfNeeded:", "Tried to open older orvanta version on a newer database version.");
            enter (InitState::initStateFailed);
            return;
        }
    }

    if (updater->needsUpdate())
        updater->startUpdate();

    // Added even when no update was needed, because updateDatabases needs an updater in the list
    // to read a result and move on.
    updaters.add (updater);
}

bool DatabaseStartup::isUpdaterRunning() const { return ! updaters.isEmpty() && updaters.getFirst() != nullptr && updaters.getFirst()->isUpdateRunning(); }

// False can also mean that no result exists yet, so updateDatabases first rules out a running
// updater and an empty list before it treats false as a failure.
bool DatabaseStartup::didUpdateSucceed() const
{
    if (isUpdaterRunning() || updaters.isEmpty() || updaters.getFirst() == nullptr)
        return false;
    return updaters.getFirst()->getResult();
}
