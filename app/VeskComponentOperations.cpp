// The main component's operations on the selected sounds and on imports, its
// scan feedback, the database repair and its shutdown steps.

#include "app/VeskComponent.h"

#include "app/ops/SelectedSoundOperations.h"
#include "core/OptionKeys.h"
#include "database/server/MongoExporter.h"
#include "database/store/LocalSearch.h"
#include "core/DataBackups.h"
#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/Trash.h"
#include "core/VeskLogger.h"

namespace
{
// Carries out the longer user actions of the main component by joining its scanners, search,
// collections panel, database and dialogs. An import into a collection pauses collection syncing,
// opens the progress dialog and starts one of two scanner threads; showImportResult later
// dismisses that dialog, repeats the search and lets syncing go on. Work on the selection either
// collects the selected sounds and changes a collection directly, or goes through startBatch with
// a numeric kind, after a dialog or file chooser. Shutdown and the server restart around a repair
// are returned as sets of callbacks, so the code that receives them decides when each step runs.
auto& log() { return VeskLogger::getInstance(); }

// Runs check every few milliseconds until it holds or the time is up.
bool waitFor (const std::function<bool()>& check, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    // The check comes before the clock, so a condition that already holds succeeds without
    // sleeping, even with a timeout of 0.
    while (! check())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;
        // Blocks the calling thread between checks. A timeout of 10000 ms allows about 500 checks
        // at most, and fewer when the check itself takes time.
        juce::Thread::sleep (20);
    }
    return true;
}
} // namespace

//==============================================================================
// Shutdown.
ShutdownSequence::Steps VeskComponent::shutdownSteps()
{
    // Most steps capture this and do their work only when they are called, so the component must
    // outlive the returned Steps.
    ShutdownSequence::Steps s;
    s.showShutdownScreen = [this]
    {
        startTimer (shutdownBusyCheck, 500);
        loadingComponent.showShuttingDown (getWidth(), getHeight());
    };
    s.signalImportThreads = [this]
    {
        // Signalling sets a flag and returns at once. The threads run on until they notice it,
        // which is why importThreadsRunning is a separate step to ask afterwards.
        scanner.signalThreadShouldExit();
        csvScanner.signalThreadShouldExit();
    };
    s.importThreadsRunning = [this] { return scanner.isThreadRunning() || csvScanner.isThreadRunning(); };
    s.stopFolderWatcher = [this]
    {
        folderWatcher.cancelPendingScans();
        folderWatcherPauser.setScanning (false);
        folderWatcher.stopScanning();
    };
    s.shutdownDatabase = [this] { database.shutdown(); };
    s.autoLogoutOnShutdown = [] { return Options::getAutoLogoutOnShutdown(); };
    s.logout = [this]
    {
        // Without services there is no session to end here, and the step does nothing.
        if (services != nullptr)
            services->logout (true);
    };
    return s;
}

juce::uint64 VeskComponent::computeShutdownBusyFlags()
{
    // The flags are ORed together, so a busy search and pending jobs can be reported in one value.
    // The result is 0 once none of the three conditions holds.
    juce::uint64 busy = 0;
    if (database.isSearchBusy())
        busy |= databaseSearchActive;
    if (database.hasPendingWork())
        busy |= databaseJobsPending;
    if (database.isDaemonRunning())
        busy |= databaseProcessRunning;
    return busy;
}

//==============================================================================
// Imports and the scan feedback.
void VeskComponent::showScanProgress()
{
    // Built on first use and then kept: a later scan shows the same dialog with the same
    // callbacks.
    if (scanProgressDialog == nullptr)
    {
        scanProgressDialog = std::make_unique<MessageDialog>();
        scanProgressDialog->setOptions (MessageDialog::Options()
                                            .withTitle ("Scanning sounds", false)
                                            .withMessage ("We are scanning your sounds...")
                                            .withPrimaryButton (
                                                "Cancel", [this] { scanFeedback.scanCancelledByUser(); }, 0)
                                            .withOnDismiss (
                                                [this]
                                                {
            // The close button acts as "Cancel"; a dismissal after the
            // finish changes nothing, the scan has ended.
            if (! scanProgressDialog->wasPrimaryChosen() && scanner.isThreadRunning())
                scanFeedback.scanCancelledByUser();
                                            }));
        scanProgressDialog->showLoadingBar ("0");
    }
    scanFeedback.scanDialogShown();
    scanProgressDialog->show (400, 183);
}

