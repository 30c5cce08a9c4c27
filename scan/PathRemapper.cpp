/*
 * Rewrites sound paths by a table of folder mappings, so that files moved to another folder or
 * platform can be found again. The table belongs to one user id and is kept in Options; remap
 * applies the first row that fits a path. The Updater thread walks a result list row by row, puts
 * the paths of non-cloud records through remap and updates their missing-file flag. It takes
 * resultsLock, then the list's own lock, then mapLock inside remap; nesting them in another order
 * elsewhere could deadlock.
 */
#include "scan/PathRemapper.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/SoundFields.h"
#include "core/VeskLogger.h"

#include <utility>

namespace
{
const juce::String currentSeparator ("|");
const juce::String olderSeparator (",");
const juce::String audioExtensions (".wav;.flac;.aiff;.ogg;.mp3");

std::atomic<Remapper*> instance { nullptr };
std::atomic<bool> instanceDeleted { false };
juce::CriticalSection instanceLock;

// The separator of this platform's paths, and the other platform's.
juce::String nativeSeparator() { return juce::File::getSeparatorString(); }
juce::String foreignSeparator() { return juce::File::getSeparatorChar() == '/' ? "\\" : "/"; }

// The text after the last "/", or after the last "\" when there is no "/".
juce::String nameOf (const juce::String& path)
{
    if (path.containsChar ('/'))
        return path.fromLastOccurrenceOf ("/", false, false);
    if (path.containsChar ('\\'))
        return path.fromLastOccurrenceOf ("\\", false, false);
    return path;
}

juce::String parentText (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        return juce::File (path).getParentDirectory().getFullPathName();
    return path.upToLastOccurrenceOf (nativeSeparator(), false, false);
}
} // namespace

//==============================================================================
Remapper* Remapper::getInstance()
{
    if (auto* existing = instance.load())
        return existing;
    const juce::ScopedLock sl (instanceLock);
    // Checked again under the lock, as another thread may have made the object meanwhile. Once the
    // shared object has been destroyed none is made again and the result is null, which callers
    // must expect.
    if (instance.load() == nullptr && ! instanceDeleted)
        instance = new Remapper();
    return instance.load();
}

Remapper::Remapper()
{
    const std::lock_guard<std::recursive_mutex> lock (mapLock);
    map = readMapLocked();
}

Remapper::~Remapper()
{
    // The thread reads the table through remap, so it is stopped before anything else is taken
    // down.
    updater.stopThread (500);
    {
        const std::lock_guard<std::recursive_mutex> lock (mapLock);
        if (! autoSave)
            saveMapToSettings ({});
    }
    const juce::ScopedLock sl (instanceLock);
    if (instance.load() == this)
    {
        instance = nullptr;
        instanceDeleted = true;
    }
}

void Remapper::setUserId (const juce::String& newUserId)
{
    const std::lock_guard<std::recursive_mutex> lock (mapLock);
    if (newUserId == userId)
        return;
    userId = newUserId;
    map = readMapLocked();
}

juce::String Remapper::getUserId() const
{
    const std::lock_guard<std::recursive_mutex> lock (mapLock);
    return userId;
}

juce::StringPairArray Remapper::loadMap()
{
    const std::lock_guard<std::recursive_mutex> lock (mapLock);
    return readMapLocked();
}

// Needs mapLock held. The first read for a user id rewrites a table stored with the older
// separator; the flag is set even when there was none, so the conversion is not tried again.
juce::StringPairArray Remapper::readMapLocked()
{
    if (! Options::getBool (OptionKeys::mapsConverted, false, userId))
    {
        const auto older = Options::getRemapperMap (userId, olderSeparator);
        if (older.size() > 0)
            Options::setRemapperMap (older, userId, currentSeparator);
        Options::setBool (OptionKeys::mapsConverted, true, userId);
    }
    return Options::getRemapperMap (userId, currentSeparator);
}

void Remapper::saveMapToSettings (const juce::StringPairArray& mapToSave)
{
    const std::lock_guard<std::recursive_mutex> lock (mapLock);
    // An empty argument stands for the table in memory, which is how the other methods here call
    // it. They hold mapLock already, hence the recursive mutex.
    const auto& saved = mapToSave.size() > 0 ? mapToSave : map;
    Options::setRemapperMap (saved, userId, currentSeparator);
    VeskLogger::getInstance().logInfo ("Remapper::saveMapToSettings:", "userId: " + userId + " size:" + juce::String (saved.size())
                                                                           + " keys: " + juce::String (saved.getAllKeys().size())
                                                                           + " vals: " + juce::String (saved.getAllValues().size()));
}

