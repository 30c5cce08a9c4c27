/*
 * Loads one sound at a time, either from the file cache or through a URLSoundLoader that writes
 * into the cache folder. The download reports to progress() and finished(), which post the real
 * work to the message thread. loadedEnoughNotice() builds the clip while the file may still be
 * growing, and finishedNotice() settles its final path or removes a failed copy. The posted calls
 * hold a weak token to this object and check which download is current, since the loader may be
 * gone or busy with another sound by then. The lock covers the current download and the replacing
 * of the clip.
 */
#include "playback/VeskSoundLoader.h"

#include "core/VeskLogger.h"
#include "playback/AudioResources.h"

#include <algorithm>

const juce::Identifier VeskSoundLoader::projectType ("VeskProject");
const juce::Identifier VeskSoundLoader::filePathId ("FilePath");

namespace
{
const juce::Identifier filePathField ("filePath");
const juce::Identifier durationField ("durationSeconds");
const juce::Identifier sampleRateField ("sampleRate");
const juce::Identifier uuidField ("veskUUID");
const juce::Identifier popularityField ("popularityLocal");

// A missing number reads as 0, which loadFile() treats as unknown.
double numberOf (const VeskSound& sound, const juce::Identifier& field)
{
    const auto v = sound.getProperty (field);
    return v.isVoid() ? 0.0 : (double) v;
}

// A record of its own (whatever VeskSound's copy rules are), so that the
// clip can carry the cached copy's path without touching the loader's
// record.
VeskSound detachedCopy (const VeskSound& sound)
{
    VeskSound copy;
    // Assigning a ValueTree would share the same node, while createCopy() makes a separate one. An
    // invalid tree is replaced by an empty node, because properties cannot be set on an invalid
    // one.
    copy.tree = sound.tree.isValid() ? sound.tree.createCopy() : juce::ValueTree (VeskSound::treeType);
    return copy;
}
} // namespace

VeskSoundLoader::VeskSoundLoader()
    : projectTree (projectType)
    , fileCache ("Project", 5, "FileCache", true)
{
    // The property exists from the start, and unloadCurrentSound() puts it back to this value.
    projectTree.setProperty (filePathId, juce::String(), nullptr);
}

VeskSoundLoader::~VeskSoundLoader()
{
    // Downloads first: once detached and ended, no download thread can
    // reach this object any more.
    if (currentDownload != nullptr)
    {
        currentDownload->detachListener();
        currentDownload->signalThreadShouldExit();
    }
    currentDownload.reset();
    // Waits without a time limit for running retire jobs, which still hold earlier downloads.
    retirePool.removeAllJobs (false, -1);

    // Calls already posted to the message thread find their token expired and leave this object
    // alone.
    alive.reset();
    currentClip.reset();
}

