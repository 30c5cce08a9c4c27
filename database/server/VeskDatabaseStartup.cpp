/*
 * Takes the database from first connection to ready for use, and tears it down again.
 * beginInitialization picks a port and sets the first state; repeated timerTick calls then look
 * for a running server or launch one, wait for it, adjust memory, update the schema and wait for
 * sign-in. initState carries the progress between ticks and is also changed by the launch
 * callbacks. shutdown reverses the setup in a fixed order: jobs, search, cursors, clients, then
 * the server. The account is shared between threads and guarded by accountLock.
 */
#include "database/store/VeskDatabase.h"

#include "core/Options.h"
#include "core/OptionKeys.h"
#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "database/driver/Collection.h"
#include "database/driver/DocumentBuilder.h"
#include "database/driver/DocumentElement.h"

#include <cstdlib>
#include <ctime>

namespace
{
const juce::String tickPrefix { "VeskDatabase::timerTick:" };

void debug (const juce::String& prefix, const juce::String& message) { VeskLogger::getInstance().logDebug (prefix, message); }
} // namespace

const juce::String VeskDatabase::miscCollectionName { "misc" };

VeskDatabase::VeskDatabase()
    : account (std::make_shared<SettableDatabaseAccount>())
    , schemaUpdaterFactory (&VersionCheckingSchemaUpdater::create)
    , alive (std::make_shared<std::atomic<bool>> (true))
{
    thesaurus.loadWordLists();
    autocompleteEnabled = Options::getAutocompleteEnabled();
    mongodExecutable = ResourceUtilities::getMongodExecutable();

    if (auto* options = Options::getInstance())
        options->addListener (this);

    // The search log holds the searches of this run only.
    auto searchLog = ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("searches.log");
    if (searchLog.existsAsFile())
        searchLog.deleteFile();

    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    // The unsigned sum wraps, so the seed is the low 32 bits of the millisecond clock: 5123 ms
    // gives 5 * 1000 + 123 = 5123.
    std::srand ((unsigned int) ((uint32_t) (now / 1000) * 1000u + (uint32_t) (now % 1000)));
}

VeskDatabase::~VeskDatabase()
{
    shutdown();
    // Delayed callbacks hold their own reference to this flag, so they can still read it after the
    // object is gone and then do nothing.
    alive->store (false);
}