void Remapper::setAutoSave (bool shouldAutoSave)
{
    const std::lock_guard<std::recursive_mutex> lock (mapLock);
    autoSave = shouldAutoSave;
}

std::pair<juce::String, juce::String> Remapper::addMapping (const juce::String& from, const juce::String& to)
{
    const auto source = toFolderPath (from);
    const auto target = toFolderPath (to);
    const std::lock_guard<std::recursive_mutex> lock (mapLock);
    // The table ignores case: set() replaces the value of a key that differs
    // in case only, and keeps the row where it stands.
    map.set (source, target);
    if (autoSave)
        saveMapToSettings ({});
    return { source, target };
}

// source must be the key as stored, the form addMapping returns: unlike in hasMapping, a file path
// is not turned into its folder.
bool Remapper::removeMapping (const juce::String& source)
{
    const std::lock_guard<std::recursive_mutex> lock (mapLock);
    if (! map.containsKey (source))
        return false;
    map.remove (juce::StringRef (source));
    if (autoSave)
        saveMapToSettings ({});
    return true;
}

bool Remapper::hasMapping (const juce::String& path) const
{
    const auto key = toFolderPath (path);
    const std::lock_guard<std::recursive_mutex> lock (mapLock);
    return map.containsKey (key);
}

juce::StringPairArray Remapper::getMap() const
{
    const std::lock_guard<std::recursive_mutex> lock (mapLock);
    return map;
}

//==============================================================================
bool Remapper::isNativePath (const juce::String& path)
{
    if (path.isEmpty())
        return false;
    const bool windowsForm = path.startsWithChar ('\\') || (path.length() > 1 && path[1] == ':');
#if JUCE_WINDOWS
    return windowsForm || ! (path.startsWithChar ('/') || path.startsWithChar ('~'));
#else
    return ! windowsForm;
#endif
}

bool Remapper::pathExists (const juce::String& path) { return isNativePath (path) && juce::File::isAbsolutePath (path) && juce::File (path).exists(); }

juce::String Remapper::toFolderPath (const juce::String& path)
{
    if (! isNativePath (path))
    {
        // A foreign path can't be looked up on disk and is cut as text, so a folder must come with
        // its closing separator: where "/" is native, "D:\Kits\Drums" gives "D:\Kits\".
        if (path.containsChar ('/'))
            return path.upToLastOccurrenceOf ("/", true, false);
        if (path.containsChar ('\\'))
            return path.upToLastOccurrenceOf ("\\", true, false);
        return path;
    }

    auto folder = path;
    const bool absolute = juce::File::isAbsolutePath (path);
    // The disk decides first, so an existing folder named "kit.wav" stays a folder. For a path not
    // on disk the extension decides: "/old/kick.wav" gives "/old/", while "/old/Drums" gives
    // "/old/Drums/".
    if (absolute && juce::File (path).existsAsFile())
        folder = parentText (path);
    else if (absolute && juce::File (path).isDirectory())
        folder = path;
    else if (juce::File::createFileWithoutCheckingPath (path).hasFileExtension (audioExtensions))
        folder = parentText (path);

    // The closing separator keeps a key "/old/" from matching a folder "/older/".
    if (! folder.endsWith (nativeSeparator()))
        folder += nativeSeparator();
    return folder;
}

juce::String Remapper::remap (const juce::String& path, bool* exists) const
{
    if (Options::getRemapMissingFilesOnly() && pathExists (path))
    {
        if (exists != nullptr)
            *exists = true;
        return path;
    }

    const auto folder = toFolderPath (path);
    auto result = path;
    {
        const std::lock_guard<std::recursive_mutex> lock (mapLock);
        const auto& keys = map.getAllKeys();
        const auto& values = map.getAllValues();
        for (int i = 0; i < keys.size(); ++i)
        {
            // A key may match anywhere in the folder, not just at its start, and the first match
            // in table order wins: a row for "/old/" hides a later one for "/old/kit/".
            if (! folder.containsIgnoreCase (keys[i]))
                continue;
            const auto rewritten = keys[i].isEmpty() ? folder : folder.replace (keys[i], values[i], true);
            // Separators are converted after the mapping, since keys may hold foreign ones. With
            // "C:\Kits\" mapped to "/mnt/kits/", "C:\Kits\Drums\kick.wav" becomes
            // "/mnt/kits/Drums\kick.wav" and then "/mnt/kits/Drums/kick.wav".
            result = (rewritten + nameOf (path)).replace (foreignSeparator(), nativeSeparator());
            break;
        }
    }

    if (exists != nullptr)
        *exists = pathExists (result);
    return result;
}

