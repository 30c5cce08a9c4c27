#pragma once

#include "database/server/SchemaUpdater.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class VeskDatabase;

// The start-up states; the names of 0 and 2 to 6 appear in the log, and the
// numbers are those the log lines and the main component read.
enum class InitState
{
    initStateCheckingForExistingService = 0,
    initStateWaitingForDaemonLaunch = 1,
    initStateWaitingForDatabaseToBecomeAvailable = 2,
    initStateWaitingMemoryAdjustment = 3,
    initStateUpdatingDatabase = 4,
    initStateWaitingForUserLogin = 5,
    initStateCompleted = 6,
    initStateFailed = 7
};

// The start-up sequence that the main component steps every 500 ms: find
// (or launch) the server, wait until it answers, adjust its sort memory and
// read the databases, bring them to the current schema version, wait for the
// sign-in and prepare the user's collections. Each state has its function;
// one that completes its step hands on to the next state within the same
// tick, one that waits ends the tick. Nothing here waits on the message
// thread: the launch is checked by a delayed call, the schema update runs on
// its own thread and is read on a later tick.
//
// Threads: the message thread; getState on any thread.
class DatabaseStartup
{
public:
    explicit DatabaseStartup (VeskDatabase& owner);

    void beginInitialization();
    void timerTick();

    InitState getState() const noexcept { return state.load(); }
    bool isStartingUp() const noexcept { return getState() != InitState::initStateCompleted; }
    bool hasInitializationStarted() const noexcept { return initializationStarted; }
    // Whether this object began a start-up (or a launch): only then does
    // shutdown look for servers to stop.
    bool hasStartedServerLifecycle() const noexcept { return serverLifecycleStarted; }

    // Enters a state directly: for a launch started from outside the
    // sequence, and for tools and tests that connect without it.
    void setState (InitState newState) noexcept { state = newState; }

    // The launch of the sequence and the callback that judges it.
    void startMongoDaemon();
    void onDaemonLaunched (bool ok, int port);

    // The schema updaters (state 4).
    void updateDatabasesIfNeeded();
    bool isUpdaterRunning() const;
    bool didUpdateSucceed() const;
    bool hasUpdater() const { return ! updaters.isEmpty(); }
    // Forgets the updaters made so far; the next tick in state 4 makes a new one.
    void clearUpdaters() { updaters.clear(); }
    // Makes the schema updaters of state 4; the default checks versions only.
    void setSchemaUpdaterFactory (SchemaUpdater::Factory factory) { schemaUpdaterFactory = std::move (factory); }

    int getAvailabilityErrorCount() const noexcept { return availabilityErrorCount; }
    int getLastThresholdPort() const noexcept { return lastThresholdPort; }

    // The failed availability checks in a row after which the server is killed and the sequence restarts.
    static constexpr int availabilityErrorThreshold = 20;

private:
    // One function per state. Those that return a bool return true when the
    // tick goes on with the state they left the machine in; the others end the tick.
    bool checkForExistingService();
    void waitForDaemonLaunch();
    bool waitForDatabaseToBecomeAvailable();
    bool adjustMemoryAndReadDatabases();
    bool updateDatabases();
    void waitForUserLogin();

    void enter (InitState newState);

    VeskDatabase& database;
    std::atomic<InitState> state { InitState::initStateCheckingForExistingService };
    int availabilityErrorCount = 0;
    int lastThresholdPort = 0;
    bool initializationStarted = false;
    bool serverLifecycleStarted = false;
    juce::Array<std::shared_ptr<SchemaUpdater>> updaters;
    SchemaUpdater::Factory schemaUpdaterFactory;

    JUCE_DECLARE_NON_COPYABLE (DatabaseStartup)
};
