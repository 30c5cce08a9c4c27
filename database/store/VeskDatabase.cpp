/*
 * Puts one object in front of the parts that run the local database: most methods here hand their
 * arguments to one part and return its answer. The code with logic of its own builds the parts,
 * brings back saved jobs, shuts everything down in a fixed order and guards the account and the
 * job manager, which other threads may ask for. Parts reach one another through this object, so it
 * has to outlive their work. Operations without a client argument depend on the connection being
 * open, and the current database name and the signed-in user id decide what several of them work
 * on.
 */
#include "database/store/VeskDatabase.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"
#include "database/server/CollectionTreeRepair.h"

#include <cstdlib>

// Each part receives a reference to an object that is still being built. Members are initialised
// in the order the header declares them, whatever the order of this list, so a part's constructor
// must not ask for a part declared after it: when the start-up is built, for example, the sound
// store does not exist yet. The account comes before all parts and is not null, so getAccount
// gives a usable object from the beginning.
VeskDatabase::VeskDatabase()
    : account (std::make_shared<SettableDatabaseAccount>())
    , failures (std::make_unique<DatabaseFailurePolicy> (*this))
    , serverProcess (std::make_unique<DatabaseServerProcess> (*this))
    , connection (std::make_unique<DatabaseConnection> (*this))
    , catalogue (std::make_unique<DatabaseCatalogue> (*this))
    , startup (std::make_unique<DatabaseStartup> (*this))
    , sounds (std::make_unique<SoundStore> (*this))
    , localSearch (std::make_unique<LocalSearch> (*this))
    , collections (std::make_unique<CollectionStore> (*this))
    , accountHistory (std::make_unique<AccountHistoryStore> (*this))
    , soundFlags (std::make_unique<SoundFlagStore> (*this))
    , watchedFolders (std::make_unique<WatchedFolderStore> (*this))
    , autocomplete (std::make_unique<AutocompleteRequests> (*this))
    , writeBack (std::make_unique<MetadataWriteBack> (*this))
    , batches (std::make_unique<SoundBatchOperations> (*this))
{
    // The word lists are loaded here once whatever the option says; later loads happen in
    // optionChanged.
    thesaurus.loadWordLists();
    // The flag is a copy of the option, so it needs this first reading; optionChanged runs only
    // when an option changes and would leave the header's default of true until then.
    autocompleteEnabled = Options::getAutocompleteEnabled();

    // The options object may be absent, and then the flag keeps the value read above. The
    // registration hands out a raw pointer to this object, which shutdown takes back.
    if (auto* options = Options::getInstance())
        options->addListener (this);

    // The search log holds the searches of this run only.
    auto searchLog = ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("searches.log");
    // A missing file is the normal case on a first run and needs no deletion.
    if (searchLog.existsAsFile())
        searchLog.deleteFile();

    // The seed is the time in milliseconds reduced to 32 bits. With now = 1700000000123 the
    // seconds are 1700000000 and the rest is 123; the unsigned product wraps around without
    // undefined behaviour, and the sum is 3487918203, the same as now modulo 2^32. Two starts a
    // few milliseconds apart therefore get different seeds. std::srand sets the generator of the
    // whole process, not one of this object.
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    std::srand ((unsigned int) ((uint32_t) (now / 1000) * 1000u + (uint32_t) (now % 1000)));
}

// The body runs before any member is destroyed, so shutdown can still use every part. The owner
// may have called shutdown already, as it is public; each step in it has to stand being run a
// second time.
VeskDatabase::~VeskDatabase() { shutdown(); }

