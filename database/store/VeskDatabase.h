#pragma once

#include "core/TimerDeleteThreadPool.h"
#include "core/OptionListener.h"
#include "core/VeskSound.h"
#include "database/driver/Client.h"
#include "database/driver/Cursor.h"
#include "database/driver/Database.h"
#include "database/driver/Document.h"
#include "database/driver/DriverException.h"
#include "database/driver/Pool.h"
#include "database/driver/PoolEntry.h"
#include "database/server/DatabaseAccount.h"
#include "database/server/SchemaUpdater.h"
#include "platform/process/LaunchedProcess.h"
#include "search/SearchQuery.h"
#include "search/Thesaurus.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

class FindSoundsAsyncJob;

// The application's one way into its local database server: it starts (or
// finds) the server, keeps the connection pool and the database catalogue,
// reports database failures and stores sound documents.
//
// Threads: the start-up state machine, the catalogue, the indexes, the log
// checks and every operation that uses mainClient run on the message thread
// only; a libmongoc client is not thread-safe. Work on other threads (the
// scanner's and the CSV import's flushes, the search jobs) takes its own
// client from the pool (getClientPool()).
class VeskDatabase : public juce::ChangeListener, public OptionListener
{
public:
    // The start-up states; the names of 0 and 2 to 6 appear in the log.
    enum InitState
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

    using LaunchCallback = std::function<void (bool ok, int port)>;

    VeskDatabase();
    ~VeskDatabase() override;

    //==============================================================================
    // Start-up, queries of the main component and shutdown (message thread).
    void beginInitialization();
    void timerTick();
    bool isStartingUp() const;
    bool isUpdaterRunning() const;
    bool didUpdateSucceed() const;
    bool hasUpdater() const;
    bool hasClientOrPool() const;
    bool hasPendingWork();
    bool isSearchBusy() const;
    bool isBusy();
    void resumeSavedJobs();
    static juce::String getDatabaseNamePrefix();
    void shutdown();
    void updateDatabasesIfNeeded();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void optionChanged (OptionBroadcaster* source, const juce::Identifier& key) override;

    //==============================================================================
    // The server process.
    int getFirstViablePort();
    void startMongoDaemon();
    void startDaemon (int port, int attemptsLeft, LaunchCallback callback);
    struct LaunchCheck
    {
        int port = 0;
        int attemptsLeft = 0;
        LaunchCallback callback;
    };
    void checkDaemonLaunched (LaunchCheck check);
    void onDaemonLaunched (bool ok, int port);
    void killDaemon();
    // The process id of a running server of this application, if any
    // (processes in skip are passed over).
    std::optional<pid_t> findProductMongodProcess (const std::set<pid_t>& skip = {}) const;
    bool isDaemonRunning();
    juce::StringArray buildDaemonArguments (int port) const;

    //==============================================================================
    // Connection and pool.
    bool checkForClientConnectivity (int port);
    void checkForDatabaseAvailability();
    juce::String queryServerVersion (driver::Client& client);
    juce::String getMongodVersionString();
    void openPool (int port);
    std::string getProbeUri (int port) const;
    std::string getPoolUri (int port) const;
    // The pool (null while there is none); safe on any thread.
    std::shared_ptr<driver::Pool> getClientPool() const;
    // The cached server version ("" until it was queried); safe on any thread.
    juce::String getServerVersion() const;
    // Whether mainClient is present; safe on any thread.
    bool isConnected() const noexcept { return connected.load(); }

    //==============================================================================
    // Failure reporting (any thread).
    void mongoFailure (const driver::DriverException& e, bool isFailure);
    void mongoFailure (const juce::String& text);
    void mongoWarning (const juce::String& text);
    void reportGenericMongoError();
    // Message thread only (mongoFailure posts it there from other threads).
    void adjustMemoryUsage();
    juce::String getLastMongoMessage() const;
    static juce::int64 getSortMemoryLimit (int step) { return (juce::int64) step * 671088640LL; }

