#pragma once

#include "core/OptionListener.h"
#include "core/VeskSound.h"
#include "database/server/DatabaseAccount.h"
#include "database/server/DatabaseCatalogue.h"
#include "database/server/DatabaseConnection.h"
#include "database/server/DatabaseFailurePolicy.h"
#include "database/server/DatabaseServerProcess.h"
#include "database/server/DatabaseStartup.h"
#include "database/store/LocalSearch.h"
#include "database/store/SoundStore.h"
#include "search/Thesaurus.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>

// The application's one way into its local database server. It owns its
// parts and hands them out by reference; the operations the rest of the
// application calls keep their names here and forward to the part that does
// the work:
//
//   getFailures()       the one failure policy every operation reports through
//   getServerProcess()  the server child process: ports, launch, stop, its log
//   getConnection()     the probe, the client pool and the object's own client
//   getCatalogue()      the databases, the current one, collections and indexes
//   getStartup()        the start-up sequence the main component steps
//   getSounds()         sound documents: the upsert queue, flushes, lookups
//   getLocalSearch()    local searches: the filter and the paging jobs
//
// A store of another kind of document is one more part beside getSounds().
//
// Threads: the start-up, the catalogue, the indexes, the log checks and every
// operation that uses the object's own client run on the message thread
// only; a libmongoc client is not thread-safe. Work on other threads (the
// scanner's and the CSV import's flushes, the search jobs) takes its own
// client from the pool (getClientPool()).
class VeskDatabase : public juce::ChangeListener, public OptionListener
{
public:
    VeskDatabase();
    ~VeskDatabase() override;

    //==============================================================================
    // The parts.
    DatabaseFailurePolicy& getFailures() const noexcept { return *failures; }
    DatabaseServerProcess& getServerProcess() const noexcept { return *serverProcess; }
    DatabaseConnection& getConnection() const noexcept { return *connection; }
    DatabaseCatalogue& getCatalogue() const noexcept { return *catalogue; }
    DatabaseStartup& getStartup() const noexcept { return *startup; }
    SoundStore& getSounds() const noexcept { return *sounds; }
    LocalSearch& getLocalSearch() const noexcept { return *localSearch; }
    // Runs the persisted database jobs (one thread).
    juce::ThreadPool& getOperationsPool() noexcept { return operationsPool; }

    //==============================================================================
    // Notifications to the rest of the application.
    juce::ChangeBroadcaster& getCollectionsChanged() noexcept { return collectionsChanged; }
    juce::ChangeBroadcaster& getDatabasesChanged() noexcept { return databasesChanged; }
    juce::ChangeBroadcaster& getSoundCountChanged() noexcept { return soundCountChanged; }
    juce::ChangeBroadcaster& getBatchStarted() noexcept { return batchStarted; }
    juce::ChangeBroadcaster& getBatchFinished() noexcept { return batchFinished; }
    juce::ChangeBroadcaster& getBatchCancelled() noexcept { return batchCancelled; }
    juce::ChangeBroadcaster& getAutocompleteResultsChanged() noexcept { return autocompleteResultsChanged; }
    juce::ChangeBroadcaster& getMetadataUpdated() noexcept { return metadataUpdated; }

    //==============================================================================
    // Start-up, the main component's queries, and shutdown (message thread).
    void beginInitialization();
    void timerTick();
    InitState getInitState() const noexcept;
    bool hasInitializationStarted() const noexcept;
    bool isStartingUp() const;
    bool isUpdaterRunning() const;
    bool didUpdateSucceed() const;
    bool hasUpdater() const;
    void updateDatabasesIfNeeded();
    bool hasClientOrPool() const;
    bool hasPendingWork();
    bool isSearchBusy() const;
    bool isBusy();
    void resumeSavedJobs();
    void shutdown();

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void optionChanged (OptionBroadcaster* source, const juce::Identifier& key) override;

    //==============================================================================
    // The server process (getServerProcess()).
    int getFirstViablePort();
    void startMongoDaemon();
    void startDaemon (int port, int attemptsLeft, DatabaseServerProcess::LaunchCallback callback);
    void checkDaemonLaunched (DatabaseServerProcess::LaunchCheck check);
    void onDaemonLaunched (bool ok, int port);
    void killDaemon();
    std::optional<pid_t> findProductMongodProcess() const;
    bool isDaemonRunning();
    void checkLogSize();
    bool removeOldMongoLogs (int keep);

