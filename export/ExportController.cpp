/*
 * Exports the loaded sound as an audio file for a DAW, a folder or drag and drop. exportTo settles
 * the destination and picks one of two roads: the loaded file is exported directly, while a cloud
 * sound wanted in high quality is first downloaded into a cache folder. Both roads meet in
 * startExporter, and the exporter reports back through exportProgress or exportFailed, which
 * finish the send. The state of the current send is kept in members such as destination,
 * exportFilePath and roadCode. The lower part reads and writes the options stored for each
 * destination.
 */
#include "export/ExportController.h"

#include "core/Options.h"
#include "core/ResourceUtilities.h"
#include "core/SoundFields.h"
#include "core/VeskConstants.h"
#include "core/VeskLogger.h"
#include "export/ExportFileNames.h"
#include "export/VeskSpotting.h"
#include "playback/AudioResources.h"
#include "playback/URLSoundLoader.h"
#include "playback/VeskSoundLoader.h"

namespace
{
using Table = Options::ExportTable;

const juce::Identifier previewUrlField ("previewUrl");
const juce::Identifier downloadUrlField ("downloadUrl");
const juce::Identifier filenameField ("filename");
const juce::Identifier sampleRateField ("sampleRate");
const juce::Identifier durationField ("durationSeconds");

// Maps a destination name to a VeskSpotting target. isDaw uses the result none as its test, so a
// new DAW destination needs an entry here before it can take the DAW road.
int spotTargetFor (const juce::String& destination)
{
    if (destination == Destinations::proTools)
        return VeskSpotting::proTools;
    if (destination == Destinations::reaper)
        return VeskSpotting::reaper;
    if (destination == Destinations::adobePremiere)
        return VeskSpotting::adobePremiere;
    return VeskSpotting::none;
}

// Gives null for a missing file and for one that no registered format can read. createReaderFor
// hands over ownership, which the unique_ptr takes, and the reader doesn't need the local manager
// afterwards.
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager manager;
    AudioResources::registerFormats (manager);
    return std::unique_ptr<juce::AudioFormatReader> (file.existsAsFile() ? manager.createReaderFor (file) : nullptr);
}
} // namespace

// The function members get defaults, so they can be called before the owner sets them. The empty
// default session path is not absolute, which makes getDestinationFolder fall back to the stored
// export path for a DAW.
ExportController::ExportController (VeskSoundLoader* loader, VeskSpotting* spottingToUse, ScanPauser* folderWatcher, VeskDatabase* database)
    : targetSampleRate ([] { return -1; })
    , sourceSampleRate ([] { return 48000; })
    , sourceBitDepth ([] { return 24; })
    , autoSessionPath ([] { return juce::String(); })
    , showDialog ([] (const Dialog& d) { VeskLogger::getInstance().logInfo ("ExportController::showDialog:", d.title + ": " + d.message); })
    , reveal ([] (const juce::File&) {})
    , downloadHeaders ([] (const VeskSound&) { return juce::String(); })
    , exporter (std::make_unique<VeskAudioExporter> (database))
    , soundLoader (loader)
    , spotting (spottingToUse)
    , watcher (folderWatcher)
{
    exporter->addListener (this);
}

ExportController::~ExportController()
{
    // Sources of callbacks are silenced before the objects behind them go: the timer stops, the
    // download loses its listener before it is released, and the exporter forgets this listener
    // before it is destroyed.
    stopTimer();
    if (download != nullptr)
        download->detachListener();
    download.reset();
    exporter->removeListener (this);
    exporter.reset();
}

// The function must not be empty, since getTargetSampleRate calls it without a check. The same
// holds for the three setters below and the functions they store.
void ExportController::setTargetSampleRateFunction (std::function<int()> function)
{
    targetSampleRate = std::move (function);
    sendChangeMessage();
}

void ExportController::setAutoSessionPathFunction (std::function<juce::String()> function)
{
    autoSessionPath = std::move (function);
    sendChangeMessage();
}

