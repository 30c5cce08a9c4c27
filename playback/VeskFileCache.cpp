/*
 * Maps keys to files in a folder and evicts the oldest entries beyond a maximum count. Three maps
 * share the keys: the path, the time of adding, and the in-use marks. The path and the time have
 * to be written together, because trimming counts the paths but picks its candidate from the
 * times. Construction indexes and trims what the folder already holds, addToCache() trims again,
 * and a lookup drops an entry whose file has vanished.
 */
#include "playback/VeskFileCache.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"

#include <atomic>

namespace
{
const char* const trimPrefix = "VeskFileCache::trimCacheToMaxSize:";
const char* const removePrefix = "VeskFileCache::removeFromCache:";
const char* const markPrefix = "VeskFileCache::markFileInUse:";

// Caches without a folder name share one hidden folder per process.
const juce::String& processFolderName()
{
    static const juce::String id = "." + juce::Uuid().toString().removeCharacters ("-");
    return id;
}
} // namespace

juce::int64 VeskFileCache::currentTimeMs()
{
    // Strictly increasing within the process, so that entries added in the
    // same millisecond still leave the cache in the order they came.
    static std::atomic<juce::int64> last { 0 };
    const auto now = juce::Time::getCurrentTime().toMilliseconds();
    auto previous = last.load();
    juce::int64 next;
    // If the last value was 1000 and the clock still says 1000, or has been set back, the result
    // is 1001. When another thread gets in between, the failed exchange reloads the previous value
    // and the loop computes again.
    do
        next = juce::jmax (now, previous + 1);
    while (! last.compare_exchange_weak (previous, next));
    return next;
}

VeskFileCache::VeskFileCache (const juce::String& cacheName, int maxFiles, const juce::String& folderName, bool deleteWhenDestroyed)
    : name (cacheName)
    , maximumFiles (maxFiles)
    , deleteOnDestruction (deleteWhenDestroyed)
{
    const auto appData = ResourceUtilities::getAppDataFolder();
    parentFolder = appData.getChildFile (folderName.isEmpty() ? processFolderName() : folderName);
    if (! parentFolder.isDirectory())
        parentFolder.createDirectory();

    cacheFolder = parentFolder.getChildFile (name);

    if (cacheFolder.isDirectory())
    {
        indexExistingFiles();
        trimCacheToMaxSize();
    }
    else
    {
        cacheFolder.createDirectory();
    }
}

VeskFileCache::~VeskFileCache()
{
    // Deletes the parent and not just this cache's folder, so caches sharing the same folder name
    // go with it.
    if (deleteOnDestruction)
        parentFolder.deleteRecursively();
}

