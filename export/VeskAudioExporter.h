#pragma once

#include "core/VeskBroadcaster.h"
#include "core/VeskSound.h"
#include "export/ExportSettings.h"
#include "export/VeskAudioExportListener.h"
#include "playback/ClipModel.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class VeskDatabase;

// Renders one sound, or its selected region with handles around it, into a
// new audio file on "Export Thread": a fresh playback chain of its own with
// the clip's pitch, direction, fades, channel choice and mono summing,
// converted to the settings' rate, bit depth and format (WAV, AIFF or
// FLAC), with the sound's metadata written into WAV and AIFF results.
//
// The audio is rendered into a hidden file beside the output
// (PartialExportFile) and moved into place only when it is complete, so a
// failed or stopped run leaves nothing behind and an existing file is
// replaced only by a finished one.
// A run never writes over or deletes the file it reads: when the output
// would be the source itself it gets a free name "name(2).ext".
//
// startExport and the listener registration are for the message thread;
// listeners are called there (see VeskAudioExportListener).
class VeskAudioExporter : public juce::Thread, public VeskBroadcaster
{
public:
    // The database writes the metadata into the result; without one no
    // metadata is written.
    explicit VeskAudioExporter (VeskDatabase* database = nullptr);
    ~VeskAudioExporter() override;

    void addListener (VeskAudioExportListener* listener);
    void removeListener (VeskAudioExportListener* listener);

    // Checks the output location, takes copies of everything and starts
    // the thread. Returns an error text, empty when the run started. Only
    // while the thread is not running.
    juce::String startExport (const VeskSound& sound, const juce::File& outputFile, const ExportSettings& settings, const ClipModel& clip,
                              bool deleteSourceAfterExport);

    // The handles of the last run, in samples of the output file.
    int getPreHandleOutputSamples() const;
    int getPostHandleOutputSamples() const;

    // The file of the current or last run (with its extension, and its
    // free name when it had to be renamed, once the run has begun).
    juce::File getOutputFile() const;
    const VeskSound& getSound() const { return sound; }
    bool isClipReversed() const { return reversed; }
    const ExportSettings& getSettings() const { return settings; }

    // The path with the extension appended unless it already ends with
    // exactly that extension (case-sensitive).
    static juce::File withFormatExtension (const juce::String& path, const juce::String& extension);

    // ".wav" 1, ".aiff" 2, ".flac" 3, ".unknown" for anything else.
    static juce::String getExtensionForFormat (int formatId);

    // Frames pulled through the chain per block.
    static constexpr int blockFrames = 1024;
    static constexpr int bufferFrames = 2048;
    static constexpr int streamBufferBytes = 16384;

protected:
    // The stream the rendered audio is written to (a file stream with a
    // 16384-byte buffer); null when the file cannot be opened. Tests
    // replace it to simulate a full disk or a vanishing folder.
    virtual std::unique_ptr<juce::OutputStream> createOutputStream (const juce::File& file);

private:
    void run() override;
    juce::String render(); // the run; "" on success or stop, else the failure
    void postProgress (float value);
    void postFailure (const juce::String& reason);

    template <typename Fn>
    void notify (Fn&& call);

    VeskDatabase* database;
    std::atomic<float> progress { 0.0f };
    std::atomic<float> latestPosted { 0.0f };
    std::atomic<bool> progressPending { false };
    ExportSettings settings;
    VeskSound sound;
    juce::File outputFile;
    ClipModel clip;
    bool reversed = false;
    double pitchRatio = 1.0;
    bool deleteSourceAfterExport = false;
    double sourceSampleRate = 0.0;
    mutable juce::CriticalSection outputLock;

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (VeskAudioExporter)
};