bool VeskDatabase::isOnMessageThread() const
{
    // Asking must not create a MessageManager as a side effect. Without one the answer is false.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

void VeskDatabase::clearFailureFlags()
{
    mongoFailureFlag = false;
    hasLastMongoMessage = false;
}

//==============================================================================
void VeskDatabase::beginInitialization()
{
    // Repeated calls do nothing until timerTick clears the flag after force-quitting a server that
    // doesn't respond.
    if (initializationStarted)
        return;

    currentPort = getFirstViablePort();
    initializationStarted = true;
    serverLifecycleStarted = true;
    debug ("VeskDatabase::beginInitialization:", "Beginning initialization; checking for existing database...");
    initState = initStateCheckingForExistingService;
    debug ("VeskDatabase::beginInitialization:", "entered [initStateCheckingForExistingService]");
}

void VeskDatabase::timerTick()
{
    // The blocks below are separate tests, not an else chain, so one tick can pass through several
    // states. An existing server found here can lead to memory adjustment and on to the schema
    // update within the same call. Their order must therefore follow the order of the states.
    debug (tickPrefix, "initState: " + juce::String (initState.load()));

    if (initState == initStateCompleted)
    {
        debug (tickPrefix, "initStateCompleted");
        return;
    }

    if (initState == initStateCheckingForExistingService)
    {
        debug (tickPrefix, "initStateCheckingForExistingService...");
        bool found = false;

        if (minimumPort <= currentPort && currentPort < maximumPort)
        {
            clearFailureFlags();
            // currentPort itself is the scan position, and it stays on the port that answered.
            // maximumPort is not probed.
            while (minimumPort <= currentPort && currentPort < maximumPort)
            {
                const int port = currentPort;
                if (checkForClientConnectivity (port))
                {
                    debug (tickPrefix, "...using existing Mongod service found at port: " + juce::String (port));
                    initState = initStateWaitingMemoryAdjustment;
                    debug (tickPrefix, "entered [initStateWaitingMemoryAdjustment]");
                    found = true;
                    break;
                }
                debug (tickPrefix, "checkForClientConnectivity:failed:port: " + juce::String (port));
                ++currentPort;
            }
        }

        if (! found)
        {
            clearFailureFlags();
            // The failed scan left currentPort at the end of the range, so it has to be set back
            // to a usable port before the launch.
            currentPort = getFirstViablePort();
            startMongoDaemon();
        }
    }

    if (initState == initStateWaitingForDaemonLaunch)
    {
        debug (tickPrefix, "Waiting for mongod to launch successfully...");
        return;
    }

    if (initState == initStateWaitingForDatabaseToBecomeAvailable)
    {
        // Cleared just before the check, so that the flag tested below reflects this attempt and
        // not an older error.
        clearFailureFlags();
        checkForDatabaseAvailability();

        if (! mongoFailureFlag)
        {
            debug (tickPrefix, "checkForDatabaseAvailability succeeded.");
            initState = initStateWaitingMemoryAdjustment;
            debug (tickPrefix, "entered [initStateWaitingMemoryAdjustment]");
        }
        else
        {
            ++availabilityErrorCount;
            VeskLogger::getInstance().logWarning (tickPrefix, "checkForDatabaseAvailability failure. error count: " + juce::String (availabilityErrorCount));
            // The first 20 failures only lead to another try on the next tick; the 21st kills the
            // server.
            if (availabilityErrorCount > 20)
            {
                VeskLogger::getInstance().logError (tickPrefix, "Error threshold reached; Force-quitting database and retrying...");
                killDaemon();
                juce::Thread::sleep (2);
                initState = initStateWaitingForDaemonLaunch;
                availabilityErrorCount = 0;
                // A port is excluded only when the threshold is reached there twice in a row. The
                // first time it is just remembered, so the server gets a second chance on the same
                // port.
                if (lastThresholdPort == currentPort)
                    excludePort (currentPort);
                lastThresholdPort = currentPort;
                debug (tickPrefix, "Killed mongod, retry initialization...");
                // Lets beginInitialization run again and choose a port. Until it does, the state
                // set above makes each tick return early.
                initializationStarted = false;
            }
        }
    }

    if (initState == initStateWaitingMemoryAdjustment)
    {
        clearFailureFlags();
        debug (tickPrefix, "updating db names...");
        updateDatabaseNames();
        // Discards errors from listing the names, so that the flag below speaks for the memory
        // adjustment alone. If that fails, the state stays as it is and the next tick tries again.
        clearFailureFlags();
        adjustMemoryUsage();

        if (! mongoFailureFlag)
        {
            updateDatabaseNames();
            if (getDatabaseName().isEmpty() && ! databaseNames.isEmpty())
                setCurrentDatabase (databaseNames[0]);

            // The search history (loadSearchHistory) joins here once its store exists.

            if (databaseNames.isEmpty())
                createDatabase (juce::Uuid().toString(), "LocalDatabase");

            initState = initStateUpdatingDatabase;
        }
    }

    if (initState == initStateUpdatingDatabase)
    {
        debug (tickPrefix, "initStateUpdatingDatabase...");
        if (isUpdaterRunning())
            return;

        // The first tick in this state creates the updater and returns; later ticks wait for it
        // and then read its result. If no updater could be created the list stays empty, and the
        // next tick tries again.
        if (updaters.isEmpty())
        {
            updateDatabasesIfNeeded();
            return;
        }

        if (didUpdateSucceed())
        {
            initState = initStateWaitingForUserLogin;
        }
        else
        {
            initState = initStateFailed;
            return;
        }
    }

    if (initState == initStateWaitingForUserLogin)
    {
        debug (tickPrefix, "initStateWaitingForUserLogin...");
        if (! mainClient.has_value())
            return;

        // Start-up can rest here for many ticks, since the collections below are named after the
        // signed-in user.
        if (auto acc = getAccount(); acc == nullptr || ! acc->isSignedIn())
            return;

        ensureCollectionsExist();

        try
        {
            auto db = (*mainClient)->database (getDatabaseName().toStdString());
            // ensureCollectionsExist indexes only collections it has just created, so these calls
            // bring existing ones up to date. Errors are recorded but don't hold back completion.
            ensureUserCollectionIndexes (db, "system");
            ensureUserCollectionIndexes (db, juce::String (userCollectionsMongoName ({})));
            ensureSoundsCollectionIndexes (db, juce::String (soundsCollectionName()));
        }
        catch (const driver::DriverException& e)
        {
            mongoFailure (e, true);
        }

        updateSoundCount();

        debug (tickPrefix, "Database initialization complete!");
        initState = initStateCompleted;

        // Start-up keeps seven rotated logs, whereas a rotation during the run keeps one. False
        // just means there were too few files to delete any.
        if (! removeOldMongoLogs (7))
            VeskLogger::getInstance().logWarning (tickPrefix, "did not remove any old mongo log files");

        // The persisted jobs' manager takes its share of the pool here once it exists.
        resumeSavedJobs();
        return;
    }

    // Failed launches end up here, and so do availability or memory steps that will be retried on
    // the next tick. The state is copied once so that the test and the log line agree.
    const int state = initState;
    if (state != initStateUpdatingDatabase && state != initStateWaitingForUserLogin)
        debug (tickPrefix, "unhandled initState: " + juce::String (state));
}

void VeskDatabase::updateDatabasesIfNeeded()
{
    if (! mainClient.has_value())
        return;

    initState = initStateUpdatingDatabase;

    SchemaUpdater::Setup setup;
    setup.database = this;
    setup.databaseNames = databaseNames;
    // The updater gets a plain pointer to the client held by mainClient, so mainClient must stay
    // in place while an updater is using it.
    setup.client = &mainClient->getClient();
    setup.soundsCollection = juce::String (soundsCollectionName());
    setup.miscCollection = miscCollectionName;
    setup.systemCollection = "system";
    setup.userCollection = juce::String (userCollectionsMongoName ({}));

    auto updater = schemaUpdaterFactory ? schemaUpdaterFactory (setup) : VersionCheckingSchemaUpdater::create (setup);
    if (updater == nullptr)
        return;

    // Every named database is checked before any update starts. If one is at currentVersion + 1,
    // start-up fails with no update begun, and the updater is not kept.
    for (auto& name : updater->getDatabaseNames())
    {
        if (name.isNotEmpty() && updater->getDatabaseVersion (name) > SchemaUpdater::currentVersion)
        {
            VeskLogger::getInstance().logError ("VeskDatabase::updateDatabasesIfNeeded:", "Tried to open older orvanta version on a newer database version.");
            initState = initStateFailed;
            return;
        }
    }

    if (updater->needsUpdate())
        updater->startUpdate();

    // Added even when no update was needed, because a filled list tells the next tick to read the
    // result instead of creating another updater.
    updaters.add (updater);
}

//==============================================================================
bool VeskDatabase::isStartingUp() const { return initState != initStateCompleted; }

bool VeskDatabase::isUpdaterRunning() const { return ! updaters.isEmpty() && updaters.getFirst() != nullptr && updaters.getFirst()->isUpdateRunning(); }

bool VeskDatabase::didUpdateSucceed() const
{
    // False can also mean still running or never created, so timerTick rules out both cases before
    // it takes false as a failed update.
    if (isUpdaterRunning() || updaters.isEmpty() || updaters.getFirst() == nullptr)
        return false;
    return updaters.getFirst()->getResult();
}

bool VeskDatabase::hasUpdater() const { return ! updaters.isEmpty(); }

bool VeskDatabase::hasClientOrPool() const { return mainClient.has_value() || clientPool.use_count() > 0; }

bool VeskDatabase::hasPendingWork() { return operationsPool.getNumJobs() > 0 || hasClientOrPool(); }

bool VeskDatabase::isSearchBusy() const { return currentSearchJob != nullptr || searchPool.getNumOwnedJobs() > 0; }

bool VeskDatabase::isBusy() { return isSearchBusy() || hasPendingWork() || isDaemonRunning(); }

void VeskDatabase::resumeSavedJobs()
{
    // The persisted database jobs are rebuilt here once their manager exists.
}

juce::String VeskDatabase::getDatabaseNamePrefix() { return "qfnOrvanta_"; }

void VeskDatabase::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The batch and autocomplete threads report here once they exist.
}

