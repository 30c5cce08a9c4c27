// The main component's reactions to the change messages of its parts.

#include "app/VeskComponent.h"
#include "app/changes/BatchDialog.h"
#include "app/changes/ChangeNotices.h"
#include "app/ops/FileInfoEdits.h"
#include "core/Options.h"
#include "scan/PathRemapper.h"

namespace
{
// The batch kinds whose end needs more than the dialog going away.
enum BatchKind
{
    // These values are compared with the database's batch operation kind in batchEnded, so they
    // must stay in step with the numbers used there.
    relinkKind = 1,
    deleteDocumentsKind = 2,
    embedImageKind = 6
};

constexpr const char* downloadPage = "https://orvanta.app/orvanta/download";
} // namespace

// Registers for part of what handleHubChange answers; the remapper joins later through
// listenToRemapper. Whatever is added here needs its counterpart in disconnectChangeHub.
void VeskComponent::connectChangeHub()
{
    folderWatcher.addChangeListener (this);
    results.editCommittedBroadcaster.addChangeListener (this);
    exportController.addChangeListener (this);
    exportController.addListener (this);
    if (auto* options = Options::getInstance())
        options->addListener (this);
}

void VeskComponent::disconnectChangeHub()
{
    folderWatcher.removeChangeListener (this);
    results.editCommittedBroadcaster.removeChangeListener (this);
    exportController.removeChangeListener (this);
    exportController.removeListener (this);
    if (auto* options = Options::getInstance())
        options->removeListener (this);
    // Takes back what listenToRemapper set, so that the search manager no longer holds the
    // remapper's updater.
    searchManager.setResultsUpdater (nullptr);
    // The flag is tested first, so the remapper is not asked for when this component never
    // listened to it.
    if (listeningToRemapper)
        if (auto* remapper = Remapper::getInstance())
            remapper->getUpdater().changeBroadcaster.removeChangeListener (this);
    listeningToRemapper = false;
}

// Can be called repeatedly: the flag lets only the first success register. When there is no
// remapper the flag stays false, and a later call tries again.
void VeskComponent::listenToRemapper()
{
    // No remapper is made once the application has begun to shut down.
    if (auto* remapper = Remapper::getInstance(); remapper != nullptr && ! listeningToRemapper)
    {
        // The updater rewrites the paths of the rows in view; the search
        // manager detaches it before its result list goes.
        searchManager.setResultsUpdater (&remapper->getUpdater());
        remapper->getUpdater().changeBroadcaster.addChangeListener (this);
        listeningToRemapper = true;
    }
}

void VeskComponent::batchProgress (int count)
{
    // Batch thread: the dialog is made before the batch thread starts.
    if (batchDialog == nullptr || ! batchDialog->isRunning())
        return;
    // The dialog belongs to the message thread, so only the count crosses over, by value. The
    // component may be gone by the time the message runs, hence the weak reference and the second
    // look at the dialog.
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<VeskComponent> (this), count]
        {
        if (weak != nullptr && weak->batchDialog != nullptr)
            weak->batchDialog->setProgressCount (count);
    });
}