    //==============================================================================
    // Server log.
    void checkLogSize();
    bool removeOldMongoLogs (int keep);
    static constexpr juce::int64 maximumMongoLogSize = 63753420;

    //==============================================================================
    // Catalogue (message thread; getDatabaseName on any thread).
    bool createDatabase (const juce::String& baseName, const juce::String& displayName);
    bool setDatabaseDisplayName (const juce::String& displayName);
    void updateDatabaseNames();
    void setCurrentDatabase (const juce::String& name);
    juce::String getDatabaseName() const;
    bool hasDatabase() const;
    void selectDefaultDatabase();
    static std::string soundsCollectionName() { return "sounds"; }
    static const juce::String miscCollectionName;
    std::string userCollectionsMongoName (const juce::String& userId) const;
    static bool isAcceptableUserId (const juce::String& userId);
    static juce::String makeDatabaseName (const juce::String& baseName);

    //==============================================================================
    // Collections, indexes, root collection (message thread).
    bool ensureSoundsCollectionIndexes (driver::Database& db, const juce::String& collectionName);
    bool ensureUserCollectionIndexes (driver::Database& db, const juce::String& collectionName);
    bool ensureCollectionsExist();
    bool createRootCollections();

    //==============================================================================
    // Sound documents and the upsert queue.
    void queueSoundForFlush (VeskSound sound); // any thread
    bool flushQueuedSounds(); // any thread
    bool flushToDatabase (const juce::String& databaseName); // any thread
    bool flushToMongo (driver::Database& db); // the thread that owns db's client
    int getQueuedSoundCount() const;
    // Failures of the last flush that reached the server (skipped records not counted).
    int getLastFlushFailureCount() const noexcept { return lastFlushFailures.load(); }
    static driver::Document buildSoundUpsertDocument (const VeskSound& sound);
    static driver::Document buildSoundUpsertFilter (const VeskSound& sound, const juce::String& signedInUserId);
    static void setSoundPropertyFromBson (const driver::Document& document, const juce::String& field, VeskSound& sound);
    static VeskSound soundFromDocument (const driver::Document& document);
    static juce::StringArray tokensForAutocomplete (const juce::String& text);
    VeskSound findUserDocumentById (const juce::String& veskUUID, const juce::String& collectionId);
    VeskSound findSoundByUuidOrPath (const juce::String& veskUUID, const juce::String& filePath);
    void updateSoundMetadata (VeskSound& sound, int columnId, const juce::String& value, bool clearDirty);
    void resetDocumentField (const juce::String& fieldName);
    void updateSoundCount();
    juce::uint64 getSoundCount() const noexcept { return soundCount.load(); }

    //==============================================================================
    // Local search (database/store/VeskDatabaseSearch.cpp).
    driver::Document buildSearchDocument (SearchQuery query);
    FindSoundsAsyncJob* getNextBlock (SearchQuery* query, int count, std::function<void (int status, juce::Array<VeskSound> sounds)> callback);
    void cancelSearch();
    juce::String getSearchQueryJson (SearchQuery query);
    // Appends one filter record to "searches.log".
    static void appendToSearchLog (const juce::String& json);

    //==============================================================================
    // The signed-in user (any thread).
    juce::String getSignedInUserId() const;
    int getAuthStatus() const;
    void setAccount (std::shared_ptr<DatabaseAccount> newAccount);
    std::shared_ptr<DatabaseAccount> getAccount() const;
    // Makes the schema updaters of state 4; the default checks versions only.
    void setSchemaUpdaterFactory (SchemaUpdater::Factory factory);

    //==============================================================================
    // Members, in the order of construction.
    std::atomic<int> currentPort { 0 };