    //==============================================================================
    // The connection (getConnection()).
    bool checkForClientConnectivity (int port);
    void checkForDatabaseAvailability();
    juce::String queryServerVersion (driver::Client& client);
    juce::String getMongodVersionString();
    void openPool (int port);
    // The pool (null while there is none); safe on any thread.
    std::shared_ptr<driver::Pool> getClientPool() const;
    // Whether the object's own client is present; safe on any thread.
    bool isConnected() const noexcept;
    // The port of the server in use; safe on any thread.
    int getCurrentPort() const noexcept;

    //==============================================================================
    // Failure reporting (getFailures(); any thread).
    void mongoFailure (const driver::DriverException& e, bool isFailure);
    void mongoFailure (const juce::String& text);
    void mongoWarning (const juce::String& text);
    void reportGenericMongoError();
    // Message thread only.
    void adjustMemoryUsage();

    //==============================================================================
    // The catalogue (getCatalogue(); message thread, getDatabaseName on any thread).
    bool createDatabase (const juce::String& baseName, const juce::String& displayName);
    bool setDatabaseDisplayName (const juce::String& displayName);
    void updateDatabaseNames();
    void setCurrentDatabase (const juce::String& name);
    juce::String getDatabaseName() const;
    bool hasDatabase() const;
    void selectDefaultDatabase();
    static juce::String getDatabaseNamePrefix() { return DatabaseCatalogue::getDatabaseNamePrefix(); }
    static std::string soundsCollectionName() { return DatabaseCatalogue::soundsCollectionName(); }
    std::string userCollectionsMongoName (const juce::String& userId) const;
    bool ensureSoundsCollectionIndexes (driver::Database& db, const juce::String& collectionName);
    bool ensureUserCollectionIndexes (driver::Database& db, const juce::String& collectionName);
    bool ensureCollectionsExist();
    bool createRootCollections();

    //==============================================================================
    // Sound documents and the upsert queue (getSounds()).
    void queueSoundForFlush (VeskSound sound); // any thread
    bool flushQueuedSounds(); // any thread
    bool flushToDatabase (const juce::String& databaseName); // any thread
    bool flushToMongo (driver::Database& db); // the thread that owns db's client
    static driver::Document buildSoundUpsertDocument (const VeskSound& sound);
    static void setSoundPropertyFromBson (const driver::Document& document, const juce::String& field, VeskSound& sound);
    LookupResult<VeskSound> findUserDocumentById (const juce::String& veskUUID, const juce::String& collectionId);
    VeskSound findSoundByUuidOrPath (const juce::String& veskUUID, const juce::String& filePath);
    void updateSoundMetadata (VeskSound& sound, int columnId, const juce::String& value, bool clearDirty);
    void resetDocumentField (const juce::String& fieldName);
    void updateSoundCount();
    juce::uint64 getSoundCount() const noexcept;

    //==============================================================================
    // Local search (getLocalSearch()).
    driver::Document buildSearchDocument (SearchQuery query);
    FindSoundsAsyncJob* getNextBlock (SearchQuery* query, int count, LocalSearch::BlockCallback callback);
    void cancelSearch();
    juce::String getSearchQueryJson (SearchQuery query);

    //==============================================================================
    // The signed-in user (any thread).
    juce::String getSignedInUserId() const;
    int getAuthStatus() const;
    void setAccount (std::shared_ptr<DatabaseAccount> newAccount);
    std::shared_ptr<DatabaseAccount> getAccount() const;

private:
    juce::ChangeBroadcaster collectionsChanged, databasesChanged, soundCountChanged, batchStarted, batchFinished, batchCancelled, autocompleteResultsChanged,
        metadataUpdated;

    mutable std::mutex accountLock;
    std::shared_ptr<DatabaseAccount> account;
    Thesaurus thesaurus;
    bool autocompleteEnabled = true;

    // In the order of construction; each part reaches the others through this object.
    std::unique_ptr<DatabaseFailurePolicy> failures;
    std::unique_ptr<DatabaseServerProcess> serverProcess;
    std::unique_ptr<DatabaseConnection> connection;
    std::unique_ptr<DatabaseCatalogue> catalogue;
    std::unique_ptr<DatabaseStartup> startup;
    std::unique_ptr<SoundStore> sounds;
    std::unique_ptr<LocalSearch> localSearch;
    juce::ThreadPool operationsPool { 1 }; // destroyed first: waits for its thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskDatabase)
};
