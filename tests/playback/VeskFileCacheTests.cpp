/*
 * Checks the file cache's size limit, in-use marks, lookups and folder clean-up, using real files
 * below the app data folder. `addToCache` registers a key and returns the path to write, so tests
 * wrap that call in `write` to create the file. Each test names its own parent folder, which keeps
 * entries of one test out of another.
 */
#include "playback/VeskFileCache.h"

#include "core/ResourceUtilities.h"
#include "core/VeskLogger.h"

#include <gtest/gtest.h>

namespace
{
// Creates the parent folder first, because a cache path can include a sub-folder such as `1111`.
// Returns the file so that the call can wrap `addToCache`.
juce::File write (const juce::File& f, const juce::String& text = "x")
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText (text);
    return f;
}

// Counts over the whole log, including lines from earlier tests, which is why some tests compare
// with a count taken beforehand.
int countInLog (const juce::String& text)
{
    const auto log = VeskLogger::getInstance().getLogFile().loadFileAsString();
    int count = 0;
    for (int i = log.indexOf (text); i >= 0; i = log.indexOf (i + 1, text))
        ++count;
    return count;
}
} // namespace

TEST (VeskFileCache, EvictsTheOldestEntryNotInUse)
{
    VeskFileCache cache ("Project", 5, "FileCacheA", true);
    for (int i = 0; i < 5; ++i)
        write (cache.addToCache ("k" + juce::String (i), "f" + juce::String (i) + ".wav"));

    // `k0` is the oldest entry but in use, so adding a sixth entry must evict `k1`, both its
    // record and its file.
    cache.markFileInUse ("k0", true);
    write (cache.addToCache ("k5", "f5.wav"));

    EXPECT_EQ (cache.getNumEntries(), 5);
    EXPECT_TRUE (cache.isCached ("k0"));
    EXPECT_FALSE (cache.isCached ("k1"));
    EXPECT_FALSE (cache.getCacheFolder().getChildFile ("f1.wav").exists());

    // Marking and releasing does not renew an entry's age: `k0` is still the oldest and goes next,
    // while `k2` stays.
    cache.markFileInUse ("k0", false);
    write (cache.addToCache ("k6", "f6.wav"));
    EXPECT_FALSE (cache.isCached ("k0"));
    EXPECT_TRUE (cache.isCached ("k2"));
}

TEST (VeskFileCache, AllInUseLogsAndKeepsEverything)
{
    VeskFileCache cache ("Project", 5, "FileCacheB", true);
    for (int i = 0; i < 5; ++i)
    {
        write (cache.addToCache ("k" + juce::String (i), "f" + juce::String (i)));
        cache.markFileInUse ("k" + juce::String (i), true);
    }
    // `k5` is marked before it is added, so it is protected from the start. With nothing left to
    // evict, the cache grows to 6 over its limit of 5 and logs that once.
    cache.markFileInUse ("k5", true);
    write (cache.addToCache ("k5", "f5"));
    EXPECT_EQ (cache.getNumEntries(), 6);
    EXPECT_EQ (cache.getCacheFolder().getNumberOfChildFiles (juce::File::findFiles), 6);
    EXPECT_EQ (countInLog ("Cache exceeds max size but all files are in use. Current size: 6"), 1);
}

TEST (VeskFileCache, MarkWithEmptyKeyDoesNothing)
{
    VeskFileCache cache ("Project", 5, "FileCacheC", true);
    const auto before = countInLog ("Marked file as");
    cache.markFileInUse ({}, true);
    EXPECT_EQ (countInLog ("Marked file as"), before);
    EXPECT_FALSE (cache.isInUse ({}));
}

// The files must exist before the cache is constructed, since the constructor picks them up and
// trims 8 to 5, on disk as well as in its entries.
TEST (VeskFileCache, StartUpTrimsLeftoverFiles)
{
    const auto folder = ResourceUtilities::getAppDataFolder().getChildFile ("FileCacheD").getChildFile ("Project");
    for (int i = 0; i < 8; ++i)
        write (folder.getChildFile ("left" + juce::String (i) + ".wav"));

    VeskFileCache cache ("Project", 5, "FileCacheD", false);
    EXPECT_EQ (cache.getNumEntries(), 5);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 5);
}

TEST (VeskFileCache, VanishedFileIsDroppedAndLoggedOnce)
{
    VeskFileCache cache ("Project", 5, "FileCacheE", true);
    auto f = write (cache.addToCache ("gone", "gone.wav"));
    f.deleteFile();
    const auto before = countInLog ("File not present?");
    // The first lookup finds the file gone, logs it and drops the entry. The second also returns
    // an empty string but adds no log line.
    EXPECT_EQ (cache.getCachedFilePath ("gone"), juce::String());
    EXPECT_EQ (countInLog ("File not present?"), before + 1);
    EXPECT_EQ (cache.getCachedFilePath ("gone"), juce::String());
    EXPECT_EQ (countInLog ("File not present?"), before + 1);
}

TEST (VeskFileCache, SameNameFromDifferentFoldersNeverCollides)
{
    VeskFileCache cache ("Project", 5, "FileCacheF", true);
    // The keys differ and so do the sub-folders, while the file name stays `door.wav` in both.
    auto a = write (cache.addToCache ("file:///A/door.wav", "1111/door.wav"), "A");
    auto b = write (cache.addToCache ("file:///B/door.wav", "2222/door.wav"), "B");
    EXPECT_NE (a, b);
    EXPECT_EQ (juce::File (cache.getCachedFilePath ("file:///A/door.wav")).loadFileAsString(), "A");
    EXPECT_EQ (juce::File (cache.getCachedFilePath ("file:///B/door.wav")).loadFileAsString(), "B");
    EXPECT_EQ (a.getFileName(), "door.wav");

    // Removing an entry also removes its now empty sub-folder.
    cache.removeFromCache (juce::String ("file:///A/door.wav"));
    EXPECT_FALSE (a.getParentDirectory().exists());
    // Entries can be removed by file as well as by key; after both removals none is left.
    cache.removeFromCache (b);
    EXPECT_EQ (cache.getNumEntries(), 0);
}

TEST (VeskFileCache, DeleteOnDestructionRemovesTheParentFolder)
{
    // Declared outside the scope so that the path outlives both caches. `second` is destroyed
    // first, then `first`, whose flag removes the shared parent together with the `artwork`
    // folder.
    juce::File parent;
    {
        VeskFileCache first ("Project", 5, "FileCacheG", true);
        VeskFileCache second ("artwork", 5, "FileCacheG", false);
        write (second.addToCache ("a.png", "a.png"));
        parent = first.getParentFolder();
        EXPECT_TRUE (parent.getChildFile ("artwork").isDirectory());
    }
    EXPECT_FALSE (parent.exists());
}