//==============================================================================
void VeskDatabase::beginInitialization() { startup->beginInitialization(); }
void VeskDatabase::timerTick() { startup->timerTick(); }
InitState VeskDatabase::getInitState() const noexcept { return startup->getState(); }
bool VeskDatabase::hasInitializationStarted() const noexcept { return startup->hasInitializationStarted(); }
bool VeskDatabase::isStartingUp() const { return startup->isStartingUp(); }
bool VeskDatabase::isUpdaterRunning() const { return startup->isUpdaterRunning(); }
bool VeskDatabase::didUpdateSucceed() const { return startup->didUpdateSucceed(); }
bool VeskDatabase::hasUpdater() const { return startup->hasUpdater(); }
void VeskDatabase::updateDatabasesIfNeeded() { startup->updateDatabasesIfNeeded(); }
bool VeskDatabase::hasClientOrPool() const { return connection->hasClientOrPool(); }
// An open client or pool counts as pending work even when no job is queued, so this stays true for
// as long as the connection is held and turns false only after its release. It cannot be used to
// wait for the jobs alone.
bool VeskDatabase::hasPendingWork() { return operationsPool.getNumJobs() > 0 || hasClientOrPool(); }
bool VeskDatabase::isSearchBusy() const { return localSearch->isSearchBusy(); }
// A running server is enough to make this true, so an idle application with its database up still
// counts as busy. The cheap test of the search comes first and the process check last, reached
// only when the others say no.
bool VeskDatabase::isBusy() { return isSearchBusy() || hasPendingWork() || isDaemonRunning(); }

void VeskDatabase::resumeSavedJobs()
{
    // The local copy keeps the pool alive for the length of this call. Without a pool nothing is
    // created and getJobManager goes on returning null, so this has to come after the pool has
    // been opened.
    auto pool = getClientPool();
    if (pool == nullptr)
        return;

    // The manager is held in a local pointer as well, so the loop below can use it without the
    // lock even if shutdown or another call replaces the member.
    auto manager = std::make_shared<DatabaseThreadJob::DatabaseTheadJobManager> (pool, this);
    {
        // The lock covers only the assignment. Collecting the saved jobs happens after it is
        // released, so a thread in getJobManager does not wait for that.
        std::lock_guard<std::mutex> lock (jobManagerLock);
        jobManager = manager;
    }

    // Passing true makes the pool the owner of the job: it deletes the job once it has finished or
    // been removed, so the pointer must not be kept here. The pool has one thread, so the jobs run
    // one after another.
    for (auto* job : manager->getAllSavedJobs())
        operationsPool.addJob (job, true);
}

std::shared_ptr<DatabaseThreadJob::DatabaseTheadJobManager> VeskDatabase::getJobManager() const
{
    // The pointer is copied under the lock. A caller's copy keeps the manager alive after shutdown
    // has dropped the member, and it can be null, so callers have to test it.
    std::lock_guard<std::mutex> lock (jobManagerLock);
    return jobManager;
}

void VeskDatabase::shutdown()
{
    // The listener goes first, so that no option change reaches optionChanged while the parts are
    // being taken down.
    if (auto* options = Options::getInstance())
        options->removeListener (this);

    // With a connection open this is true even when the job pool is empty; the removal then has
    // nothing to wait for and returns at once.
    if (hasPendingWork())
    {
        // Jobs still waiting are dropped, and the running one is asked to stop and given up to
        // 1000 ms. A job that does not look at the request in that time makes this false; the
        // shutdown logs it and carries on instead of blocking the exit.
        if (! operationsPool.removeAllJobs (true, 1000))
            VeskLogger::getInstance().logError ("Quitting app without letting dbOps finish up", {});
    }

    // The searches end while the server still answers them: a query under
    // way once it is gone waits out the server-selection timeout, longer than
    // the search pool waits for its threads before it kills them.
    localSearch->finishSearches (5000);
    // Autocomplete and the batch commands are told to stop while the connection is still there,
    // since their work may be using it.
    autocomplete->signalStop();
    batches->signalStop();
    // A libmongoc cursor must be destroyed before the client it came from, so the cursors kept
    // between sync batches go before the connection is released below.
    collections->releaseSyncCursors();
    {
        // This drops only the object's own reference; a copy handed out by getJobManager lives on.
        // If it was the last one, the manager is destroyed with the lock held, so its destructor
        // must not call getJobManager, which would wait for the same mutex.
        std::lock_guard<std::mutex> lock (jobManagerLock);
        jobManager.reset();
    }
    // This follows everything that uses a client or the pool, and comes before the server is
    // stopped, so the connections are closed while there is still a server at the other end.
    connection->release();

    // An object that never started up (connected directly, as the tools and
    // tests do) has no server of its own to stop.
    if (startup->hasStartedServerLifecycle() || serverProcess->getLaunchedProcess().isStarted())
        serverProcess->killDaemon();
}