void ExportController::setSourceSampleRateFunction (std::function<int()> function)
{
    sourceSampleRate = std::move (function);
    sendChangeMessage();
}

void ExportController::setSourceBitDepthFunction (std::function<int()> function)
{
    sourceBitDepth = std::move (function);
    sendChangeMessage();
}

void ExportController::addListener (Listener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void ExportController::removeListener (Listener* listener) { listeners.removeAllInstancesOf (listener); }

template <typename Fn>
void ExportController::callListeners (Fn&& call)
{
    // Last added first; a listener may remove itself (or another) meanwhile.
    for (int i = listeners.size(); --i >= 0;)
    {
        // Removals can leave the index past the end. With three listeners, if the first one called
        // (index 2) removes two of them, index 1 is skipped and index 0 is still called.
        if (i >= listeners.size())
            continue;
        call (*listeners.getUnchecked (i));
    }
}

// An empty name stands for the current target, and the getters for each destination accept it by
// passing their name through here. Names other than the waveform come back unchanged.
juce::String ExportController::resolve (const juce::String& name) const
{
    return (name.isEmpty() || name == Destinations::waveform) ? getExportTarget ({}) : name;
}

bool ExportController::isDaw (const juce::String& name) const { return spotTargetFor (name) != VeskSpotting::none; }

// ---------------------------------------------------------------------------
// Sending

void ExportController::send() { exportTo (getExportTarget ({}), isHighQualityDownload ({}) ? 1 : 0, false); }

// Only starts the send: the outcome arrives later through the listeners, from the exporter, the
// download or the timer.
void ExportController::exportTo (const juce::String& destinationName, int highQualityFlag, bool)
{
    // Scanning rests while the send runs. Completion, failure and cancelling each resume it
    // through resumeWatcher.
    if (watcher != nullptr && watcher->isScanning())
        watcher->pauseScanning();

    // The destination must be settled before getExportFilePath is called, because that method
    // picks the folder from this member.
    destination = destinationName.isEmpty() ? getExportTarget ({}) : destinationName;
    highQuality = highQualityFlag != 0 ? 1 : 0;
    exportFilePath = getExportFilePath();
    cancelled = false;

    // Without a loaded sound the send ends quietly: no listener is called, and the file list of
    // the previous send stays as it was.
    if (soundLoader == nullptr || ! soundLoader->isSoundLoaded())
    {
        resumeWatcher();
        return;
    }

    exportedFiles.clear();
    // Listeners get a reference to this local copy, because one of them may call setExportTarget
    // or cancelExport, both of which clear the member.
    const auto settled = destination;
    callListeners ([&settled] (Listener& l) { l.exportRequested (settled); });

    if (isDaw (destination) && spotting != nullptr)
    {
        // The target has to be set first, as the availability check and the label below both refer
        // to it. A DAW that isn't available ends the send before any file is written.
        spotting->setTarget (spotTargetFor (destination));
        if (! spotting->isTargetAvailable (nullptr))
        {
            const auto name = spotting->getTargetLabel();
            Dialog dialog;
            dialog.title = "Can't find " + name;
            dialog.message = "Make sure " + name + " is running with a project/session open which has been saved locally.";
            showDialog (dialog);
            resumeWatcher();
            callListeners ([] (Listener& l) { l.exportCanceled(); });
            return;
        }
    }

    auto sound = soundLoader->getCurrentSound();
    // A sound with a preview address counts as a cloud sound. Without high quality it takes the
    // loaded file road, so what has been loaded is exported and nothing more is downloaded.
    const bool cloud = sound.getPropertyAsString (previewUrlField).isNotEmpty();
    if (cloud && highQuality != 0)
        startDownloadRoad();
    else
        startLoadedFileRoad();
}

void ExportController::startLoadedFileRoad()
{
    // Remembered because the exporter can fail long after this method returns. exportFailed then
    // uses the code for the error message and to decide whether a downloaded file may need
    // deleting.
    roadCode = loadedFileRoadCode;
    callListeners ([] (Listener& l) { l.exportStarted (false); });

    if (isDaw (destination))
    {
        if (! exportToDaw (soundLoader->getCurrentSound(), false))
            fail (loadedFileRoadCode);
        return;
    }

    if (destination == Destinations::folderOnDisk || destination == Destinations::dragAndDrop || destination == Destinations::waveform)
    {
        // A preview download that still writes is waited for without
        // blocking the message thread.
        lockFileWaitedMs = 0;
        if (URLSoundLoader::getLockFile().existsAsFile())
        {
            startTimer (lockFilePollMs);
            return;
        }
        if (! exportToFile (soundLoader->getCurrentSound(), false))
            fail (loadedFileRoadCode);
        return;
    }

    // Another destination name has no road: the send ends here.
    resumeWatcher();
}

// Polls until the lock file disappears, then starts the export that startLoadedFileRoad put off.
// The waiting time is the sum of the poll intervals, not clock time, and the send fails once that
// sum exceeds the limit.
void ExportController::timerCallback()
{
    if (URLSoundLoader::getLockFile().existsAsFile())
    {
        lockFileWaitedMs += lockFilePollMs;
        if (lockFileWaitedMs > lockFileWaitMs)
        {
            stopTimer();
            fail (loadedFileRoadCode);
        }
        return;
    }
    stopTimer();
    if (cancelled || soundLoader == nullptr || ! soundLoader->isSoundLoaded())
        return;
    if (! exportToFile (soundLoader->getCurrentSound(), false))
        fail (loadedFileRoadCode);
}

juce::File ExportController::getDownloadsFolder() { return ResourceUtilities::getAppDataFolder().getChildFile (".DownloadsCache"); }

void ExportController::startDownloadRoad()
{
    roadCode = downloadRoadCode;
    callListeners ([] (Listener& l) { l.exportStarted (true); });

    const auto sound = soundLoader->getCurrentSound();
    const auto folder = getDownloadsFolder();
    folder.createDirectory();

    // The name comes from the service: only a plain name inside the folder.
    const auto name = juce::URL::removeEscapeChars (sound.getPropertyAsString (filenameField));
    // The name is unescaped before this check, because an escaped separator such as %2F turns into
    // a slash only then. An empty File means the name was refused.
    const auto target = ExportFileNames::childInside (folder, name);
    const juce::URL url (sound.getPropertyAsString (downloadUrlField));
    if (target == juce::File() || url.isEmpty())
    {
        VeskLogger::getInstance().logError ("ExportController::startDownloadRoad:", "Refusing the download name: " + name);
        fail (downloadRoadCode);
        return;
    }

    // An earlier download must not report progress into the new send, so it loses its listener
    // before it is replaced.
    if (download != nullptr)
        download->detachListener();
    download = std::make_shared<URLSoundLoader> (url, target.getFullPathName(), this, downloadHeaders (sound), (double) sound.getProperty (durationField),
                                                 (double) sound.getProperty (sampleRateField));
    // The weak pointer lets a late callback notice that the controller is gone before it touches
    // any member. The raw pointer is only compared, to ignore a replaced task. Capturing the
    // shared pointer instead would make the task keep itself alive.
    std::weak_ptr<bool> weak = alive;
    auto* started = download.get();
    download->setCompletionFunction (
        [this, weak, sound, target, started] (URLSoundLoader* task, bool success)
        {
        if (weak.expired() || task != started)
            return;
        downloadFinished (sound, target, success);
    });
}

// Moves progress to the message thread, since download callbacks can arrive on another one. The
// values are captured by copy, and the weak pointer covers a controller destroyed before the
// message is handled.
void ExportController::postProgress (float total, float downloaded)
{
    std::weak_ptr<bool> weak = alive;
    juce::MessageManager::callAsync (
        [this, weak, total, downloaded]
        {
        if (! weak.expired())
            callListeners ([=] (Listener& l) { l.exportProgressUpdated (total, downloaded); });
    });
}

void ExportController::progress (juce::URL::DownloadTask*, juce::int64 received, juce::int64 total)
{
    // The total is not positive when the server doesn't tell the length. No share can be worked
    // out then, so the listeners hear nothing until the download finishes.
    if (total <= 0)
        return;
    // The download fills the first 80 percent of the whole send. With 25 of 100 bytes received,
    // the share is 0.25 and the total 0.2. exportProgress fills the rest.
    const auto share = (float) ((double) received / (double) total);
    postProgress (0.8f * share, share);
}

// Closes the download part at 0.8 even if no progress call reached the full length. Failure is
// left to the completion function, which leads to downloadFinished.
void ExportController::finished (juce::URL::DownloadTask*, bool success)
{
    if (success)
        postProgress (0.8f, 1.0f);
}

void ExportController::downloadFinished (VeskSound sound, const juce::File& target, bool success)
{
    if (download != nullptr && success && ! cancelled && target.existsAsFile())
    {
        // The export works on a sound whose path points to the downloaded file, since exportToDaw
        // takes both its source and its output name from that path.
        VeskSound copy (sound);
        copy.setProperty (SoundFields::filePath, target.getFullPathName());
        copy.changed = true;
        if (isDaw (destination))
        {
            // If the export doesn't start, the download is deleted here. When it fails after
            // starting, exportFailed does the deleting.
            if (! exportToDaw (copy, true))
            {
                target.deleteFile();
                fail (downloadRoadCode);
            }
        }
        else if (destination == Destinations::folderOnDisk || destination == Destinations::dragAndDrop || destination == Destinations::waveform)
        {
            if (! exportToFile (copy, true))
            {
                target.deleteFile();
                fail (downloadRoadCode);
            }
        }
        else
        {
            target.deleteFile();
            resumeWatcher();
        }
        return;
    }

    // Whatever was written is removed after a failed or cancelled download. A cancelled one shows
    // no error, because cancelExport has already told the listeners.
    target.deleteFile();
    if (! cancelled)
        fail (downloadRoadCode);
}

// The common end of both roads. A false result means nothing was started, and the caller must then
// report the failure. Listeners hear soundWillBeExported only after the exporter has accepted the
// job.
bool ExportController::startExporter (const VeskSound& sound, const juce::File& output, bool deleteAfterExport)
{
    auto* clip = soundLoader != nullptr ? soundLoader->getCurrentClip() : nullptr;
    if (clip == nullptr || output == juce::File())
        return false;

    // The exporter handles one job at a time, so a running one is stopped first, which can block
    // the caller for up to a second.
    if (exporter->isThreadRunning())
        exporter->stopThread (1000);

    auto settings = getExportSettings ({});
    const auto error = exporter->startExport (sound, output, settings, *clip, deleteAfterExport);
    if (error.isNotEmpty())
    {
        VeskLogger::getInstance().logError ("ExportController::startExporter:", "The export could not start: " + error);
        return false;
    }
    const bool fromDownload = deleteAfterExport && highQuality == 1;
    callListeners ([fromDownload] (Listener& l) { l.soundWillBeExported (fromDownload); });
    return true;
}

// Uses the path settled in exportTo, so a target changed during a download or a lock file wait
// doesn't move the output. An empty path becomes an empty File, which startExporter refuses.
bool ExportController::exportToFile (const VeskSound& sound, bool deleteAfterExport)
{
    return startExporter (sound, exportFilePath.isNotEmpty() ? juce::File (exportFilePath) : juce::File(), deleteAfterExport);
}

bool ExportController::exportToDaw (const VeskSound& sound, bool deleteAfterExport)
{
    if (soundLoader == nullptr || soundLoader->getCurrentClip() == nullptr || spotting == nullptr)
        return false;

    // Opening a reader is a test only: a file that is missing or can't be decoded is turned down
    // before an output name is chosen.
    const juce::File source (sound.getPropertyAsString (SoundFields::filePath));
    if (openReader (source) == nullptr)
        return false;

    const auto settings = getExportSettings ({});
    const juce::File folder (spotting->getTransferPath());
    const auto name = ExportFileNames::safeFileName (ExportFileNames::withoutExtension (ExportFileNames::safeFileName (source.getFileName())));
    if (name.isEmpty() || ! juce::File::isAbsolutePath (folder.getFullPathName()))
        return false;
    // An existing file in the transfer folder is never chosen as output: if the name is taken, a
    // number in brackets is added to it.
    const auto output = folder.getNonexistentChildFile (name, VeskAudioExporter::getExtensionForFormat (settings.formatId), true);
    return startExporter (sound, output, deleteAfterExport);
}

// Ends a send with the code of its road, given to the listeners and shown in the dialog. Scanning
// resumes first, so it doesn't depend on what the listeners or the dialog do.
void ExportController::fail (int code)
{
    resumeWatcher();
    callListeners ([code] (Listener& l) { l.exportFailedWithError (errorCode, code); });
    Dialog dialog;
    dialog.title = "Error";
    dialog.message = "Your request could not be completed.\nThe operation failed with the following Error Code: " + juce::String (code);
    showDialog (dialog);
}

// Called at the end of a send even if exportTo found no scan to pause.
void ExportController::resumeWatcher()
{
    if (watcher != nullptr)
        watcher->resumeScanning();
}

void ExportController::exportFailed (VeskAudioExporter*, const juce::String& reason)
{
    VeskLogger::getInstance().logError ("ExportController::exportFailed:", reason);
    if (exporter->getSound().getPropertyAsString (SoundFields::filePath).isNotEmpty() && roadCode == downloadRoadCode)
    {
        // The file downloaded for this send is not needed any more.
        const juce::File downloaded (exporter->getSound().getPropertyAsString (SoundFields::filePath));
        // The folder test keeps the user's own files from being deleted: only something inside the
        // downloads cache is removed.
        if (downloaded.isAChildOf (getDownloadsFolder()))
            downloaded.deleteFile();
    }
    fail (roadCode);
}

void ExportController::exportProgress (VeskAudioExporter* source, float value)
{
    VeskSound sound (source->getSound());
    // A cloud sound continues from the 80 percent given to the download, so an exporter value of
    // 0.5 is shown as 0.9. Other sounds use the value as it is.
    const float total = sound.isCloud() ? 0.8f + 0.2f * value : value;
    callListeners ([total] (Listener& l) { l.exportProgressUpdated (total, 1.0f); });

    // Exactly 1.0 marks the end. What follows runs only for that call: the listeners get the
    // finished file, and then it is placed in the DAW or its folder is shown.
    if (value != 1.0f)
        return;

    resumeWatcher();
    const auto output = source->getOutputFile();
    exportedFiles.add (output);
    const auto files = exportedFiles;
    callListeners ([&files] (Listener& l) { l.exportCompleted (files); });

    if (isDaw (destination) && spotting != nullptr)
    {
        if (auto reader = openReader (output))
        {
            const auto length = reader->lengthInSamples;
            // Only the length is needed, so the reader is released before the DAW is asked to open
            // the same file.
            reader.reset();
            const bool handles = source->getSettings().hasHandles;
            const juce::int64 pre = handles ? source->getPreHandleOutputSamples() : 0;
            const juce::int64 post = handles ? source->getPostHandleOutputSamples() : 0;
            const bool reversedClip = source->isClipReversed();
            // Start and end mark the clip between its handles. With a length of 1000, a pre handle
            // of 100 and a post handle of 200, they are 100 and 800. In a reversed clip the
            // handles swap sides, giving 200 and 900.
            const auto start = reversedClip ? post : pre;
            const auto end = length - (reversedClip ? pre : post);
            const bool spotted = spotting->spotToTarget (output.getFullPathName().toStdString(), output.getFileName().toStdString(), length, start, end);
            if (spotted && Options::getFocusDAWAfterExport())
                spotting->bringTargetToFront();
        }
    }
    else if (destination == Destinations::folderOnDisk && Options::getFocusFolderAfterExport())
    {
        reveal (output);
    }
}

void ExportController::cancelExport()
{
    // Cleared even when nothing is running. With no destination, a completion that still arrives
    // neither spots to a DAW nor shows a folder.
    destination = {};
    if (isExporting())
    {
        // Set before the threads are stopped, so that a download ending because of this call is
        // not reported as a failure by downloadFinished.
        cancelled = true;
        stopTimer();
        // Stopping waits for the threads, up to two seconds for the download and one for the
        // exporter, so the caller can be held up that long.
        if (download != nullptr && download->isThreadRunning() && ! download->threadShouldExit())
            download->stopThread (2000);
        if (exporter->isThreadRunning() && ! exporter->threadShouldExit())
            exporter->stopThread (1000);
        callListeners ([] (Listener& l) { l.exportCanceled(); });
    }
    resumeWatcher();
}

bool ExportController::isExporting() const
{
    const bool downloading = download != nullptr && (download->isThreadRunning() || download->threadShouldExit());
    // The running timer stands for the wait on the lock file, which lets cancelExport end a send
    // whose exporter hasn't started yet.
    return downloading || exporter->isThreadRunning() || isTimerRunning();
}

// ---------------------------------------------------------------------------
// Destinations, paths and settings

juce::String ExportController::getExportTarget (const juce::String& source) const
{
    // While the current destination is the waveform, drag and drop wins over the stored target,
    // whatever name is passed in. Otherwise the stored target counts, or Pro Tools if none is
    // stored.
    if (source == Destinations::waveform || destination == Destinations::waveform)
        return Destinations::dragAndDrop;
    const auto stored = Options::getValue (OptionKeys::ExportTarget);
    return stored.isEmpty() ? Destinations::proTools : stored;
}

void ExportController::setExportTarget (const juce::String& name)
{
    // A waveform destination left from an earlier send would hide the new choice in
    // getExportTarget, so it is cleared first.
    destination = {};
    Options::setValue (OptionKeys::ExportTarget, name);
    sendChangeMessage();
}

juce::String ExportController::getExportFilePath() const
{
    if (soundLoader == nullptr || ! soundLoader->isSoundLoaded())
        return {};
    const auto extension = VeskAudioExporter::getExtensionForFormat (getExportSettings ({}).formatId);
    // The sound's own extension is dropped here, and the one belonging to the transfer format is
    // added below. If no usable name remains, the path is empty and the file export is refused
    // later.
    const auto name = ExportFileNames::safeFileName (
        ExportFileNames::withoutExtension (ExportFileNames::safeFileName (soundLoader->getCurrentSound().getPropertyAsString (filenameField))));
    if (name.isEmpty())
        return {};
    const auto folder = getDestinationFolder (destination);
    const auto path = folder.getChildFile (name + extension).getFullPathName();
    if (! juce::File (path).exists())
        VeskLogger::getInstance().logWarning ("ExportController::getExportFilePath:", "Warning: Export path does not yet exist; " + path);
    return path;
}

juce::File ExportController::getDestinationFolder (const juce::String& destinationName) const
{
    const auto name = resolve (destinationName);
    if (isAutoFindPath (name))
    {
        if (isDaw (name))
        {
            // The session folder is used only if it is an absolute path. When no session path can
            // be had, the path stored for this DAW takes its place.
            const auto automatic = autoSessionPath();
            if (juce::File::isAbsolutePath (automatic))
                return juce::File (automatic);
            return Options::getExportPath (name);
        }
        return Options::getDefaultExportFolder();
    }
    return Options::getExportPath (name);
}

ExportSettings ExportController::getExportSettings (const juce::String& destinationName) const
{
    const auto name = resolve (destinationName);
    ExportSettings settings;
    settings.sampleRate = getSampleRate (name);
    settings.bitDepth = getBitDepth (name);
    settings.formatId = Options::getTransferFormat();
    settings.hasHandles = true;
    settings.preHandleSamples = 0;
    settings.postHandleSamples = 0;
    settings.destinationName = name;
    return settings;
}

int ExportController::getSampleRate (const juce::String& destinationName) const
{
    const auto text = getTransferSampleRate (destinationName);
    if (text != Options::originalFormat)
        return text.getIntValue();
    // For the original format the source rate is kept if it lies between 44100 and 192000, and
    // replaced by 48000 otherwise: 96000 stays, 22050 becomes 48000.
    const int rate = sourceSampleRate();
    return (rate >= 44100 && rate <= 192000) ? rate : 48000;
}

int ExportController::getBitDepth (const juce::String& destinationName) const
{
    const auto text = getTransferBitDepth (destinationName);
    if (text != Options::originalFormat)
        return text.getIntValue();
    return sourceBitDepth();
}

// Only Pro Tools is asked for its session rate. For other targets -1 means that no rate is known.
int ExportController::getTargetSampleRate() const { return getExportTarget ({}) == Destinations::proTools ? targetSampleRate() : -1; }

// ---------------------------------------------------------------------------
// Per-destination options

void ExportController::setOption (int table, const juce::String& value)
{
    // Writes go to the current target, whereas the getters can be asked about another by name.
    // Where a target has no key for this option the value is dropped, but the change message is
    // still sent.
    if (const auto key = Options::getExportOptionKey ((Table) table, getExportTarget ({})))
        Options::setValue (*key, value);
    sendChangeMessage();
}

bool ExportController::isHighQualityDownload (const juce::String& name) const { return Options::getExportHighQuality (resolve (name)); }

void ExportController::setExportHighQuality (bool value) { setOption ((int) Table::exportHighQuality, value ? "1" : "0"); }

bool ExportController::getSendToBinOnly (const juce::String& name) const { return Options::getSendToBinOnly (resolve (name)); }

void ExportController::setSendToBinOnly (bool value) { setOption ((int) Table::sendToBinOnly, value ? "1" : "0"); }

double ExportController::getHandleSize (const juce::String& name) const { return Options::getHandleSize (resolve (name)); }

void ExportController::setHandleSize (double seconds)
{
    if (const auto key = Options::getExportOptionKey (Table::handleSize, getExportTarget ({})))
        Options::setDouble (*key, seconds);
    sendChangeMessage();
}

bool ExportController::isWholeFileEnabled (const juce::String& name) const { return Options::isWholeFileEnabled (resolve (name)); }

void ExportController::setWholeFileEnabled (bool value) { setOption ((int) Table::wholeFile, value ? "1" : "0"); }

juce::String ExportController::getTransferBitDepth (const juce::String& name) const { return Options::getTransferBitDepth (resolve (name)); }

void ExportController::setTransferBitDepth (const juce::String& value) { setOption ((int) Table::transferBitDepth, value); }

juce::String ExportController::getTransferSampleRate (const juce::String& name) const { return Options::getTransferSampleRate (resolve (name)); }

void ExportController::setTransferSampleRate (const juce::String& value) { setOption ((int) Table::transferSampleRate, value); }

bool ExportController::isAutoFindPath (const juce::String& name) const { return Options::getAutoFindPath (resolve (name)); }

void ExportController::setAutoFindPath (bool value) { setOption ((int) Table::autoFindPath, value ? "1" : "0"); }

void ExportController::setExportPath (const juce::String& path)
{
    // Automatic search must be off, or getDestinationFolder could pass over the path stored on the
    // next line.
    setAutoFindPath (false);
    setOption ((int) Table::exportPath, path);
}

int ExportController::getDragActivationSize() const
{ // Stored values are matched in any letter case.
    return Destinations::dragActivationSizeFor (Options::getValue (OptionKeys::DragActivationSize).toLowerCase());
}

void ExportController::setDragActivationSize (int size)
{
    static const char* const names[] = { "small", "normal", "large" };
    // Sizes count from 1, so 1 is stored as small and 3 as large. Other sizes leave the stored
    // value alone.
    if (size >= 1 && size <= 3)
        Options::setValue (OptionKeys::DragActivationSize, names[size - 1]);
    sendChangeMessage();
}
