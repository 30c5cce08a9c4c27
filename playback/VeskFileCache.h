#pragma once

#include <juce_core/juce_core.h>

// A folder of downloaded files with an index from key to file, kept at a
// maximum number of files by dropping the entries added longest ago that
// are not in use. Keys are chosen by the owner (the sound loader keys by
// the full source URL, the artwork cache by file name); the file behind a
// key may sit in a sub-folder of the cache folder, so that files of the
// same name from different sources never overwrite each other.
//
// No lock of its own: an owner that reaches it from several threads
// serialises the calls.
class VeskFileCache
{
public:
    VeskFileCache (const juce::String& name, int maximumFiles, const juce::String& folderName, bool deleteOnDestruction);
    ~VeskFileCache();

    juce::String getCachedFilePath (const juce::String& key);
    bool isCached (const juce::String& key);

    // The file that will hold the entry (the caller writes it); the name
    // may be a relative path below the cache folder.
    juce::File addToCache (const juce::String& key, const juce::String& fileName);

    void markFileInUse (const juce::String& key, bool inUse);
    void removeFromCache (const juce::String& key);
    void removeFromCache (const juce::File& file);
    void trimCacheToMaxSize();

    // The key whose indexed path is the given file ("" when none).
    juce::String getKeyForFile (const juce::File& file) const;

    juce::File getCacheFolder() const { return cacheFolder; }
    juce::File getParentFolder() const { return parentFolder; }
    juce::String getName() const { return name; }
    int getNumEntries() const { return paths.size(); }
    int getMaximumFiles() const { return maximumFiles; }
    bool isInUse (const juce::String& key) const { return inUse.contains (key); }

    // The owner may record an entry itself (the sound loader does so for a
    // finished download); same effect as addToCache.
    juce::HashMap<juce::String, juce::String> paths;
    juce::HashMap<juce::String, juce::int64> addedTimes;

    static juce::int64 currentTimeMs();

private:
    void indexExistingFiles();
    void deleteEmptyParents (const juce::File& file) const;

    juce::String name;
    juce::File parentFolder;
    juce::File cacheFolder;
    juce::HashMap<juce::String, bool> inUse;
    int maximumFiles;
    bool deleteOnDestruction;

    JUCE_DECLARE_NON_COPYABLE (VeskFileCache)
};
