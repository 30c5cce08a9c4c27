/*
 * Scans files and folders on a low-priority thread and stores records of the audio files it can
 * read. run takes the chosen entries through processFolder and processFile; the records gather in
 * a batch, which a separate task writes to the store while the scan reads on. One such task runs
 * at a time, and waitForHandOver collects the paths the store refused. The task itself does not
 * touch the lists of skipped files: the thread that waits for it fills them.
 */
#include "core/Options.h"
#include "core/OptionKeys.h"
#include "core/VeskLogger.h"
#include "database/store/SoundStore.h"
#include "database/store/VeskDatabase.h"
#include "library/formats/ChunkFormatRegistry.h"
#include "scan/VeskScanner.h"

#include <climits>
#include <cstdlib>

namespace
{
// The folder's path with every symbolic link resolved; the path itself when
// that fails.
std::string canonicalPath (const juce::File& folder)
{
    const auto path = folder.getFullPathName().toStdString();
    // With a null buffer realpath allocates the result, which has to be released with free.
    if (char* resolved = ::realpath (path.c_str(), nullptr))
    {
        std::string result (resolved);
        std::free (resolved);
        return result;
    }
    return path;
}

const juce::String fileErrorPrefix ("VeskScanner::processFile:");
} // namespace

VeskScanner::VeskScanner()
    : juce::Thread ("VeskScanThread")
{
    formats::ChunkFormatRegistry::registerFormats (formatManager);
    setPriority (juce::Thread::Priority::low);
    getSkippedFilesLog().deleteFile();
    Options::getInstance()->addListener (this);
}

VeskScanner::~VeskScanner()
{
    // The listener goes first so that no option change reaches an object being torn down. The task
    // is waited for while the lists that take its refusals still exist.
    Options::getInstance()->removeListener (this);
    stopThread (10000);
    waitForHandOver();
}

void VeskScanner::startScan (VeskDatabase* store, const juce::StringArray& files, const CollectionInfo& target)
{
    // run reads these fields without a lock, so they are set before the thread starts; call this
    // only while no scan is running.
    database = store;
    filesToScan = files;
    targetCollection = target;
    maintenanceTransaction = juce::Uuid().toString();
    startThread();
}

void VeskScanner::optionChanged (OptionBroadcaster*, const juce::Identifier& key)
{
    if (key == OptionKeys::OptionLogScanFailures)
        logScanFailures = Options::getLogScanFailures();
}

void VeskScanner::run()
{
    // Each run reports its own problems only.
    skippedFiles.clear();
    invalidMetadataLines.clear();
    visitedFolders.clear();
    logScanFailures = Options::getLogScanFailures();
    filesProcessed = 0;

    for (auto* l : VeskBroadcaster::listeners)
        static_cast<VeskScanListener*> (l)->scanStarted (this);
    if (threadShouldExit())
        return;

    // Told to stop: the batch in writing ends, the records not yet handed over are dropped.
    const auto stopHere = [this]
    {
        waitForHandOver();
        batch.clear();
    };

    const auto time = juce::Time::currentTimeMillis();
    for (const auto& entry : filesToScan)
    {
        if (! processFolder (formatManager, juce::File (entry), maintenanceTransaction, time, this, targetCollection))
        {
            if (threadShouldExit())
            {
                stopHere();
                return;
            }
            // The thread was not told to stop, so a listener has cancelled: the remaining entries
            // are passed over, but what was gathered is still stored and finished is still sent.
            break;
        }
    }

    if (threadShouldExit())
    {
        stopHere();
        return;
    }
    handOverBatch();
    // The refusals of the last batch are known only after this wait, and the check of skippedFiles
    // below counts on them.
    waitForHandOver();
    if (database != nullptr)
        database->flushToDatabase (database->getDatabaseName());

    if (! skippedFiles.isEmpty() || ! invalidMetadataLines.isEmpty())
        writeSkippedFilesLog();

    if (threadShouldExit())
        return;
    // The posted call may outlast this scanner, so it takes a copy of the collection and the plain
    // store pointer; the store has to live until the call has run.
    auto target = targetCollection;
    auto* store = database;
    juce::MessageManager::callAsync (
        [target, store]() mutable
        {
        target.triggerListeners();
        if (store != nullptr)
            store->saveUserCollection (target, true, false);
    });

    if (threadShouldExit())
        return;
    // Every listener is told the same list: the invalid-field lines follow the skipped files once.
    skippedFiles.addArray (invalidMetadataLines);
    for (auto* l : VeskBroadcaster::listeners)
        static_cast<VeskScanListener*> (l)->finished (this, skippedFiles, maintenanceTransaction);
}

// The age is tested only when a record arrives, so a part-filled batch stays until the next record
// or the end of the run.
void VeskScanner::addToBatch (const VeskSound& sound)
{
    if (database == nullptr)
        return;

    const auto now = juce::Time::currentTimeMillis();
    if (batch.isEmpty())
        batchStarted = now;
    batch.add (sound);
    if (batch.size() >= maxSoundsPerHandOver || now - batchStarted >= maxMillisecondsPerHandOver)
        handOverBatch();
}

void VeskScanner::handOverBatch()
{
    // One batch in writing at a time, so that a sound's later record is written after its earlier one.
    waitForHandOver();
    if (batch.isEmpty() || database == nullptr)
        return;

    juce::Array<VeskSound> records;
    // Swapping empties batch at once, so the scan can fill it again while the task owns the
    // records.
    records.swapWith (batch);
    auto* store = database;
    handingOver = std::async (std::launch::async,
                              [store, taken = std::move (records)]() mutable
                              {
        std::vector<SoundStore::RefusedRecord> refused;
        store->getSounds().flushTakenSounds (std::move (taken), &refused);
        juce::StringArray paths;
        for (const auto& r : refused)
            paths.add (r.filePath);
        return paths;
    });
}

