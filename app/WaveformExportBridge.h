#pragma once

#include "export/ExportController.h"
#include "export/ScanPauser.h"
#include "ui/waveform/DragExportController.h"

class FolderWatcher;

// The exporter as the waveform view's drag-out sees it: its drags export
// the current clip to the waveform's destination through the application's
// export controller, whose notices it passes on.
class WaveformExportBridge : public DragExportController, private ExportController::Listener, private juce::ChangeListener
{
public:
    explicit WaveformExportBridge (ExportController& controller);
    ~WaveformExportBridge() override;

    juce::String getExportTarget (const juce::String& sourceName) override { return controller.getExportTarget (sourceName); }
    bool isHighQualityDownload (const juce::String& destination) override { return controller.isHighQualityDownload (destination); }
    void exportTo (const juce::String& sourceName, bool highQuality, int flag) override;
    bool isExporting() const override { return controller.isExporting(); }
    void cancelExport() override { controller.cancelExport(); }
    juce::String getExportFilePath() const override { return controller.getExportFilePath(); }

private:
    void exportStarted (bool downloading) override;
    void exportProgressUpdated (float total, float download) override;
    void exportFailedWithError (int error, int code) override;
    void exportCompleted (juce::Array<juce::File> files) override;
    void soundWillBeExported (bool fromDownload) override;
    void exportCanceled() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { sendChangeMessage(); }

    ExportController& controller;
};

// The folder watcher as the export controller pauses it during a send:
// only once its scans have begun.
class FolderWatcherPauser : public ScanPauser
{
public:
    explicit FolderWatcherPauser (FolderWatcher& watcher)
        : folderWatcher (watcher)
    {
    }
    bool isScanning() const override { return scanning; }
    void pauseScanning() override;
    void resumeScanning() override;
    void setScanning (bool isScanning) noexcept { scanning = isScanning; }

private:
    FolderWatcher& folderWatcher;
    bool scanning = false;
};