//==============================================================================
Remapper::Updater::Updater (Remapper& owner)
    : juce::Thread ("Remapper")
    , remapper (owner)
{
}

Remapper::Updater::~Updater() { stopThread (500); }

void Remapper::Updater::startUpdating (ResultList* list, int startRow, int count)
{
    // An open-ended request (count below 0) never moves the position back: at row 50, start row 0
    // goes on from 50, while start row 10 with count 5 returns to 10 and ends before 15.
    if (startRow >= 0 && (count >= 0 || startRow >= nextRow))
        nextRow = startRow;
    endRow = count < 0 ? -1 : startRow + count;
    bool wasLeaving = false;
    {
        const std::lock_guard<std::mutex> lock (resultsLock);
        results = list;
        // A thread that has set leaving still counts as running for a moment. Without the wait
        // below, isThreadRunning could return true, no thread would be started and the request
        // would be lost.
        wasLeaving = std::exchange (leaving, false);
    }
    stopped = false;
    notify();
    if (wasLeaving)
        waitForThreadToExit (-1); // it saw no rows and is returning from run
    if (! isThreadRunning())
        startThread();
}

void Remapper::Updater::reset()
{
    stopped = true;
    nextRow = 0;
    endRow = -1;
}

void Remapper::Updater::detachResults (const ResultList* list)
{
    const std::lock_guard<std::mutex> lock (resultsLock);
    // Another list may have been attached since and must stay. run holds resultsLock during a
    // step, so after this call the thread no longer touches the detached list.
    if (results == list)
        results = nullptr;
}

bool Remapper::Updater::isAttached() const
{
    const std::lock_guard<std::mutex> lock (resultsLock);
    return results != nullptr;
}

// The caller holds resultsLock. Handles one row at most and returns the list's size, or -1 without
// a list; run ends the thread on 0 or less.
int Remapper::Updater::step()
{
    if (results == nullptr)
        return -1;

    const juce::ScopedLock sl (results->getLock());
    const int size = results->size();
    if (size == 0 || stopped)
        return size;

    const int end = endRow < 1 ? size : juce::jmin ((int) endRow, size);
    if (nextRow < end)
    {
        auto& record = results->getReference (nextRow);
        if (record.tree.getNumProperties() > 0 && ! record.isCloud() && ! stopped)
        {
            bool exists = false;
            const auto remapped = remapper.remap (record.getProperty (SoundFields::filePath).toString(), &exists);
            record.tree.setProperty (SoundFields::filePath, remapped, nullptr); // listeners hear of it only when it changed
            record.changed = true;
            if (exists)
                record.flags &= ~VeskSound::fileMissingFlag;
            else
                record.flags |= VeskSound::fileMissingFlag;
        }
        // Skipped rows count too, or the walk would stay on them.
        ++nextRow;
    }
    if (nextRow == size || nextRow == endRow)
        changeBroadcaster.sendChangeMessage();
    return size;
}

bool Remapper::Updater::hasNothingToDo() const
{
    const std::lock_guard<std::mutex> lock (resultsLock);
    if (results == nullptr)
        return false; // the loop ends
    int size = 0;
    {
        const juce::ScopedLock sl (results->getLock());
        size = results->size();
    }
    return stopped || nextRow == size || nextRow == endRow;
}

void Remapper::Updater::run()
{
    while (! threadShouldExit())
    {
        {
            const std::lock_guard<std::mutex> lock (resultsLock);
            if (step() <= 0)
            {
                // Set under resultsLock, so startUpdating meets either a thread that will still
                // read the new list or one marked as leaving.
                leaving = true; // a later request starts the thread again
                return;
            }
        }

        // After the last row the thread polls every 10 ms, which picks up rows added during an
        // open-ended walk; without this loop, step would send its change message over and over.
        while (! threadShouldExit() && hasNothingToDo())
            wait (10);
    }
}
