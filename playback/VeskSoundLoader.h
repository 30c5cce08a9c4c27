#pragma once

#include "core/VeskBroadcaster.h"
#include "core/VeskSound.h"
#include "playback/ClipModel.h"
#include "playback/URLSoundLoader.h"
#include "playback/VeskFileCache.h"
#include "playback/VeskSoundLoaderListener.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

// Turns the selected sound into a playable clip. The sound's audio is
// played from a copy in the loader's file cache: a cloud preview is
// downloaded there and a local file is copied there through the same
// download thread. A copy already in the cache is served at once.
//
// The current record keeps the sound's own (library) path, so metadata and
// record updates always go to the real file; the path of the cached copy
// lives only in the loader (getCachedFilePath, the project tree) and in the
// clip's record. Cache entries are keyed by the full source URL, so files of
// the same name from different folders never stand in for each other.
class VeskSoundLoader : public VeskBroadcaster, public VeskSoundLoaderListener, public juce::URL::DownloadTaskListener
{
public:
    // What the loader asks of the main component.
    struct MainComponentHooks
    {
        virtual ~MainComponentHooks() = default;
        virtual bool getSumToMono() const = 0;
    };

    VeskSoundLoader();
    ~VeskSoundLoader() override;

    void setMainComponentHooks (MainComponentHooks* hooks) { mainComponent = hooks; }

    void addListener (VeskSoundLoaderListener* listener);
    void removeListener (VeskSoundLoaderListener* listener);

    bool loadFile (VeskSound sound, bool suppressAutoplay);
    void unloadCurrentSound();

    juce::String getCurrentSoundProperty (const juce::Identifier& name) const;
    juce::String getCurrentSoundUuid() const;
    // The loaded sound's own file path (its record's "filePath").
    juce::String getCurrentFilePath() const;
    // The cached copy the current clip was built from ("" when none).
    juce::String getCachedFilePath() const { return currentFilePath; }
    juce::int64 incrementCurrentSoundPopularity();
    void updateCurrentSound (VeskSound sound);

    ClipModel* getCurrentClip() const { return currentClip.get(); }
    const VeskSound& getCurrentSound() const { return currentSound; }
    juce::ValueTree getProjectTree() const { return projectTree; }
    bool isSoundLoaded() const { return soundLoaded; }
    bool getSuppressAutoplay() const { return suppressAutoplay; }
    juce::int64 getExpectedLength() const { return expectedLength; }
    bool hasNoReaderYet() const { return noReaderYet; }
    juce::String getCurrentUrlText() const { return currentUrlText; }
    std::shared_ptr<URLSoundLoader> getCurrentDownload() const;
    VeskFileCache& getFileCache() { return fileCache; }

    // juce::URL::DownloadTaskListener, called on the download thread.
    void progress (juce::URL::DownloadTask* task, juce::int64 bytesDownloaded, juce::int64 totalLength) override;
    void finished (juce::URL::DownloadTask* task, bool success) override;

    static const juce::Identifier projectType; // "VeskProject"
    static const juce::Identifier filePathId; // "FilePath"
    static constexpr double loadedEnoughThreshold = 0.02;

    bool soundLoaded = false;

private:
    template <typename Fn>
    void notify (Fn&& call);

    void buildClip (const juce::String& path);
    void loadedEnoughNotice (const std::shared_ptr<URLSoundLoader>& download);
    void finishedNotice (const std::shared_ptr<URLSoundLoader>& download, bool success);
    bool isCurrent (const std::shared_ptr<URLSoundLoader>& download) const;
    juce::String cacheNameFor (const juce::String& key, const juce::URL& url) const;

    juce::ThreadPool retirePool;
    std::shared_ptr<URLSoundLoader> currentDownload;
    std::unique_ptr<ClipModel> currentClip;
    juce::ValueTree projectTree;
    VeskSound currentSound;
    juce::String currentFilePath;
    juce::String currentKey;
    VeskFileCache fileCache;
    juce::String currentUrlText;
    std::atomic<bool> loadedEnoughSent { false };
    std::atomic<juce::int64> expectedLength { 0 };
    std::atomic<bool> noReaderYet { true };
    bool suppressAutoplay = false;
    MainComponentHooks* mainComponent = nullptr;
    juce::CriticalSection lock;

    // Posted notices check this before touching the loader, so that a
    // notice arriving after the loader is gone does nothing.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (VeskSoundLoader)
};