void VeskDatabase::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The batch and autocomplete threads report here once they exist.
}

void VeskDatabase::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    // The lists are read again whenever this option changes, whether it was turned on or off.
    // Changes to other options skip the loading.
    if (key == OptionKeys::AutocompleteEnabled)
        thesaurus.loadWordLists();
    // This stands outside the condition, so a change of any option refreshes the flag; for an
    // unrelated key it just stores the same value again.
    autocompleteEnabled = Options::getAutocompleteEnabled();
}

//==============================================================================
int VeskDatabase::getFirstViablePort() { return serverProcess->getFirstViablePort(); }
// Goes to the start-up and not straight to the server process, unlike startDaemon below. The
// result of a launch returns the same way, through onDaemonLaunched, so that the start-up sequence
// can move on.
void VeskDatabase::startMongoDaemon() { startup->startMongoDaemon(); }
void VeskDatabase::startDaemon (int port, int attemptsLeft, DatabaseServerProcess::LaunchCallback callback)
{
    serverProcess->startDaemon (port, attemptsLeft, std::move (callback));
}
void VeskDatabase::checkDaemonLaunched (DatabaseServerProcess::LaunchCheck check) { serverProcess->checkDaemonLaunched (std::move (check)); }
void VeskDatabase::onDaemonLaunched (bool ok, int port) { startup->onDaemonLaunched (ok, port); }
void VeskDatabase::killDaemon() { serverProcess->killDaemon(); }
std::optional<pid_t> VeskDatabase::findProductMongodProcess() const { return serverProcess->findProductMongodProcess(); }
bool VeskDatabase::isDaemonRunning() { return serverProcess->isDaemonRunning(); }
void VeskDatabase::checkLogSize() { serverProcess->checkLogSize(); }
bool VeskDatabase::removeOldMongoLogs (int keep) { return DatabaseServerProcess::removeOldMongoLogs (keep); }

//==============================================================================
bool VeskDatabase::checkForClientConnectivity (int port) { return connection->checkForClientConnectivity (port); }
void VeskDatabase::checkForDatabaseAvailability() { connection->checkForDatabaseAvailability(); }
juce::String VeskDatabase::queryServerVersion (driver::Client& client) { return connection->queryServerVersion (client); }
juce::String VeskDatabase::getMongodVersionString() { return connection->getMongodVersionString(); }
void VeskDatabase::openPool (int port) { connection->openPool (port); }
// The caller shares ownership: the pool stays alive while the returned pointer is held, even if
// the connection lets go of it in the meantime. A worker should hold the pointer for as long as it
// uses a client from the pool.
std::shared_ptr<driver::Pool> VeskDatabase::getClientPool() const { return connection->getClientPool(); }
bool VeskDatabase::isConnected() const noexcept { return connection->isConnected(); }
int VeskDatabase::getCurrentPort() const noexcept { return serverProcess->getCurrentPort(); }

//==============================================================================
void VeskDatabase::mongoFailure (const driver::DriverException& e, bool isFailure) { failures->report (e, isFailure); }
void VeskDatabase::mongoFailure (const juce::String& text) { failures->reportText (text); }
void VeskDatabase::mongoWarning (const juce::String& text) { failures->warnText (text); }
void VeskDatabase::reportGenericMongoError() { failures->reportGeneric(); }
void VeskDatabase::adjustMemoryUsage() { failures->adjustMemoryUsage(); }