// Needs an earlier showScanProgress call, since that creates the dialog and the pointer is not
// tested here.
void VeskComponent::setScanProgressCount (int count) { scanProgressDialog->setProgress (juce::String (count), 0.0f); }

void VeskComponent::recountSounds()
{
    // The count is brought up to date first, so that the status bar refresh comes after the
    // change.
    database.updateSoundCount();
    statusBar.refresh();
}

void VeskComponent::runSearch (const SearchQuery& query)
{
    // Must come before the search, because it may replace or restore the set of enabled sources
    // that the search runs with.
    narrowSourcesToImport (query);
    searchManager.search (query);
    searchManager.getNextBlock();
    results.getFilterTags().updateFromQuery (query);
}

// Limits the search to the sources named by the query's transaction filters for as long as such
// filters are present. Example: with A and B enabled, a filter naming C saves A and B and enables
// C; a next query naming D enables D but keeps the saved A and B; a query without such a filter
// brings A and B back.
void VeskComponent::narrowSourcesToImport (const SearchQuery& query)
{
    juce::StringArray named;
    for (const auto& filter : query.filters)
        if (filter.kind == SearchFilter::transaction && filter.sourceId.isNotEmpty())
            named.addIfNotAlreadyThere (filter.sourceId);
    if (named.isEmpty())
    {
        restoreSourcesAfterImport();
        return;
    }
    // Saves the user's choice at the first narrowing only. Saving again on a second import query
    // would overwrite it with the previous import's sources.
    if (sourcesOfImport.isEmpty())
        sourcesBeforeImport = searchManager.getEnabledSourceIds();
    searchManager.setEnabledSources (named);
    // Read back from the manager instead of copying the named list, so that
    // restoreSourcesAfterImport compares two lists that came from the same call.
    sourcesOfImport = searchManager.getEnabledSourceIds();
}

void VeskComponent::restoreSourcesAfterImport()
{
    // An empty list means that no narrowing is in force, so ordinary queries pass through here
    // without touching the sources.
    if (sourcesOfImport.isEmpty())
        return;
    // Unless the collections panel has chosen the sources since.
    if (searchManager.getEnabledSourceIds() == sourcesOfImport)
        searchManager.setEnabledSources (sourcesBeforeImport);
    // Cleared even when the sources were not put back, so that the next import query saves the
    // choice in force at that time.
    sourcesOfImport.clear();
    sourcesBeforeImport.clear();
}

void VeskComponent::showImportLog()
{
    messageDialog.setOptions (MessageDialog::Options()
                                  .withTitle (ScanProgressFeedback::importLogTitle, false)
                                  .withMessage (ScanProgressFeedback::importLogMessage())
                                  .withPrimaryButton (
                                      "Cancel", [] {}, 0)
                                  .withSecondaryButton ("Show Log",
                                                        []
                                                        {
        // The file is looked for when the button is pressed, not when the dialog opens. If it does
        // not exist, the button opens nothing.
        const auto logFile = ResourceUtilities::getDiagnosticLogsFolder().getChildFile ("skippedfiles.log");
        if (logFile.existsAsFile())
            logFile.startAsProcess();
                                  }));
    messageDialog.show (400, 183);
}