void VeskDatabase::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (key == OptionKeys::AutocompleteEnabled)
        thesaurus.loadWordLists();
    // Read again for any option that changes, while the word lists are reloaded only for the
    // autocomplete key.
    autocompleteEnabled = Options::getAutocompleteEnabled();
}

//==============================================================================
void VeskDatabase::releaseClientAndPool()
{
    connected = false;
    mainClient.reset();
    {
        // sharedPool is the only pointer reset under poolLock, and the lock is released before
        // clientPool is dropped.
        std::lock_guard<std::mutex> lock (poolLock);
        sharedPool.reset();
    }
    clientPool.reset();
}

void VeskDatabase::shutdown()
{
    // Detached first, so that no option change calls into an object that is being taken down. The
    // destructor runs shutdown again after an explicit call, so each step has to cope with things
    // already released.
    if (auto* options = Options::getInstance())
        options->removeListener (this);

    if (hasPendingWork())
    {
        // Running jobs are asked to stop and get up to 1000 ms. If some remain, this is logged and
        // shutdown goes on.
        if (! operationsPool.removeAllJobs (true, 1000))
            VeskLogger::getInstance().logError ("Quitting app without letting dbOps finish up", {});
    }

    if (currentSearchJob != nullptr)
        cancelSearch();

    // Cursors belong to mainClient and must go before it does.
    syncCursors.clear();

    releaseClientAndPool();
    // beginInitialization sets serverLifecycleStarted, so a matching server that was already
    // running and adopted is stopped too, not only our own child.
    if (serverLifecycleStarted || daemonProcess.isStarted())
        killDaemon();
}