//==============================================================================
bool VeskDatabase::createDatabase (const juce::String& baseName, const juce::String& displayName) { return catalogue->createDatabase (baseName, displayName); }
bool VeskDatabase::setDatabaseDisplayName (const juce::String& displayName) { return catalogue->setDatabaseDisplayName (displayName); }
void VeskDatabase::updateDatabaseNames() { catalogue->updateDatabaseNames(); }
// The current name is shared state. adoptOrphanedCollections, for one, asks for it at each call,
// so a change here redirects the next call and leaves a database handle obtained earlier on the
// old one.
void VeskDatabase::setCurrentDatabase (const juce::String& name) { catalogue->setCurrentDatabase (name); }
juce::String VeskDatabase::getDatabaseName() const { return catalogue->getDatabaseName(); }
bool VeskDatabase::hasDatabase() const { return catalogue->hasDatabase(); }
void VeskDatabase::selectDefaultDatabase() { catalogue->selectDefaultDatabase(); }
// An id that comes from getSignedInUserId is either empty or has passed isAcceptableUserId. An id
// from elsewhere has had no such check on its way here.
std::string VeskDatabase::userCollectionsMongoName (const juce::String& userId) const { return catalogue->userCollectionsMongoName (userId); }
bool VeskDatabase::ensureSoundsCollectionIndexes (driver::Database& db, const juce::String& collectionName)
{
    return catalogue->ensureSoundsCollectionIndexes (db, collectionName);
}
bool VeskDatabase::ensureUserCollectionIndexes (driver::Database& db, const juce::String& collectionName)
{
    return catalogue->ensureUserCollectionIndexes (db, collectionName);
}
bool VeskDatabase::ensureCollectionsExist() { return catalogue->ensureCollectionsExist(); }
bool VeskDatabase::createRootCollections() { return catalogue->createRootCollections(); }

//==============================================================================
void VeskDatabase::queueSoundForFlush (VeskSound sound) { sounds->queueSoundForFlush (std::move (sound)); }
bool VeskDatabase::flushQueuedSounds() { return sounds->flushQueuedSounds(); }
bool VeskDatabase::flushToDatabase (const juce::String& databaseName) { return sounds->flushToDatabase (databaseName); }
// Writes through the caller's handle, whereas the two flushes above take no client and leave the
// choice of one to the store.
bool VeskDatabase::flushToMongo (driver::Database& db) { return sounds->flushToMongo (db); }
driver::Document VeskDatabase::buildSoundUpsertDocument (const VeskSound& sound) { return SoundStore::buildSoundUpsertDocument (sound); }
void VeskDatabase::setSoundPropertyFromBson (const driver::Document& document, const juce::String& field, VeskSound& sound)
{
    SoundStore::setSoundPropertyFromBson (document, field, sound);
}
LookupResult<VeskSound> VeskDatabase::findUserDocumentById (const juce::String& veskUUID, const juce::String& collectionId)
{
    return sounds->findUserDocumentById (veskUUID, collectionId);
}
VeskSound VeskDatabase::findSoundByUuidOrPath (const juce::String& veskUUID, const juce::String& filePath)
{
    return sounds->findSoundByUuidOrPath (veskUUID, filePath);
}
juce::Array<VeskSound> VeskDatabase::findSoundsByUuidOrPath (const juce::StringArray& veskUUIDs, const juce::StringArray& filePaths)
{
    return sounds->findSoundsByUuidOrPath (veskUUIDs, filePaths);
}
void VeskDatabase::updateSoundMetadata (VeskSound& sound, int columnId, const juce::String& value, bool clearDirty)
{
    sounds->updateSoundMetadata (sound, columnId, value, clearDirty);
}
void VeskDatabase::resetDocumentField (const juce::String& fieldName) { sounds->resetDocumentField (fieldName); }
void VeskDatabase::updateSoundCount() { sounds->updateSoundCount(); }
// Reads a stored atomic number and sends no query, so it is cheap enough for frequent calls. It is
// 0 until a count has been stored and does not follow later changes in the collection by itself.
juce::uint64 VeskDatabase::getSoundCount() const noexcept { return sounds->getSoundCount(); }

//==============================================================================
driver::Document VeskDatabase::buildSearchDocument (SearchQuery query) { return localSearch->buildSearchDocument (std::move (query)); }
FindSoundsAsyncJob* VeskDatabase::getNextBlock (SearchQuery* query, int count, LocalSearch::BlockCallback callback)
{
    return localSearch->getNextBlock (query, count, std::move (callback));
}
void VeskDatabase::cancelSearch() { localSearch->cancelSearch(); }
juce::String VeskDatabase::getSearchQueryJson (SearchQuery query) { return localSearch->getSearchQueryJson (std::move (query)); }