void VeskComponent::showImportResult (const juce::String& title, const juce::String& message)
{
    // The dialog exists only if a scan has been shown before; it is dismissed but not destroyed,
    // ready for the next scan.
    if (scanProgressDialog != nullptr)
        scanProgressDialog->dismiss();
    messageDialog.setOptions (MessageDialog::Options().withTitle (title, false).withMessage (message).withSecondaryButton ("Got it", [] {}));
    messageDialog.show (400, 183);
    // Repeats the current query so that the result list can take in what the import changed.
    runSearch (searchManager.getQuery());
    // Ends the pause begun in importFilesToCollection; without this, collection syncing would stay
    // paused after the import.
    collectionCache.pauseSyncing (false);
}

void VeskComponent::importFilesToCollection (CollectionInfo collection, juce::StringArray files)
{
    // One import runs at a time, whichever scanner it uses. Files arriving meanwhile or during
    // shutdown are logged and dropped, not queued.
    if (shuttingDown || scanner.isThreadRunning() || csvScanner.isThreadRunning())
    {
        log().logError ("VeskComponent::importFilesToCollection:", "An import is still running; " + juce::String (files.size()) + " files not imported");
        return;
    }
    // Comes after the refusal above, so a rejected import leaves no pause behind, and before
    // either thread starts.
    collectionCache.pauseSyncing (true);
    showScanProgress();
    if (SelectedSoundOperations::isCsvImport (files))
    {
        // The CSV route reads the first path only. The file and the target collection are handed
        // over before startThread, as the thread has no other way here to receive them.
        csvScanner.prepareImport (&database, juce::File (files[0]), collection);
        csvScanner.startThread();
    }
    else
    {
        scanner.startScan (&database, files, collection);
    }
    setImportPanelVisible (false);
}

void VeskComponent::importToNewCollection (const juce::String& name, const juce::StringArray& files)
{
    // No parent named: the panel's default section ("System Collections"
    // when the tree shows it, else "My Collections").
    auto created = collectionsPanel.createCollection (name, {}, {}, -1, false, true, true);
    // An empty id is how a failed creation shows itself. Going on would import the files into a
    // collection that does not exist.
    if (created.getId().isEmpty())
    {
        // The panel has said why; the files wait for another try.
        log().logWarning ("VeskComponent::importToNewCollection:", "No collection made for the import: " + name);
        return;
    }
    // An empty file list is valid: the new collection is kept and no scan starts.
    if (! files.isEmpty())
        importFilesToCollection (created, files);
}

void VeskComponent::importCsvAutoDetect (const juce::StringArray& files)
{
    // Takes exactly one file. None, several, a shutdown or a running CSV import all end here
    // without a dialog or a changed option.
    if (files.size() != 1 || shuttingDown || csvScanner.isThreadRunning())
        return;
    const juce::File file (files[0]);
    Options::setValue ("ExportCSVFolder", file.getParentDirectory().getFullPathName());
    showScanProgress();
    // The default CollectionInfo names no target collection, unlike the CSV route in
    // importFilesToCollection.
    csvScanner.prepareImport (&database, file, CollectionInfo());
    csvScanner.startThread();
}

void VeskComponent::importWatchedFolder (const juce::File& folder)
{
    // A path that is not a folder, or is watched already, adds nothing; the import panel closes in
    // either case.
    if (folder.isDirectory() && ! folderWatcher.isWatchedPath (folder))
        folderWatcher.addCollectionForFolder (folder, folderWatcher.getSystemCollection());
    setImportPanelVisible (false);
}

//==============================================================================
// Operations on the selected sounds.
void VeskComponent::startBatch (int kind, const juce::String& argument)
{
    // The batch works on the sounds selected now, whatever a later search
    // does to the result list.
    startBatchOnSelection (kind, argument);
}