//==============================================================================
juce::String VeskDatabase::getSignedInUserId() const
{
    auto acc = getAccount();
    if (acc == nullptr)
        return {};

    auto id = acc->getUserId();
    // An empty id passes through as signed out. A refused id also becomes empty, so callers need
    // only one test for both.
    if (id.isEmpty() || isAcceptableUserId (id))
        return id;

    VeskLogger::getInstance().logError ("VeskDatabase::getSignedInUserId:", "refusing a user id that is not a valid collection name");
    return {};
}

int VeskDatabase::getAuthStatus() const
{
    auto acc = getAccount();
    return acc != nullptr ? acc->getAuthStatus() : 0;
}

void VeskDatabase::setAccount (std::shared_ptr<DatabaseAccount> newAccount)
{
    std::lock_guard<std::mutex> lock (accountLock);
    account = std::move (newAccount);
}

std::shared_ptr<DatabaseAccount> VeskDatabase::getAccount() const
{
    // Returns a shared pointer copied under the lock, so the caller's account stays valid if
    // setAccount replaces it meanwhile.
    std::lock_guard<std::mutex> lock (accountLock);
    return account;
}

void VeskDatabase::setSchemaUpdaterFactory (SchemaUpdater::Factory factory) { schemaUpdaterFactory = std::move (factory); }

bool VeskDatabase::isAcceptableUserId (const juce::String& userId)
{
    // The length limit is inclusive: 64 characters pass and 65 don't.
    if (userId.isEmpty() || userId.length() > 64)
        return false;
    for (auto c : userId)
        if (! (juce::CharacterFunctions::isLetterOrDigit (c) && c < 128) && c != '_' && c != '-')
            return false;
    return true;
}