//==============================================================================
//==============================================================================
void VeskDatabase::setLastLogin (const juce::String& email) { accountHistory->setLastLogin (email); }
void VeskDatabase::addToSearchHistory (const juce::String& text) { accountHistory->addToSearchHistory (text); }
void VeskDatabase::saveSearchHistory() { accountHistory->saveSearchHistory(); }
void VeskDatabase::loadSearchHistory() { accountHistory->loadSearchHistory(); }
void VeskDatabase::clearSearchHistory() { accountHistory->clearSearchHistory(); }
juce::StringArray VeskDatabase::getSearchHistory() const { return accountHistory->getSearchHistory(); }

//==============================================================================
int VeskDatabase::getUserFlagIndex (VeskSound* sound) { return soundFlags->getUserFlagIndex (sound); }
void VeskDatabase::setUserFlagIndex (VeskSound& sound, int index) { soundFlags->setUserFlagIndex (sound, index); }
void VeskDatabase::setPopularity (const juce::String& veskUuid, juce::int64 value) { soundFlags->setPopularity (veskUuid, value); }
juce::int64 VeskDatabase::getMaxPopularity() const noexcept { return soundFlags->getMaxPopularity(); }

//==============================================================================
std::pair<juce::Array<CollectionInfo>, juce::StringArray> VeskDatabase::findCollectionsForFoldersWithMissingWithClient (const juce::StringArray& folders,
                                                                                                                        driver::Client& client)
{
    return watchedFolders->findCollectionsForFoldersWithMissingWithClient (folders, client);
}
CollectionInfo VeskDatabase::findCollectionForFolderWithClient (const juce::String& folder, driver::Client& client)
{
    return watchedFolders->findCollectionForFolderWithClient (folder, client);
}
void VeskDatabase::deleteEntriesWithInvalidKeys() { watchedFolders->deleteEntriesWithInvalidKeys(); }

//==============================================================================
void VeskDatabase::requestAutocomplete (const juce::String& prefix) { autocomplete->requestAutocomplete (prefix); }
void VeskDatabase::runPendingAutocomplete() { autocomplete->runPendingAutocomplete(); }
juce::StringArray VeskDatabase::getAutocompleteResults() const { return autocomplete->getAutocompleteResults(); }
void VeskDatabase::clearAutocompleteResults() { autocomplete->clearAutocompleteResults(); }

//==============================================================================
bool VeskDatabase::doMetadataReplacement (const juce::File& audioFile, VeskSound* sound, const juce::File& imageFile)
{
    return writeBack->doMetadataReplacement (audioFile, sound, imageFile);
}
juce::StringPairArray VeskDatabase::buildBextMetadata (VeskSound& sound) { return writeBack->buildBextMetadata (sound); }
void VeskDatabase::writeSoundToDiskIfDirty (VeskSound& sound) { writeBack->writeSoundToDiskIfDirty (sound); }
void VeskDatabase::embedImageInFile (VeskSound& sound, const juce::File& imageFile) { writeBack->embedImageInFile (sound, imageFile); }

//==============================================================================
void VeskDatabase::startBatchOperation (juce::Array<juce::Range<int>>& rows, int kind, BatchThreadDelegate* delegate, const juce::String& argument,
                                        ResultSoundList* resultSounds)
{
    // The parameter is named resultSounds because sounds is the member holding the sound store,
    // which a parameter of that name would hide; soundList in the collection methods below avoids
    // the same clash.
    batches->startBatchOperation (rows, kind, delegate, argument, resultSounds);
}
int VeskDatabase::getBatchOperationKind() const noexcept { return batches->getBatchOperationKind(); }
bool VeskDatabase::relinkSound (VeskSound& sound, const juce::File& folder) { return batches->relinkSound (sound, folder); }
void VeskDatabase::deleteSoundDocument (VeskSound* sound) { batches->deleteSoundDocument (sound); }