void VeskComponent::confirmWriteMetadata()
{
    // Fills results.selectedSounds, which the loop below reads, so the order matters.
    results.collectSelectedSounds (false);
    juce::StringArray paths;
    for (const auto& sound : results.selectedSounds)
        paths.add (sound.getPropertyAsString ("filePath"));
    // The message and the behaviour of the buttons both follow from the file count that is made
    // from these paths.
    const auto confirmation = SelectedSoundOperations::confirmWrite (SelectedSoundOperations::countFiles (paths));

    auto options = MessageDialog::Options().withTitle ("Warning!", false).withMessage (confirmation.message);
    if (confirmation.offersCancel)
        options = options.withPrimaryButton (
            "Cancel", [] {}, 0);
    // Confirm appears in both cases but starts the write, batch kind 5, only when
    // confirmStartsWrite is set. The batch takes the selection at the moment of the click, not the
    // paths counted above.
    if (confirmation.confirmStartsWrite)
        options = options.withSecondaryButton ("Confirm", [this] { startBatch (5, {}); });
    else
        options = options.withSecondaryButton ("Confirm", [] {});
    messageDialog.setOptions (options);
    messageDialog.show (400, 183);
}

void VeskComponent::relinkSelectedFiles()
{
    // Held in a member because launchAsync returns at once and the chooser must stay alive until
    // its callback has run.
    chooser = std::make_unique<juce::FileChooser> ("Select directory to Relink selected file(s)...", Options::getRelinkFolder(), "*");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [weak = juce::WeakReference<VeskComponent> (this)] (const juce::FileChooser& fc)
                          {
        // The component may be gone by the time the dialog closes, hence the weak reference. A
        // cancelled dialog yields an empty File.
        if (weak == nullptr || fc.getResult() == juce::File())
            return;
        // The user may have picked a file, so the pick is turned into the folder to search before
        // it is remembered and passed on as the argument of batch kind 1.
        const auto folder = SelectedSoundOperations::relinkSearchFolder (fc.getResult());
        Options::setValue ("optionRelinkFolder", folder.getFullPathName());
        weak->startBatch (1, folder.getFullPathName());
    });
}

void VeskComponent::exportLocalResultsToCsv (bool shownColumnsOnly)
{
    // The filter is taken now: a search started while the dialog is open
    // does not change what is exported.
    const auto queryJson = database.getLocalSearch().getSearchQueryJson (searchManager.getQuery());
    juce::StringArray titles;
    auto& header = results.getTable().getHeader();
    // Starts at 1, which leaves out the first visible column. With four visible columns, indexes 1
    // to 3 give three titles, in the order shown on screen.
    for (int i = 1; i < header.getNumColumns (true); ++i)
        titles.add (header.getColumnName (header.getColumnIdOfIndex (i, true)));

    chooser = std::make_unique<juce::FileChooser> ("Export to CSV", SelectedSoundOperations::proposedCsvExportFile (Options::getExportCSVFolder()), "*.csv");
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting,
                          [weak = juce::WeakReference<VeskComponent> (this), queryJson, titles, shownColumnsOnly] (const juce::FileChooser& fc)
                          {
        if (weak == nullptr || fc.getResult() == juce::File())
            return;
        const auto target = fc.getResult();
        // Remembered before the export runs, so the folder is kept even if the export fails.
        Options::setValue (OptionKeys::ExportCSVFolder, target.getParentDirectory().getFullPathName());

        // The database name and port are read now, after the file was chosen, while the query and
        // titles are those captured before the dialog opened.
        MongoExporter::Request request;
        request.target = target;
        request.databaseName = weak->database.getDatabaseName();
        request.port = weak->database.getServerProcess().getCurrentPort();
        request.shownColumnTitles = titles;
        request.shownColumnsOnly = shownColumnsOnly;
        request.queryJson = queryJson;
        // Only a failure is reported; a successful export shows no message from here.
        if (! MongoExporter::exportToFile (request))
        {
            weak->messageDialog.setOptions (MessageDialog::Options()
                                                .withTitle ("Exporting to CSV failed", false)
                                                .withMessage ("Ensure that your columns look correct and try again.")
                                                .withSecondaryButton ("Got it", [] {}));
            weak->messageDialog.show (400, 183);
        }
    });
}

