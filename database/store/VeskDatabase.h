#pragma once

#include "core/OptionListener.h"
#include "core/VeskSound.h"
#include "database/server/DatabaseAccount.h"
#include "database/server/DatabaseCatalogue.h"
#include "database/server/DatabaseConnection.h"
#include "database/server/DatabaseFailurePolicy.h"
#include "database/server/DatabaseServerProcess.h"
#include "database/server/DatabaseStartup.h"
#include "database/store/CollectionCacheSaver.h"
#include "database/store/AccountHistoryStore.h"
#include "database/store/AutocompleteRequests.h"
#include "database/store/CollectionStore.h"
#include "database/store/DatabaseThreadJob.h"
#include "database/store/LocalSearch.h"
#include "database/store/MetadataWriteBack.h"
#include "database/store/SoundBatchOperations.h"
#include "database/store/SoundFlagStore.h"
#include "database/store/SoundStore.h"
#include "database/store/WatchedFolderStore.h"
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
//   getCollections()    collection documents, sound membership, sync bookkeeping
//   getJobManager()     the persisted database jobs (from the end of start-up)
//   getAccountHistory() the last login and the search history (in "misc")
//   getSoundFlags()     colour flags and use counts of sounds
//   getWatchedFolders() watched-folder lookups and the clean-up of path-less sounds
//   getAutocomplete()   the autocomplete lookups: one at a time, the newest waiting
//   getWriteBack()      metadata written into the audio files
//   getBatches()        batch commands over result rows (the batch thread)
//
// A store of another kind of document is one more part beside getSounds().
// The object is the collection cache's store (CollectionCacheSaver).
//
// Threads: the start-up, the catalogue, the indexes, the log checks and every
// operation that uses the object's own client run on the message thread
// only; a libmongoc client is not thread-safe. Work on other threads (the
// scanner's and the CSV import's flushes, the search jobs) takes its own
// client from the pool (getClientPool()).
class VeskDatabase : public juce::ChangeListener, public OptionListener, public CollectionCacheSaver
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
    CollectionStore& getCollections() const noexcept { return *collections; }
    AccountHistoryStore& getAccountHistory() const noexcept { return *accountHistory; }
    SoundFlagStore& getSoundFlags() const noexcept { return *soundFlags; }
    WatchedFolderStore& getWatchedFolders() const noexcept { return *watchedFolders; }
    AutocompleteRequests& getAutocomplete() const noexcept { return *autocomplete; }
    MetadataWriteBack& getWriteBack() const noexcept { return *writeBack; }
    SoundBatchOperations& getBatches() const noexcept { return *batches; }
    // Builds and rebuilds the persisted jobs; null until start-up has reached its end.
    std::shared_ptr<DatabaseThreadJob::DatabaseTheadJobManager> getJobManager() const;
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
    bool createRootCollections() override;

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
    juce::Array<VeskSound> findSoundsByUuidOrPath (const juce::StringArray& veskUUIDs, const juce::StringArray& filePaths);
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
    // Collections (getCollections(); message thread unless a client is passed).
    static driver::Document writeCollectionDocument (const CollectionInfo& collection) { return CollectionStore::writeCollectionDocument (collection); }
    CollectionInfo readCollectionDocument (const driver::Document& document);
    juce::StringArray getStringArrayForElement (const driver::DocumentElement& element);
    juce::Array<CollectionInfo> getSystemCollectionsWithClient (driver::Client& client);
    juce::Array<CloudSourceInfo> getCloudSourceInfo();
    CollectionInfo createNewUserCollection (const juce::String& name, const CollectionInfo& parent, const juce::String& watchedPath);
    bool saveUserCollection (const CollectionInfo& collection, bool includeDescendants, bool matchIdOnly);
    CollectionInfo getUserCollectionById (const juce::String& id);
    juce::Array<CollectionInfo> getCollectionsByIdsWithClient (const juce::StringArray& ids, driver::Client& client);
    juce::Array<VeskSound> getSoundsInCollectionWithClient (const juce::String& collectionId, driver::Client& client);
    juce::Array<CollectionInfo> getCollectionsByIds (const juce::StringArray& ids); // any thread
    bool renameUserCollection (const CollectionInfo& collection, const juce::String& newName);
    bool moveUserCollection (CollectionInfo& collection, const CollectionInfo& newParent, int position);
    std::string copyUserCollection (const CollectionInfo& source, const CollectionInfo& destinationParent, CollectionInfo& copyTree, int position,
                                    const juce::String& name, bool markForSync);
    bool deleteUserCollection (const CollectionInfo& collection);
    void addSoundsToCollection (const CollectionInfo& collection, juce::Array<VeskSound> sounds, bool markForSync);
    void removeSoundRecordsFromCollection (const CollectionInfo& collection, juce::Array<VeskSound> sounds, bool markForSync);
    void removeSoundsByIdFromCollection (const CollectionInfo& collection, const juce::StringArray& soundIds, bool markForSync);
    void removeSoundsByIdFromCollectionAsync (const CollectionInfo& collection, const juce::StringArray& soundIds);
    void deleteUnusedSoundsPermanently();

    // The collection cache's store.
    bool moveCollection (CollectionInfo collection, CollectionInfo& newParent) override;
    juce::Array<CollectionInfo> getUserCollections() override;
    juce::Array<CollectionInfo> getSystemCollections() override;
    bool deleteCollection (CollectionInfo& collection) override;
    void saveCollection (CollectionInfo& collection) override;
    void getNextBatchOfSoundsToSync (juce::String collectionId, std::function<void (juce::Array<VeskSound> batch, bool done)> callback) override;
    void resetSyncBatch (juce::String collectionId) override;
    void addOrUpdateSounds (CollectionInfo collection, juce::Array<VeskSound> sounds, bool flushNow) override;
    void removeSoundsFromCollection (CollectionInfo collection, juce::StringArray soundIds) override;
    void updateMetadataSyncState (juce::Array<VeskSound> sounds, CollectionInfo collection, int mode, bool purgeUnused) override;
    bool isReady() override;
    CollectionInfo getRootCollection() override;

    //==============================================================================
    // The last login and the search history (getAccountHistory(); message thread).
    void setLastLogin (const juce::String& email);
    void addToSearchHistory (const juce::String& text);
    void saveSearchHistory();
    void loadSearchHistory();
    void clearSearchHistory();
    juce::StringArray getSearchHistory() const;

    //==============================================================================
    // Colour flags and use counts (getSoundFlags(); message thread).
    int getUserFlagIndex (VeskSound* sound);
    void setUserFlagIndex (VeskSound& sound, int index);
    void setPopularity (const juce::String& veskUuid, juce::int64 value);
    juce::int64 getMaxPopularity() const noexcept;

    //==============================================================================
    // Watched folders (getWatchedFolders(); the caller's thread with its own client) and the clean-up (message thread).
    std::pair<juce::Array<CollectionInfo>, juce::StringArray> findCollectionsForFoldersWithMissingWithClient (const juce::StringArray& folders,
                                                                                                              driver::Client& client);
    CollectionInfo findCollectionForFolderWithClient (const juce::String& folder, driver::Client& client);
    void deleteEntriesWithInvalidKeys();

    //==============================================================================
    // Autocomplete (getAutocomplete(); message thread).
    void requestAutocomplete (const juce::String& prefix);
    void runPendingAutocomplete();
    juce::StringArray getAutocompleteResults() const;
    void clearAutocompleteResults();
    bool isAutocompleteEnabled() const noexcept { return autocompleteEnabled; }

    //==============================================================================
    // Metadata write-back (getWriteBack(); the batch or export thread).
    bool doMetadataReplacement (const juce::File& audioFile, VeskSound* sound, const juce::File& imageFile);
    juce::StringPairArray buildBextMetadata (VeskSound& sound);
    void writeSoundToDiskIfDirty (VeskSound& sound);
    void embedImageInFile (VeskSound& sound, const juce::File& imageFile);

    //==============================================================================
    // Batch commands (getBatches(); the hand-over on the message thread, the steps on the batch thread).
    void startBatchOperation (juce::Array<juce::Range<int>>& rows, int kind, BatchThreadDelegate* delegate, const juce::String& argument,
                              ResultSoundList* sounds);
    int getBatchOperationKind() const noexcept;
    bool relinkSound (VeskSound& sound, const juce::File& folder);
    void deleteSoundDocument (VeskSound* sound);

    //==============================================================================
    // The signed-in user (any thread).
    juce::String getSignedInUserId() const;
    int getAuthStatus() const;
    void setAccount (std::shared_ptr<DatabaseAccount> newAccount);
    std::shared_ptr<DatabaseAccount> getAccount() const;

    //==============================================================================
    // Collection tree repair of the current database (see CollectionTreeRepair):
    // collectionName the user's collections or "system", rootId "myc" or "syc".
    bool adoptOrphanedCollections (const juce::String& collectionName, const juce::String& rootId);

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
    std::unique_ptr<CollectionStore> collections;
    std::unique_ptr<AccountHistoryStore> accountHistory;
    std::unique_ptr<SoundFlagStore> soundFlags;
    std::unique_ptr<WatchedFolderStore> watchedFolders;
    std::unique_ptr<AutocompleteRequests> autocomplete;
    std::unique_ptr<MetadataWriteBack> writeBack;
    std::unique_ptr<SoundBatchOperations> batches;
    mutable std::mutex jobManagerLock;
    std::shared_ptr<DatabaseThreadJob::DatabaseTheadJobManager> jobManager;
    juce::ThreadPool operationsPool { 1 }; // destroyed first: waits for its thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskDatabase)
};
