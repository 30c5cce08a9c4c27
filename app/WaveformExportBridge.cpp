/*
 * Passes the waveform's export requests down to the shared export controller and the controller's
 * notices back up to the waveform's listeners. The bridge keeps no export state of its own:
 * queries and cancelling go straight to the controller. Registration lasts as long as the bridge
 * does, so the controller has to outlive it.
 */
#include "app/WaveformExportBridge.h"

#include "scan/FolderWatcher.h"

WaveformExportBridge::WaveformExportBridge (ExportController& controllerToUse)
    : controller (controllerToUse)
{
    controller.addListener (this);
    controller.addChangeListener (this);
}

WaveformExportBridge::~WaveformExportBridge()
{
    controller.removeChangeListener (this);
    controller.removeListener (this);
}

void WaveformExportBridge::exportTo (const juce::String& sourceName, bool highQuality, int)
{
    // The destination is looked up at the moment of the drag. Quality is passed on as 1 or 0, and
    // the caller's last argument is not used.
    controller.exportTo (controller.getExportTarget (sourceName), highQuality ? 1 : 0, true);
}

void WaveformExportBridge::exportStarted (bool downloading)
{
    callListeners ([=] (DragExportController::Listener& l) { l.exportStarted (downloading); });
}

void WaveformExportBridge::exportProgressUpdated (float total, float download)
{
    callListeners ([=] (DragExportController::Listener& l) { l.exportProgressUpdated (total, download); });
}

void WaveformExportBridge::exportFailedWithError (int error, int code)
{
    callListeners ([=] (DragExportController::Listener& l) { l.exportFailedWithError (error, code); });
}

void WaveformExportBridge::exportCompleted (juce::Array<juce::File> files)
{
    // The two listener interfaces differ here: the controller reports files, the waveform's
    // listeners take full path names, in the same order.
    juce::StringArray paths;
    for (const auto& f : files)
        paths.add (f.getFullPathName());
    callListeners ([&] (DragExportController::Listener& l) { l.exportCompleted (paths); });
}

void WaveformExportBridge::soundWillBeExported (bool fromDownload)
{
    callListeners ([=] (DragExportController::Listener& l) { l.soundWillBeExported (fromDownload); });
}

void WaveformExportBridge::exportCanceled()
{
    callListeners ([] (DragExportController::Listener& l) { l.exportCanceled(); });
}

void FolderWatcherPauser::pauseScanning() { folderWatcher.pauseScanning(); }

void FolderWatcherPauser::resumeScanning() { folderWatcher.resumeScanning(); }