void VeskComponent::addImageToSelectedFiles (const juce::String& imagePath)
{
    // Captures a plain this, so it may be called only while the component exists. The chooser
    // callback below therefore tests its weak reference before calling it.
    auto confirm = [this] (const juce::String& image)
    {
        messageDialog.setOptions (MessageDialog::Options()
                                      .withTitle ("Add image to files?", false)
                                      .withMessage ("This operation cannot be undone.")
                                      .withPrimaryButton (
                                          "Cancel", [] {}, 0)
                                      .withSecondaryButton ("Add",
                                                            [this, image]
                                                            {
            // The folder is remembered and batch kind 6 started only after "Add" is pressed;
            // cancelling changes neither.
            Options::setValue ("ImageFolder", juce::File (image).getParentDirectory().getFullPathName());
            startBatch (6, image);
                                      }));
        messageDialog.show (400, 183);
    };

    // The path is tested for being absolute before a juce::File is made from it, since that
    // constructor expects an absolute path. Anything that fails these tests leads to the file
    // chooser instead.
    if (imagePath.isNotEmpty() && juce::File::isAbsolutePath (imagePath) && juce::File (imagePath).exists())
    {
        confirm (imagePath);
        return;
    }
    chooser = std::make_unique<juce::FileChooser> ("Add image ...", Options::getImageFolder(), "*.png,*.jpg,*.gif,*.jpeg");
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [weak = juce::WeakReference<VeskComponent> (this), confirm] (const juce::FileChooser& fc)
                          {
        if (weak != nullptr && fc.getResult() != juce::File())
            confirm (fc.getResult().getFullPathName());
    });
}

void VeskComponent::addSelectionToTargetCollection()
{
    // Without a targeted collection nothing is added, but the no-results state is still refreshed
    // below.
    if (auto* target = collectionsPanel.getTargetedItem())
    {
        results.collectSelectedSounds (true);
        auto collection = target->getCollectionInfo();
        // The last argument is the sync flag, which is off for system collections.
        database.addSoundsToCollection (collection, results.selectedSounds, ! collection.isSystemCollection());
        collectionsPanel.showNotification (results.selectedSounds.size(), collection.getName());
        collection.triggerListeners();
    }
    results.updateNoResultsState();
}

void VeskComponent::toggleSelectionInTargetCollection()
{
    if (auto* target = collectionsPanel.getTargetedItem())
    {
        const auto targetId = target->getId();
        auto collection = target->getCollectionInfo();
        results.collectSelectedSounds (true);
        juce::Array<VeskSound> toRemove, toAdd;
        // Each sound is judged on its own, so a mixed selection is swapped. If A is in the target
        // and B and C are not, A is removed and B and C are added.
        for (auto sound : results.selectedSounds)
        {
            const auto lists = sound.getProperty ("userLib");
            bool inTarget = false;
            // An array in userLib settles the question by whether it contains the target's id. A
            // sound that has no such array and is not a cloud sound counts as outside the target.
            if (auto* entries = lists.getArray())
                inTarget = entries->contains (juce::var (targetId));
            else
            {
                if (sound.isCloud())
                {
                    const auto lookup = database.findUserDocumentById (sound.getId(), {});
                    inTarget = lookup.isFound() && lookup.getRecord().tree.getNumProperties() > 0;
                }
            }
            (inTarget ? toRemove : toAdd).add (sound);
        }
        const bool sync = collection.getUserId() != "system";
        // Both lists were complete before the first change, so a sound removed here is not added
        // again by the next call.
        database.removeSoundRecordsFromCollection (collection, toRemove, sync);
        database.addSoundsToCollection (collection, toAdd, sync);
        collection.triggerListeners();
    }
    results.updateNoResultsState();
}