//==============================================================================
juce::String VeskDatabase::getSignedInUserId() const
{
    // One copy of the pointer serves the whole call. Asking getAccount twice could give two
    // different accounts, or null the second time, if setAccount ran in between.
    auto acc = getAccount();
    if (acc == nullptr)
        return {};

    auto id = acc->getUserId();
    // An empty id is returned as it is, without a log entry, because it is no error. Any other id
    // must be acceptable as part of the database's naming before callers see it.
    if (id.isEmpty() || DatabaseCatalogue::isAcceptableUserId (id))
        return id;

    // A refused id gives the same empty result as having no account, so callers cannot tell the
    // two apart; this entry is the only trace. It leaves the id itself out, and is written again
    // at each call while the id stays the same.
    VeskLogger::getInstance().logError ("VeskDatabase::getSignedInUserId:", "refusing a user id that is not a valid collection name");
    return {};
}

int VeskDatabase::getAuthStatus() const
{
    auto acc = getAccount();
    // No account gives 0, which a caller cannot distinguish from an account that reports 0 itself.
    return acc != nullptr ? acc->getAuthStatus() : 0;
}

void VeskDatabase::setAccount (std::shared_ptr<DatabaseAccount> newAccount)
{
    // Null is allowed, as the getters above test for it. An old account whose last reference was
    // held here is destroyed before the lock is released, so its destructor must not call
    // getAccount or setAccount: the mutex is not recursive and the thread would wait for itself.
    std::lock_guard<std::mutex> lock (accountLock);
    account = std::move (newAccount);
}

std::shared_ptr<DatabaseAccount> VeskDatabase::getAccount() const
{
    // The copy is made under the lock, and the account's own methods are called after it is
    // released, so a slow one does not hold up other threads.
    std::lock_guard<std::mutex> lock (accountLock);
    return account;
}

//==============================================================================
CollectionInfo VeskDatabase::readCollectionDocument (const driver::Document& document) { return collections->readCollectionDocument (document); }
juce::StringArray VeskDatabase::getStringArrayForElement (const driver::DocumentElement& element) { return collections->getStringArrayForElement (element); }
juce::Array<CollectionInfo> VeskDatabase::getSystemCollectionsWithClient (driver::Client& client)
{
    return collections->getSystemCollectionsWithClient (client);
}
juce::Array<CloudSourceInfo> VeskDatabase::getCloudSourceInfo() { return collections->getCloudSourceInfo(); }
CollectionInfo VeskDatabase::createNewUserCollection (const juce::String& name, const CollectionInfo& parent, const juce::String& watchedPath)
{
    return collections->createNewUserCollection (name, parent, watchedPath);
}
bool VeskDatabase::saveUserCollection (const CollectionInfo& collection, bool includeDescendants, bool matchIdOnly)
{
    return collections->saveUserCollection (collection, includeDescendants, matchIdOnly);
}
CollectionInfo VeskDatabase::getUserCollectionById (const juce::String& id) { return collections->getUserCollectionById (id); }
juce::Array<CollectionInfo> VeskDatabase::getCollectionsByIdsWithClient (const juce::StringArray& ids, driver::Client& client)
{
    // The caller supplies the client, so a worker can pass one it took from the pool. The same
    // holds for the other methods whose names end in WithClient.
    return collections->getCollectionsByIdsWithClient (ids, client);
}
juce::Array<VeskSound> VeskDatabase::getSoundsInCollectionWithClient (const juce::String& collectionId, driver::Client& client)
{
    return collections->getSoundsInCollectionWithClient (collectionId, client);
}
juce::Array<CollectionInfo> VeskDatabase::getCollectionsByIds (const juce::StringArray& ids) { return collections->getCollectionsByIds (ids); }
bool VeskDatabase::renameUserCollection (const CollectionInfo& collection, const juce::String& newName)
{
    return collections->renameUserCollection (collection, newName);
}
bool VeskDatabase::moveUserCollection (CollectionInfo& collection, const CollectionInfo& newParent, int position)
{
    return collections->moveUserCollection (collection, newParent, position);
}
std::string VeskDatabase::copyUserCollection (const CollectionInfo& source, const CollectionInfo& destinationParent, CollectionInfo& copyTree, int position,
                                              const juce::String& name, bool markForSync)
{
    return collections->copyUserCollection (source, destinationParent, copyTree, position, name, markForSync);
}
bool VeskDatabase::deleteUserCollection (const CollectionInfo& collection) { return collections->deleteUserCollection (collection); }
void VeskDatabase::addSoundsToCollection (const CollectionInfo& collection, juce::Array<VeskSound> soundList, bool markForSync)
{
    collections->addSoundsToCollection (collection, std::move (soundList), markForSync);
}
void VeskDatabase::removeSoundRecordsFromCollection (const CollectionInfo& collection, juce::Array<VeskSound> soundList, bool markForSync)
{
    collections->removeSoundRecordsFromCollection (collection, std::move (soundList), markForSync);
}
void VeskDatabase::removeSoundsByIdFromCollection (const CollectionInfo& collection, const juce::StringArray& soundIds, bool markForSync)
{
    collections->removeSoundsByIdFromCollection (collection, soundIds, markForSync);
}
void VeskDatabase::removeSoundsByIdFromCollectionAsync (const CollectionInfo& collection, const juce::StringArray& soundIds)
{
    collections->removeSoundsByIdFromCollectionAsync (collection, soundIds);
}
void VeskDatabase::deleteUnusedSoundsPermanently() { collections->deleteUnusedSoundsPermanently(); }