    juce::ChangeBroadcaster unusedBroadcaster1;
    juce::ChangeBroadcaster collectionsChanged;
    juce::ChangeBroadcaster unusedBroadcaster3;
    juce::ChangeBroadcaster unusedBroadcaster4;
    juce::ChangeBroadcaster databasesChanged;
    juce::ChangeBroadcaster soundCountChanged;
    juce::ChangeBroadcaster batchStarted;
    juce::ChangeBroadcaster batchFinished;
    juce::ChangeBroadcaster batchCancelled;
    juce::ChangeBroadcaster unusedBroadcaster10;
    juce::ChangeBroadcaster autocompleteResultsChanged;
    juce::ChangeBroadcaster metadataUpdated;

    std::map<juce::String, std::unique_ptr<driver::Cursor>> syncCursors;
    int syncBatchSize = 100;

    LaunchedProcess daemonProcess;

    // Set and read on the message thread; copies for other threads come from getClientPool().
    std::shared_ptr<driver::Pool> clientPool;
    std::optional<driver::PoolEntry> mainClient;

    // Runs the search jobs (10 threads, deletion timer every 500 ms).
    TimerDeleteThreadPool searchPool { 10 };
    juce::ThreadPool operationsPool { 1 };

    // Written on the message thread under catalogueLock; read through getDatabaseName().
    juce::String currentDatabaseName;
    juce::StringArray databaseNames;
    juce::StringArray databaseDisplayNames;

    std::atomic<bool> hasLastMongoMessage { false };

    juce::Array<std::shared_ptr<SchemaUpdater>> updaters;

    int minimumPort = 27017;
    int maximumPort = 27020;
    juce::Array<int> excludedPorts; // message thread only (reports from other threads are posted)

    std::atomic<juce::uint64> soundCount { 0 };
    std::atomic<int> initState { initStateCheckingForExistingService };
    int availabilityErrorCount = 0;
    int lastThresholdPort = 0;
    bool initializationStarted = false;
    std::atomic<bool> mongoFailureFlag { false };
    juce::int64 maxPopularity = 0;

    // The current search (message thread only; the job belongs to searchPool).
    FindSoundsAsyncJob* currentSearchJob = nullptr;
    SearchQuery* lastSearchQuery = nullptr;

    Thesaurus thesaurus;
    bool autocompleteEnabled = true;

    std::atomic<int> maxSortMemoryStep { 7 };
    std::atomic<int> sortMemoryStep { 2 };
    int connectTimeoutMs = 12000;
    int serverSelectionTimeoutMs = 10000;

    // Where the server comes from and which processes count as ours; tests
    // point these at a private copy of the server and switch the word match off.
    juce::File mongodExecutable;
    juce::String productProcessWord { "Orvanta" };
    // Delay between a launch and its check.
    int launchCheckDelayMs = 1000;

private:
    void clearFailureFlags();
    void excludePort (int port);
    bool isOnMessageThread() const;
    bool flushRecords (driver::Database& db, const juce::Array<VeskSound>& records);
    void releaseClientAndPool();

    mutable std::mutex poolLock; // guards the pool pointer copies handed out
    std::shared_ptr<driver::Pool> sharedPool;
    std::atomic<bool> connected { false };
    mutable std::mutex versionLock;
    juce::String serverVersion;
    mutable std::mutex messageLock;
    juce::String lastMongoMessage;
    mutable juce::CriticalSection catalogueLock;
    mutable std::mutex queueLock;
    juce::Array<VeskSound> soundUpsertQueue;
    std::atomic<int> lastFlushFailures { 0 };
    mutable std::mutex accountLock;
    std::shared_ptr<DatabaseAccount> account;
    SchemaUpdater::Factory schemaUpdaterFactory;
    std::shared_ptr<std::atomic<bool>> alive; // cleared at destruction; guards posted calls
    // Set once the start-up sequence (or a launch) has begun: only then does
    // shutdown look for servers to stop. An object that never started up
    // (connected directly, as the tools and tests do) has no server of its own.
    bool serverLifecycleStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskDatabase)
};