//==============================================================================
// The database repair.
void VeskComponent::showDatabaseRepair()
{
    collectionCache.pauseSyncing (true);
    // The progress dialog holds a plain pointer to the repair dialog as its content. It is
    // destroyed first, so that it never points at a repair dialog already replaced by the next
    // line.
    repairProgressDialog = nullptr;
    repairDialog = std::make_unique<DatabaseRepairDialog>();
    repairDialog->onStartRepair = [this] { performDatabaseRepair(); };
    repairDialog->onFinished = [this]
    {
        if (repairProgressDialog != nullptr)
            repairProgressDialog->dismiss();
    };
    repairDialog->onShutdown = [this]
    {
        if (repairProgressDialog != nullptr)
            repairProgressDialog->close();
        // The backup was put back when the pass failed, with the server
        // stopped; only the quit is left.
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    };

    repairProgressDialog = std::make_unique<MessageDialog>();
    auto options = MessageDialog::Options().withTitle ("Repair Database", false);
    // Ownership stays with the repairDialog member, so that member must live as long as the
    // progress dialog shows it.
    options.content = repairDialog.get();
    options.loadingText = "...";
    repairProgressDialog->setOptions (options);
    repairProgressDialog->show (400, 360);
    repairProgressDialog->setProgress ("Ready to Start Database Repair...", 0.0f);
}

void VeskComponent::performDatabaseRepair()
{
    if (repairDialog == nullptr)
        return;
    juce::File backup;
    // Starts with an empty backup file, which is read back after the run to tell the dialog where
    // the backup lies.
    const auto result = DatabaseRepair::run (*this, repairDialog->repairsUserCollections(), repairDialog->repairsSystemCollections(), backup);
    repairDialog->backupPath = backup.getFullPathName();
    // A result other than succeeded or failed leaves the dialog as it is.
    if (result == DatabaseRepair::Result::succeeded)
        repairDialog->showSuccess();
    else if (result == DatabaseRepair::Result::failed)
        repairDialog->showFailure();
}

void VeskComponent::setRepairProgress (const juce::String& text, double fraction)
{
    // Progress that arrives when no progress dialog exists is dropped.
    if (repairProgressDialog != nullptr)
        repairProgressDialog->setProgress (text, (float) fraction);
}

void VeskComponent::reloadCollections()
{
    // Loads before notifying, so that listeners find the reloaded collections.
    collectionCache.loadCollections();
    collectionCache.sendChangeMessage();
}

// Does the same adoption as repairSystemCollections but with the user's collection name and "myc"
// in place of "system" and "syc". The database's result goes straight back to the caller.
bool VeskComponent::repairUserCollections() { return database.adoptOrphanedCollections (database.userCollectionsMongoName ({}), "myc"); }

bool VeskComponent::repairSystemCollections() { return database.adoptOrphanedCollections ("system", "syc"); }

RepairWithBackup::Steps VeskComponent::backupSteps()
{
    RepairWithBackup::Steps s;
    s.stopServer = [this]
    {
        // Killing the server is followed by a wait of up to 10 seconds for its process to end.
        // False tells the caller that it was still running then.
        database.killDaemon();
        return waitFor ([this] { return ! database.isDaemonRunning(); }, 10000);
    };
    s.startServer = [this]
    {
        // Read once and captured by value, so that the launch and the checks afterwards use the
        // same port.
        const int port = database.getCurrentPort();
        // The clients know this port only: no retry elsewhere.
        if (! database.getServerProcess().launchDaemon (port))
            return false;
        // A running process is not enough: the server must also accept a client on that port,
        // within about 20 seconds.
        return waitFor ([this, port] { return database.isDaemonRunning() && database.checkForClientConnectivity (port); }, 20000);
    };
    s.databaseFolder = ResourceUtilities::getDatabaseFolder();
    s.backupParent = ResourceUtilities::getAppDataFolder();
    s.version = DataBackups::getApplicationVersionText();
    // Unneeded files go to the trash instead of being deleted outright, and the step reports
    // whether the move worked.
    s.dispose = [] (const juce::File& f) { return Trash::moveToTrash (f); };
    return s;
}