// Finds the sender by comparing addresses and returns true once it has recognised it, even if
// there was nothing to do. False tells the caller that the message came from some other source.
bool VeskComponent::handleHubChange (juce::ChangeBroadcaster* source)
{
    if (source == &folderWatcher)
    {
        // The dialog appears only when a running scan has really changed something. If it was
        // never built, a message from the watcher leads to no refresh.
        if (folderWatcher.isBusy() && folderWatcher.hasChangedWhileBusy())
        {
            showWatchedFolderScanDialog();
        }
        else if (watchedScanDialogs.hasScanningDialog())
        {
            // The scans have ended: what they changed shows.
            watchedScanDialogs.dismissScanning();
            // The same query is run again, so that the results reflect the changed library while
            // the user's search stays as it was.
            searchManager.search (searchManager.getQuery());
            searchManager.getNextBlock();
            collectionsPanel.reload (false);
            recountSounds();
        }
        return true;
    }
    if (source == &transport.endOfPlayBroadcaster)
    {
        // Puts the play position at the end of the clip's range. The range is in seconds and the
        // transport counts samples: 2.5 s at 48000 Hz is position 120000. Without a ready clip, a
        // source or a known rate the position is left alone.
        auto* clip = soundLoader.getCurrentClip();
        if (clip != nullptr && clip->isReady() && audio.transportSource != nullptr && audio.sampleRate > 0.0)
            audio.transportSource->setNextReadPosition ((juce::int64) (clip->getRangeEnd() * audio.sampleRate));
        return true;
    }
    if (source == &metaDataPanel.changeBroadcaster)
    {
        // Edits made in the file-info panel are copied into the selected result rows first, so
        // that the repaint shows the new values.
        FileInfoEdits::copyIntoResults (metaDataPanel.getSounds(), results.getTable().getSelectedRows(), searchManager);
        results.getTable().repaint();
        return true;
    }
    if (source == &results.editCommittedBroadcaster)
    {
        // The opposite direction: an edit committed in the table has to reach the file-info panel,
        // whose entries are rebuilt.
        results.getTable().repaint();
        metaDataPanel.repaint();
        metaDataPanel.rebuildEntries();
        return true;
    }
    if (source == &database.getDatabasesChanged())
    {
        refreshControls();
        return true;
    }
    if (source == &database.getMetadataUpdated())
    {
        // The loaded sound is fetched afresh by its uuid alone. A result with an empty id means
        // that nothing was found, and the loader then keeps the sound it has.
        if (soundLoader.isSoundLoaded())
            if (auto found = database.findSoundByUuidOrPath (soundLoader.getCurrentSoundUuid(), {}); found.getId().isNotEmpty())
                soundLoader.updateCurrentSound (found);
        channelPicker.setChannels (channelMask, getChannelOrder());
        refreshControls();
        return true;
    }
    if (source == &database.getBatchStarted())
    {
        // The watcher stays paused until batchEnded resumes it, so each batch start has to be
        // followed by a finished or a cancelled message.
        folderWatcher.pauseScanning();
        if (batchDialog == nullptr)
            batchDialog = std::make_unique<BatchDialog> ([this] { cancelBatch(); });
        batchDialog->show();
        return true;
    }
    // Both endings take the same path, so a cancelled relink also reports the files it got
    // through.
    if (source == &database.getBatchFinished() || source == &database.getBatchCancelled())
    {
        batchEnded();
        return true;
    }
    if (source == &updateChecker.changes)
    {
        // An available update is announced whoever started the check; "no update" is shown only
        // when the user asked, so that automatic checks stay quiet.
        if (updateChecker.isUpdateAvailable())
            ChangeNotices::showUpdateAvailable (messageDialog,
                                                [weak = juce::WeakReference<VeskComponent> (this)]
                                                {
                if (weak != nullptr)
                    weak->openDownloadPage();
            });
        else if (updateChecker.isUserInitiated())
            ChangeNotices::showNoUpdate (messageDialog, juce::JUCEApplicationBase::getInstance() != nullptr
                                                            ? juce::JUCEApplicationBase::getInstance()->getApplicationVersion()
                                                            : juce::String (JUCE_APPLICATION_VERSION_STRING));
        return true;
    }
    if (source == &channelPicker.channelsChanged)
    {
        // The picker's flags become the component's mask first; the waveform, the audio output and
        // the current clip are then all given that same mask.
        channelMask = channelPicker.getEnabledFlags();
        waveform->setChannels (channelMask, getChannelOrder());
        audio.setSelectedChannels (channelMask);
        // Summing to mono leaves one meter channel whatever the mask says. The meter's width
        // follows the count, 64 pixels for two channels and 52 for one, so the layout has to be
        // redone after this line.
        levelMeterPanel.setChannelCount (sumToMono ? 1 : getSelectedChannelCount());
        resized();
        if (auto* clip = soundLoader.getCurrentClip())
            clip->setChannelEnableds (channelMask);
        return true;
    }
    if (source == &exportController)
    {
        // Destinations without a spot target of their own give 0, which leaves the previous target
        // in place.
        if (const auto target = ChangeNotices::spotTargetFor (exportController.getExportTarget ({})); target > 0)
            spotting.setTarget (target);
        return true;
    }
    if (listeningToRemapper)
        if (auto* remapper = Remapper::getInstance(); remapper != nullptr && source == &remapper->getUpdater().changeBroadcaster)
        {
            // The remapped path of the selected sound may now lead to its file.
            if (results.selectedRowNeedsLoading())
            {
                results.loadSoundAtRow (results.getTable().getSelectedRow(), true);
                updateFileInfoForSelection();
            }
            return true;
        }
    return false;
}

// Common ending of finished and cancelled batches. The watcher resumes and the batch dialog goes
// before the switch, since some kinds return early and the relink notice should not compete with
// that dialog.
void VeskComponent::batchEnded()
{
    folderWatcher.resumeScanning();
    if (batchDialog != nullptr)
        batchDialog->dismiss();

    switch (database.getBatchOperationKind())
    {
        case deleteDocumentsKind:
            collectionsPanel.updateSearchFilters();
            return;
        case embedImageKind:
        {
            if (! soundLoader.isSoundLoaded())
                return;
            // The sound is taken before unloading, while the loader still has one, and then loaded
            // again so that the view is built from the file as it is after the batch.
            const auto sound = soundLoader.getCurrentSound();
            soundLoader.unloadCurrentSound();
            soundLoader.loadFile (sound, false);
            return;
        }
        case relinkKind:
        {
            // The thread's found and not-found counts serve as the relinked and failed numbers of
            // the notice.
            auto& thread = database.getBatches().getThread();
            ChangeNotices::showRelinked (messageDialog, thread.getFilesFound(), thread.getFilesNotFound());
            return;
        }
        default:
            return;
    }
}

void VeskComponent::openDownloadPage() { juce::URL (downloadPage).launchInDefaultBrowser(); }