void VeskSoundLoader::addListener (VeskSoundLoaderListener* listener)
{
    // Null and repeated listeners are ignored, so each one is told once per event.
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void VeskSoundLoader::removeListener (VeskSoundLoaderListener* listener)
{
    for (auto i = (int) listeners.size(); --i >= 0;)
        if (listeners[(size_t) i] == listener)
            listeners.erase (listeners.begin() + i);
}

// Walks a copy of the list, so a listener added during a round is first told in the next one.
template <typename Fn>
void VeskSoundLoader::notify (Fn&& call)
{
    // A listener may remove itself (or another) while being told.
    const auto snapshot = listeners;
    for (auto* entry : snapshot)
    {
        // An entry removed earlier in the round may already be destroyed; here its pointer is
        // compared but not followed.
        if (std::find (listeners.begin(), listeners.end(), entry) == listeners.end())
            continue;
        if (auto* l = dynamic_cast<VeskSoundLoaderListener*> (entry))
            call (*l);
    }
}

// Returns a shared reference taken under the lock, so the download stays alive for the caller even
// if it is replaced meanwhile.
std::shared_ptr<URLSoundLoader> VeskSoundLoader::getCurrentDownload() const
{
    const juce::ScopedLock sl (lock);
    return currentDownload;
}

bool VeskSoundLoader::isCurrent (const std::shared_ptr<URLSoundLoader>& download) const
{
    const juce::ScopedLock sl (lock);
    return download != nullptr && download == currentDownload;
}

juce::String VeskSoundLoader::cacheNameFor (const juce::String& key, const juce::URL& url) const
{
    // Parameters are left out and escapes are decoded before the last slash is sought:
    // "drums/kick%201.wav" gives "kick 1.wav".
    auto name = juce::File::createLegalFileName (juce::URL::removeEscapeChars (url.toString (false)).fromLastOccurrenceOf ("/", false, false));
    if (name.isEmpty())
        name = "sound";

    // One sub-folder per source keeps the original file name for display
    // and export naming while sources of the same name stay apart.
    auto folder = juce::String::toHexString ((juce::int64) key.hashCode64()).paddedLeft ('0', 16);
    // Two keys can share a hash. If the path is indexed for another key, the hash is taken again
    // with 1, then 2 and so on appended to the key, until the path is free or this key's own. A
    // file left by an earlier run is indexed under its relative path and counts as another owner
    // too.
    for (int attempt = 1;; ++attempt)
    {
        const auto candidate = folder + "/" + name;
        const auto owner = fileCache.getKeyForFile (fileCache.getCacheFolder().getChildFile (candidate));
        if (owner.isEmpty() || owner == key)
            return candidate;
        folder = juce::String::toHexString ((juce::int64) (key + juce::String (attempt)).hashCode64()).paddedLeft ('0', 16);
    }
}

bool VeskSoundLoader::loadFile (VeskSound sound, bool suppress)
{
    // Comes first because it clears the key, the path and the sound that are set below.
    unloadCurrentSound();

    currentSound = sound;
    soundLoaded = true;
    suppressAutoplay = suppress;

    const auto url = currentSound.getAudioUrl();
    // The parameters stay in the key, so two sources that differ only in them get separate
    // entries.
    currentUrlText = juce::URL::removeEscapeChars (url.toString (true));
    currentKey = currentUrlText;

    const auto duration = numberOf (currentSound, durationField);
    const auto rate = numberOf (currentSound, sampleRateField);

    if (fileCache.isCached (currentKey))
    {
        fileCache.markFileInUse (currentKey, true);
        // 2.5 seconds at 44100 Hz give 110250 samples; 0 means that the length is unknown.
        expectedLength = (duration > 0.0 && rate > 0.0) ? (juce::int64) (duration * rate) : 0;
        buildClip (fileCache.getCachedFilePath (currentKey));

        // Listeners get the events of a download in order, but within this call: the clip is
        // already built and they are all told before loadFile() returns.
        notify ([this] (VeskSoundLoaderListener& l) { l.soundLoadingStarted (this); });
        notify ([this] (VeskSoundLoaderListener& l) { l.soundLoadingProgress (this, 0.5); });
        notify ([this] (VeskSoundLoaderListener& l) { l.soundHasLoadedEnough (this); });
        notify ([this] (VeskSoundLoaderListener& l) { l.soundLoadingProgress (this, 1.0); });
        notify ([this] (VeskSoundLoaderListener& l) { l.soundLoaderFinished (this, 0); });
        return true;
    }

    const auto target = fileCache.getCacheFolder().getChildFile (cacheNameFor (currentKey, url));
    VeskLogger::getInstance().logDebug ("VeskSoundLoader::loadFile:", "Loading asset from " + juce::String (url.isLocalFile() ? "network/local: " : "cloud: ")
                                                                          + url.toString (true) + " cache: " + target.getFullPathName());

    // Reset before the download starts, since its first report may arrive right after start().
    loadedEnoughSent = false;
    expectedLength = 0;
    noReaderYet = true;

    std::shared_ptr<URLSoundLoader> download;
    {
        const juce::ScopedLock sl (lock);
        currentDownload = std::make_shared<URLSoundLoader> (url, target.getFullPathName(), this, juce::String(), duration, rate);
        download = currentDownload;
    }
    // Started only after it has become the current download, because progress() and finished()
    // ignore a task that is not, and outside the lock, which both of them take.
    download->start();
    return true;
}

void VeskSoundLoader::buildClip (const juce::String& path)
{
    currentFilePath = path;

    auto clipSound = detachedCopy (currentSound);
    clipSound.setProperty (filePathField, path);

    const juce::ScopedLock sl (lock);
    // The old clip is destroyed before the new one is constructed, so the two never exist side by
    // side.
    currentClip.reset();
    currentClip = std::make_unique<ClipModel> (clipSound);
    if (currentClip->isReady())
        currentClip->state.setProperty (ClipModel::sumToMonoId, mainComponent != nullptr && mainComponent->getSumToMono(), nullptr);
    // Comes last, so that whoever reacts to the property change finds the new clip in place.
    projectTree.setProperty (filePathId, currentFilePath, nullptr);
}

void VeskSoundLoader::unloadCurrentSound()
{
    // Both callers of buildClip() mark the key before the path is set, so a non-empty path tells
    // that there is a mark to release.
    if (currentKey.isNotEmpty() && currentFilePath.isNotEmpty())
        fileCache.markFileInUse (currentKey, false);

    if (auto download = getCurrentDownload())
    {
        // Detached before the lock is taken: a progress call holding the
        // download's listener lock may be waiting for ours.
        download->detachListener();
        download->signalThreadShouldExit();
        {
            const juce::ScopedLock sl (lock);
            currentDownload.reset();
        }

        // The download's destructor waits for its thread; that wait
        // happens on the retire pool, never here.
        std::function<juce::ThreadPoolJob::JobStatus()> retire = [d = std::move (download)]() mutable
        {
            // Polls every 2 ms until the thread has ended, then lets go of the download, which is
            // destroyed here unless a posted call still holds it.
            while (d->isThreadRunning())
                juce::Thread::sleep (2);
            d.reset();
            return juce::ThreadPoolJob::jobHasFinished;
        };
        retirePool.addJob (std::move (retire));
    }

    {
        const juce::ScopedLock sl (lock);
        currentClip.reset();
        currentSound = VeskSound();
    }
    currentFilePath.clear();
    currentKey.clear();
    currentUrlText.clear();
    soundLoaded = false;
    projectTree.setProperty (filePathId, juce::String(), nullptr);

    // Sent on every call, even if nothing was loaded, so listeners must accept it without an
    // earlier load.
    notify ([this] (VeskSoundLoaderListener& l) { l.soundUnloaded (this); });
}

juce::String VeskSoundLoader::getCurrentSoundProperty (const juce::Identifier& name) const
{
    if (! soundLoaded)
        return {};
    return currentSound.getPropertyAsString (name);
}

juce::String VeskSoundLoader::getCurrentSoundUuid() const { return currentSound.getPropertyAsString (uuidField); }

// Gives the path in the sound's own record, whereas the member currentFilePath holds that of the
// cached copy.
juce::String VeskSoundLoader::getCurrentFilePath() const { return currentSound.getPropertyAsString (filePathField); }

// Counts only once a clip has been built, and returns 0 before that. A stored "41" becomes 42, and
// the record is flagged as changed.
juce::int64 VeskSoundLoader::incrementCurrentSoundPopularity()
{
    if (currentFilePath.isEmpty())
        return 0;

    const auto value = currentSound.getPropertyAsString (popularityField).getLargeIntValue() + 1;
    currentSound.setProperty (popularityField, value);
    currentSound.changed = true;
    return value;
}

void VeskSoundLoader::updateCurrentSound (VeskSound sound)
{
    if (! sound.tree.isValid() || sound.tree.getNumProperties() == 0)
        return;

    {
        const juce::ScopedLock sl (lock);
        // The new record takes over the current file path, whatever path it came with, and the
        // clip is not rebuilt.
        sound.setProperty (filePathField, currentSound.getProperty (filePathField));
        currentSound = sound;
        currentSound.changed = true;
    }
    notify ([this] (VeskSoundLoaderListener& l) { l.soundRecordUpdated (this); });
}

// May run on the download's thread, so it leaves the clip, the cache and the listeners to
// functions posted to the message thread.
void VeskSoundLoader::progress (juce::URL::DownloadTask* task, juce::int64 bytesDownloaded, juce::int64 totalLength)
{
    std::shared_ptr<URLSoundLoader> download;
    std::weak_ptr<bool> token;
    {
        const juce::ScopedLock sl (lock);
        if (currentDownload == nullptr || currentDownload.get() != task)
            return;
        download = currentDownload;
        token = alive;
    }

    expectedLength = download->getExpectedSamples();
    noReaderYet = download->hasNoReaderYet();

    // 250000 of 1000000 bytes give 0.25. A total of 0 gives 0 and an unknown total of -1 gives a
    // negative value; both take the branch for a load that is just starting.
    const double fraction = totalLength != 0 ? (double) bytesDownloaded / (double) totalLength : 0.0;

    auto post = [this, token, download] (std::function<void()> fn)
    {
        juce::MessageManager::callAsync (
            [this, token, download, fn]
            {
            // The token is tested first, because isCurrent() reads members of an object that may
            // no longer exist.
            if (token.lock() != nullptr && isCurrent (download))
                fn();
        });
    };

    if (fraction <= 0.0)
    {
        expectedLength = 0;
        loadedEnoughSent = false;
        post ([this] { notify ([this] (VeskSoundLoaderListener& l) { l.soundLoadingStarted (this); }); });
        return;
    }

    // Progress is held back until the download knows how many samples to expect.
    if (expectedLength <= 0)
        return;

    post ([this, fraction] { notify ([this, fraction] (VeskSoundLoaderListener& l) { l.soundLoadingProgress (this, fraction); }); });

    // The exchange returns the former value, so only the first report past the threshold posts the
    // notice.
    if (! noReaderYet && fraction > loadedEnoughThreshold && ! loadedEnoughSent.exchange (true))
        post ([this, download] { loadedEnoughNotice (download); });
}

void VeskSoundLoader::loadedEnoughNotice (const std::shared_ptr<URLSoundLoader>& download)
{
    const auto file = download->getCurrentFile();

    // Marked in use before the entry can be trimmed, so that the file being
    // written is never the one the cache deletes.
    fileCache.markFileInUse (currentKey, true);
    fileCache.paths.set (currentKey, file.getFullPathName());
    fileCache.addedTimes.set (currentKey, VeskFileCache::currentTimeMs());
    fileCache.trimCacheToMaxSize();

    // The clip is built before the listeners are told, so that they can use it at once.
    buildClip (file.getFullPathName());
    notify ([this] (VeskSoundLoaderListener& l) { l.soundHasLoadedEnough (this); });
}

void VeskSoundLoader::finished (juce::URL::DownloadTask* task, bool success)
{
    std::shared_ptr<URLSoundLoader> download;
    std::weak_ptr<bool> token;
    {
        const juce::ScopedLock sl (lock);
        if (currentDownload == nullptr || currentDownload.get() != task)
            return;
        download = currentDownload;
        token = alive;
    }

    if (! success)
        VeskLogger::getInstance().logWarning ("VeskSoundLoader::finished:",
                                              "Warning: Sound loading failed for sound file: " + download->getCurrentFile().getFullPathName());

    // Unlike in progress(), the current download is not checked here: the file of a failed one has
    // to be removed even after another sound has taken over.
    juce::MessageManager::callAsync (
        [this, token, download, success]
        {
        if (token.lock() != nullptr)
            finishedNotice (download, success);
    });
}

void VeskSoundLoader::finishedNotice (const std::shared_ptr<URLSoundLoader>& download, bool success)
{
    if (! success)
    {
        // Removed by file and not by currentKey, which may already belong to another sound.
        fileCache.removeFromCache (download->getCurrentFile());
        // The load has ended: nothing is awaited any more, so a moved file
        // can be loaded again from its new place.
        if (isCurrent (download))
        {
            noReaderYet = false;
            notify ([this, download] (VeskSoundLoaderListener& l) { l.soundLoaderFinished (this, URLSoundLoader::toCode (download->getResult())); });
        }
        return;
    }

    if (! isCurrent (download))
        return;

    const auto file = download->getCurrentFile();

    // The flag tells whether the clip was announced during the download, in which case only its
    // path may need to change.
    if (loadedEnoughSent)
    {
        // The copy was renamed from its partial name onto the cache file:
        // the entry, the clip and the project tree follow it.
        if (file.getFullPathName() != currentFilePath)
        {
            // Only the path is replaced; the entry keeps its time of adding and so its place in
            // the eviction order.
            fileCache.paths.set (currentKey, file.getFullPathName());
            currentFilePath = file.getFullPathName();
            const juce::ScopedLock sl (lock);
            if (currentClip != nullptr)
                currentClip->sound.setProperty (filePathField, currentFilePath);
            projectTree.setProperty (filePathId, currentFilePath, nullptr);
        }
    }
    else
    {
        // A complete copy that never reported a usable length (a stream of
        // unknown size) is playable all the same once it opens as audio.
        juce::AudioFormatManager formats;
        AudioResources::registerFormats (formats);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader != nullptr && reader->lengthInSamples > 0)
        {
            expectedLength = reader->lengthInSamples;
            noReaderYet = false;
            loadedEnoughSent = true;
            // Lets go of the file before the clip is built on it.
            reader.reset();
            loadedEnoughNotice (download);
        }
    }

    // Also sent when the copy did not open as audio and no clip was built, so it does not by
    // itself mean that the sound can be played.
    notify ([this, download] (VeskSoundLoaderListener& l) { l.soundLoaderFinished (this, URLSoundLoader::toCode (download->getResult())); });
}