bool VeskDatabase::moveCollection (CollectionInfo collection, CollectionInfo& newParent) { return collections->moveCollection (collection, newParent); }
juce::Array<CollectionInfo> VeskDatabase::getUserCollections() { return collections->getUserCollections(); }
juce::Array<CollectionInfo> VeskDatabase::getSystemCollections() { return collections->getSystemCollections(); }
// The cache's name for the same operation as deleteUserCollection above; both end in the same
// method of the store, so a change there affects both.
bool VeskDatabase::deleteCollection (CollectionInfo& collection) { return collections->deleteUserCollection (collection); }
void VeskDatabase::saveCollection (CollectionInfo& collection) { collections->saveCollection (collection); }
void VeskDatabase::getNextBatchOfSoundsToSync (juce::String collectionId, std::function<void (juce::Array<VeskSound> batch, bool done)> callback)
{
    collections->getNextBatchOfSoundsToSync (collectionId, callback);
}
void VeskDatabase::resetSyncBatch (juce::String collectionId) { collections->resetSyncBatch (collectionId); }
void VeskDatabase::addOrUpdateSounds (CollectionInfo collection, juce::Array<VeskSound> soundList, bool flushNow)
{
    collections->addOrUpdateSounds (collection, std::move (soundList), flushNow);
}
void VeskDatabase::removeSoundsFromCollection (CollectionInfo collection, juce::StringArray soundIds)
{
    // The cache's interface has no markForSync argument, so false is fixed here. A removal that
    // has to be marked for sync must go through removeSoundsByIdFromCollection with true.
    removeSoundsByIdFromCollection (collection, soundIds, false);
}
void VeskDatabase::updateMetadataSyncState (juce::Array<VeskSound> soundList, CollectionInfo collection, int mode, bool purgeUnused)
{
    collections->updateMetadataSyncState (soundList, collection, mode, purgeUnused);
}
bool VeskDatabase::isReady() { return collections->isReady(); }
CollectionInfo VeskDatabase::getRootCollection() { return collections->getRootCollection(); }

//==============================================================================
bool VeskDatabase::adoptOrphanedCollections (const juce::String& collectionName, const juce::String& rootId)
{
    // This is the object's own client, borrowed as a raw pointer, so the call belongs on the
    // message thread and the pointer must not be kept.
    auto* client = getConnection().getMainClient();
    // Both tests come before the first use of the client; without a connection the repair is not
    // attempted and the result is false.
    if (! isConnected() || client == nullptr)
        return false;
    auto db = client->database (getDatabaseName().toStdString());
    // The user id may be empty here, when nobody is signed in or the id was refused, and it is
    // passed on in that form. The handle db lives only until this call returns.
    return CollectionTreeRepair::adoptOrphanedCollections (db, collectionName, rootId, getSignedInUserId());
}