void VeskScanner::waitForHandOver()
{
    if (! handingOver.valid())
        return;

    // get blocks until the task ends and leaves the future invalid, so a second call returns at
    // once.
    const auto refusedPaths = handingOver.get();
    for (const auto& path : refusedPaths)
    {
        VeskLogger::getInstance().logError (fileErrorPrefix, "Failed to store file: " + path);
        if (logScanFailures)
            addSkippedFile (path);
    }
}

// True means go on. The progress goes to each listener, but the question of cancelling ends at the
// first yes. With a null thread the listeners alone decide.
bool VeskScanner::reportProgress (const juce::String& text, juce::Thread* thread)
{
    bool cancel = false;
    for (auto* l : VeskBroadcaster::listeners)
        static_cast<VeskScanListener*> (l)->progress (this, text, filesProcessed);
    for (auto* l : VeskBroadcaster::listeners)
        if ((cancel = static_cast<VeskScanListener*> (l)->shouldCancel (this)))
            break;
    return ! (cancel || (thread != nullptr && thread->threadShouldExit()));
}

// A false result ends the whole scan and is passed up through the recursion.
bool VeskScanner::processFolder (juce::AudioFormatManager& manager, const juce::File& path, const juce::String& transaction, juce::int64 time,
                                 juce::Thread* thread, const CollectionInfo& parentCollection)
{
    auto parent = parentCollection;
    if (! path.isDirectory())
    {
        processFile (manager, path, {}, transaction, time, parent);
        ++filesProcessed;
        return reportProgress (path.getFullPathName(), thread);
    }

    // The set lasts for the whole run. A link /a/b that points to /a resolves to /a, is found in
    // the set and ends here instead of recursing without end. The result is true, as a repeat is
    // no reason to stop.
    if (! visitedFolders.insert (canonicalPath (path)).second)
        return true;

    const FolderEntry entry (path.getFullPathName());
    if (Options::getImportFolderStructure() && database != nullptr)
    {
        VeskLogger::getInstance().logDebug ("VeskScanner", "Import Folder Structure: Creating Collection for folder: " + path.getFileName());
        // Collections are changed under the message thread's lock. Because the lock is given the
        // scan thread, the wait for it ends when that thread is told to exit. It is released
        // before the files are read.
        const juce::MessageManagerLock lock (thread);
        if (! lock.lockWasGained())
            return false;
        auto created = database->createNewUserCollection (path.getFileName(), parent, {});
        if (created.getId().isNotEmpty())
        {
            parent.addChild (created);
            database->moveUserCollection (created, parent, -1);
            // The folder's files and subfolders now go into the new collection; without an id for
            // it they stay in the one passed in.
            parent = created;
        }
    }

    for (const auto& group : entry.getGroups())
    {
        // A lone file is passed with an empty list. A group of six becomes one record, built from
        // group[0], and counts once in filesProcessed.
        const auto multimono = group.size() >= 2 ? group : juce::StringArray();
        processFile (manager, juce::File (group[0]), multimono, transaction, time, parent);
        ++filesProcessed;
        if (! reportProgress (group[0], thread))
            return false;
    }

    for (const auto& sub : path.findChildFiles (juce::File::findDirectories, false, "*"))
        if (! processFolder (manager, sub, transaction, time, thread, parent))
            return false;
    return true;
}

void VeskScanner::processFile (juce::AudioFormatManager& manager, const juce::File& file, const juce::StringArray& multimonoFiles,
                               const juce::String& transaction, juce::int64 time, const CollectionInfo& collection)
{
    const auto path = file.getFullPathName();
    if (manager.findFormatForFileExtension (file.getFileExtension()) == nullptr)
    {
        VeskLogger::getInstance().logError (fileErrorPrefix, "Failed to scan non audio file: " + path);
        if (logScanFailures)
            addSkippedFile (path);
        return;
    }

    bool stored = false;
    // An exception from one file must not end the scan: it counts like an empty record, and the
    // file is reported below.
    try
    {
        const auto sound = createSound (manager, file, multimonoFiles, transaction, time, collection);
        if (sound.tree.getNumProperties() > 0)
        {
            addToBatch (sound);
            stored = true;
        }
    }
    catch (...)
    {
    }

    if (! stored)
    {
        VeskLogger::getInstance().logError (fileErrorPrefix, "Failed to scan file: " + path);
        if (logScanFailures)
            addSkippedFile (path);
    }
}

VeskSound VeskScanner::createSound (juce::AudioFormatManager& manager, const juce::File& file, const juce::StringArray& multimonoFiles,
                                    const juce::String& transaction, juce::int64 time, const CollectionInfo& collection)
{
    // Without a collection id the user is the database's signed-in one, or empty when there is no
    // database, and the id comes from targetCollection.
    const bool hasCollection = collection.getId().isNotEmpty();
    ScanContext context;
    context.userId = hasCollection ? collection.getUserId() : (database != nullptr ? database->getSignedInUserId() : juce::String());
    context.collectionId = hasCollection ? collection.getId() : targetCollection.getId();
    context.maintenanceTransaction = transaction;
    context.time = time;
    const auto result = createMetadataWithFile (manager, file, multimonoFiles, context);
    // Lines are added even when an invalid path means that no sound is returned, so the bad value
    // can still be reported.
    for (const auto& key : result.invalidFields.getAllKeys())
        invalidMetadataLines.add ("File: " + file.getFullPathName() + " Field: " + key + " Value: " + result.invalidFields[key]);
    return result.sound;
}