void VeskFileCache::indexExistingFiles()
{
    paths.clear();
    addedTimes.clear();

    // Entries live directly in the folder or one level down (per-source
    // sub-folders); files left by an earlier run are indexed under their
    // path relative to the cache folder so that trimming can reach them.
    for (const auto& entry : juce::RangedDirectoryIterator (cacheFolder, true, "*", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        const auto key = file.getRelativePathFrom (cacheFolder);
        paths.set (key, file.getFullPathName());
        // The time is that of indexing, not the file's own date, so these entries are evicted in
        // the order the folder was walked.
        addedTimes.set (key, currentTimeMs());
    }
}

// Not const, because a lookup checks the disk and forgets an entry whose file is gone; the caller
// then sees an ordinary miss.
juce::String VeskFileCache::getCachedFilePath (const juce::String& key)
{
    if (! paths.contains (key))
        return {};

    const auto path = paths[key];
    if (juce::File (path).existsAsFile())
        return path;

    removeFromCache (key);
    return {};
}

bool VeskFileCache::isCached (const juce::String& key) { return getCachedFilePath (key).isNotEmpty(); }

// The entry is recorded before its file exists, so a lookup made before the caller has written the
// file drops it again.
juce::File VeskFileCache::addToCache (const juce::String& key, const juce::String& fileName)
{
    const auto file = cacheFolder.getChildFile (fileName);
    paths.set (key, file.getFullPathName());
    addedTimes.set (key, currentTimeMs());
    trimCacheToMaxSize();
    return file;
}

void VeskFileCache::markFileInUse (const juce::String& key, bool isInUseNow)
{
    if (key.isEmpty())
        return;

    if (isInUseNow)
    {
        // Only the key's presence counts, and it need not be indexed yet. Marks are not counted:
        // marking twice and releasing once leaves the key free.
        inUse.set (key, true);
        VeskLogger::getInstance().logDebug (markPrefix, "Marked file as IN USE: " + key);
    }
    else
    {
        inUse.remove (key);
        VeskLogger::getInstance().logDebug (markPrefix, "Marked file as NOT in use: " + key);
    }
}

// Climbs from the file's folder and stops at the first one with contents, or at the cache folder,
// which is not a child of itself. After the last file in a sub-folder goes, that sub-folder goes
// too.
void VeskFileCache::deleteEmptyParents (const juce::File& file) const
{
    for (auto folder = file.getParentDirectory(); folder.isAChildOf (cacheFolder) && folder.isDirectory(); folder = folder.getParentDirectory())
    {
        if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
            break;
        folder.deleteFile();
    }
}

void VeskFileCache::removeFromCache (const juce::String& key)
{
    if (key.isEmpty())
        return;

    if (paths.contains (key))
    {
        const juce::File file (paths[key]);
        if (file.existsAsFile())
        {
            file.deleteFile();
            deleteEmptyParents (file);
        }
        else
        {
            VeskLogger::getInstance().logError (removePrefix, "File not present? " + paths[key]);
        }
    }
    else
    {
        VeskLogger::getInstance().logError (removePrefix, "File not present? ");
    }

    // The entry is forgotten even when its file was already missing, so that stale keys do not
    // fill the count.
    paths.remove (key);
    addedTimes.remove (key);
    inUse.remove (key);
}

// A linear search that compares full path strings, so it works for files that have already been
// deleted.
juce::String VeskFileCache::getKeyForFile (const juce::File& file) const
{
    for (juce::HashMap<juce::String, juce::String>::Iterator it (paths); it.next();)
        if (it.getValue() == file.getFullPathName())
            return it.getKey();
    return {};
}

void VeskFileCache::removeFromCache (const juce::File& file)
{
    if (! file.existsAsFile())
        return;

    file.deleteFile();
    deleteEmptyParents (file);

    const auto key = getKeyForFile (file);
    if (key.isNotEmpty())
    {
        paths.remove (key);
        addedTimes.remove (key);
    }
}

void VeskFileCache::trimCacheToMaxSize()
{
    auto& log = VeskLogger::getInstance();

    // With a maximum of 5 and 7 entries this runs twice, each round dropping the oldest entry not
    // in use.
    while (paths.size() > maximumFiles)
    {
        juce::String candidate;
        juce::int64 oldest = 0;
        bool found = false;

        for (juce::HashMap<juce::String, juce::int64>::Iterator it (addedTimes); it.next();)
        {
            if (inUse.contains (it.getKey()))
            {
                log.logDebug (trimPrefix, "Skipping in-use file: " + it.getKey());
                continue;
            }

            if (! found || it.getValue() < oldest)
            {
                candidate = it.getKey();
                oldest = it.getValue();
                found = true;
            }
        }

        // The cache then stays above its maximum until a later trim finds a free entry.
        if (! found)
        {
            log.logWarning (trimPrefix, "Cache exceeds max size but all files are in use. Current size: " + juce::String (paths.size()));
            return;
        }

        const auto before = paths.size();
        removeFromCache (candidate);

        // removeFromCache() ignores an empty key, so without this check such a candidate would be
        // chosen again forever.
        if (paths.size() >= before)
        {
            log.logError (trimPrefix, "Failed to trim cache to max size, could not delete oldest file.");
            return;
        }
    }
}
