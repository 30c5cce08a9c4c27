#pragma once

#include "core/VeskSound.h"
#include "export/ExportSettings.h"
#include "export/ScanPauser.h"
#include "export/VeskAudioExportListener.h"
#include "export/VeskAudioExporter.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

class URLSoundLoader;
class VeskDatabase;
class VeskSoundLoader;
class VeskSpotting;

// Carries out a send: settles the destination, builds the export settings
// and the output path from the destination's options, takes the loaded file
// (or, for a cloud sound in high quality, downloads it first), runs the
// exporter, and when the file is done spots it into the workstation or
// reveals it. Tells its listeners about every stage and offers the
// per-destination option accessors the destination popup edits.
//
// Every send ends in exactly one of exportCompleted, exportFailedWithError
// (with the "Error" dialog) or exportCanceled, and every end resumes the
// folder watcher. The user's files are never written over or deleted: the
// exporter renders beside its output and never replaces its own source, and
// only a file this controller downloaded for the send is deleted after it.
//
// Message thread only. The dialogs and revealing a file are the user
// interface's: the owner installs the functions that show them.
class ExportController : public juce::ChangeBroadcaster, public VeskAudioExportListener, public juce::URL::DownloadTaskListener, private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void exportRequested (const juce::String& /*destination*/) {}
        virtual void exportStarted (bool /*downloading*/) {}
        virtual void exportProgressUpdated (float /*totalProgress*/, float /*downloadProgress*/) {}
        virtual void exportFailedWithError (int /*error*/, int /*code*/) {}
        virtual void exportCompleted (juce::Array<juce::File> /*exportedFiles*/) {}
        virtual void soundWillBeExported (bool /*fromDownload*/) {}
        virtual void exportCanceled() {}
        virtual void sendAvailabilityChanged (bool /*enabled*/) {}
    };

    // A message for the user, shown with one "Got it" button.
    struct Dialog
    {
        juce::String title, message;
        juce::String secondaryButton { "Got it" };
        int width = 400, height = 183;
    };

    // The failure codes given to exportFailedWithError (the error is always 4).
    static constexpr int errorCode = 4;
    static constexpr int downloadRoadCode = 0;
    static constexpr int loadedFileRoadCode = 12;

    // None of the pointers is owned; the folder watcher and the database
    // may be null (no pausing; no metadata in the exported files).
    ExportController (VeskSoundLoader* soundLoader, VeskSpotting* spotting, ScanPauser* folderWatcher, VeskDatabase* database = nullptr);
    ~ExportController() override;

    void setTargetSampleRateFunction (std::function<int()> function);
    void setAutoSessionPathFunction (std::function<juce::String()> function);
    void setSourceSampleRateFunction (std::function<int()> function);
    void setSourceBitDepthFunction (std::function<int()> function);
    // Shows a dialog (default: only logged).
    void setDialogFunction (std::function<void (const Dialog&)> function) { showDialog = std::move (function); }
    // Shows a file in the file manager (default: nothing).
    void setRevealFunction (std::function<void (const juce::File&)> function) { reveal = std::move (function); }
    // The extra request headers of a sound's high-quality download.
    void setDownloadHeadersFunction (std::function<juce::String (const VeskSound&)> function) { downloadHeaders = std::move (function); }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    void send();
    void exportTo (const juce::String& destinationName, int highQualityFlag, bool fromWaveformDrag);
    void cancelExport();
    bool isExporting() const;

    juce::String getExportTarget (const juce::String& source) const;
    void setExportTarget (const juce::String& destinationName);
    juce::String getExportFilePath() const;
    juce::File getDestinationFolder (const juce::String& destinationName) const;
    ExportSettings getExportSettings (const juce::String& destinationName) const;
    int getBitDepth (const juce::String& destinationName) const;
    int getSampleRate (const juce::String& destinationName) const;
    int getTargetSampleRate() const;

    // Per-destination options; getters take a name ("" and "Waveform" mean
    // the current target), setters act on the current target.
    bool isHighQualityDownload (const juce::String& destinationName) const;
    void setExportHighQuality (bool value);
    bool getSendToBinOnly (const juce::String& destinationName) const;
    void setSendToBinOnly (bool value);
    double getHandleSize (const juce::String& destinationName) const;
    void setHandleSize (double seconds);
    bool isWholeFileEnabled (const juce::String& destinationName) const;
    void setWholeFileEnabled (bool value);
    juce::String getTransferBitDepth (const juce::String& destinationName) const;
    void setTransferBitDepth (const juce::String& value);
    juce::String getTransferSampleRate (const juce::String& destinationName) const;
    void setTransferSampleRate (const juce::String& value);
    bool isAutoFindPath (const juce::String& destinationName) const;
    void setAutoFindPath (bool value);
    void setExportPath (const juce::String& path);
    int getDragActivationSize() const;
    void setDragActivationSize (int size);

    // The folder a cloud sound's high-quality download is written to
    // (".DownloadsCache" in the application-data folder).
    static juce::File getDownloadsFolder();

    // How long the loaded-file road waits for a preview download to end.
    static constexpr int lockFileWaitMs = 30000;
    static constexpr int lockFilePollMs = 100;

    VeskAudioExporter& getExporter() { return *exporter; }
    const juce::String& getCurrentDestination() const { return destination; }

    // VeskAudioExportListener
    void exportProgress (VeskAudioExporter* exporter, float progress) override;
    void exportFailed (VeskAudioExporter* exporter, const juce::String& reason) override;

    // juce::URL::DownloadTaskListener, called on the download thread.
    void finished (juce::URL::DownloadTask* task, bool success) override;
    void progress (juce::URL::DownloadTask* task, juce::int64 bytesDownloaded, juce::int64 totalLength) override;

private:
    template <typename Fn>
    void callListeners (Fn&& call);

    juce::String resolve (const juce::String& destinationName) const;
    bool isDaw (const juce::String& destinationName) const;
    void startLoadedFileRoad();
    void startDownloadRoad();
    void downloadFinished (VeskSound sound, const juce::File& target, bool success);
    bool exportToFile (const VeskSound& sound, bool deleteAfterExport);
    bool exportToDaw (const VeskSound& sound, bool deleteAfterExport);
    bool startExporter (const VeskSound& sound, const juce::File& output, bool deleteAfterExport);
    void fail (int code);
    void resumeWatcher();
    void timerCallback() override;
    void postProgress (float total, float download);
    void setOption (int table, const juce::String& value);

    std::function<int()> targetSampleRate, sourceSampleRate, sourceBitDepth;
    std::function<juce::String()> autoSessionPath;
    std::function<void (const Dialog&)> showDialog;
    std::function<void (const juce::File&)> reveal;
    std::function<juce::String (const VeskSound&)> downloadHeaders;

    std::unique_ptr<VeskAudioExporter> exporter;
    VeskSoundLoader* soundLoader;
    VeskSpotting* spotting;
    ScanPauser* watcher;
    std::shared_ptr<URLSoundLoader> download;
    juce::Array<juce::File> exportedFiles;
    juce::String destination;
    juce::String exportFilePath;
    int highQuality = 0;
    bool cancelled = false;
    int roadCode = loadedFileRoadCode;
    int lockFileWaitedMs = 0;
    juce::Array<Listener*> listeners;

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ExportController)
};
