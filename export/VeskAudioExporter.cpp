/*
 * Renders one sound to a finished audio file on a worker thread and reports the outcome on the
 * message thread. startExport copies its inputs into members and starts the thread; run calls
 * render, which builds a playback chain, pulls blocks through it into a format writer, adds
 * metadata and moves the partial file into place. Write errors travel through a flag shared
 * between the output stream and render, because the writer owns and deletes that stream. Progress
 * and failures reach the listeners through queued messages that hold a weak pointer to the
 * exporter's alive member. The worker reads settings, clip and sound without a lock, so they must
 * not change while it runs.
 */
#include "export/VeskAudioExporter.h"

#include "core/Options.h"
#include "core/SoundFields.h"
#include "core/VeskConstants.h"
#include "core/VeskLogger.h"
#include "database/store/VeskDatabase.h"
#include "export/PartialExportFile.h"
#include "library/formats/AiffAudioFormat.h"
#include "library/formats/WavAudioFormat.h"
#include "library/iXMLCreator.h"
#include "playback/FadeSettings.h"
#include "playback/VeskAudio.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <filesystem>

namespace
{
const juce::String runPrefix ("VeskAudioExporter::run:");

void logDebug (const juce::String& text) { VeskLogger::getInstance().logDebug (runPrefix, text); }

// A file stream that remembers a failed write after the writer that owns
// it has deleted it: the flag is shared with the exporter.
class TrackedFileStream : public juce::OutputStream
{
public:
    TrackedFileStream (std::unique_ptr<juce::OutputStream> inner, std::shared_ptr<std::atomic<bool>> failedFlag)
        : stream (std::move (inner))
        , failed (std::move (failedFlag))
    {
    }

    // The flush here is the last moment at which a failure can still reach the shared flag. The
    // inner stream would write its buffer on destruction too, but its status could no longer be
    // read.
    ~TrackedFileStream() override { flush(); }

    void flush() override
    {
        stream->flush();
        check();
    }

    bool setPosition (juce::int64 position) override { return note (stream->setPosition (position)); }
    juce::int64 getPosition() override { return stream->getPosition(); }
    bool write (const void* data, size_t size) override { return note (stream->write (data, size)); }

private:
    // The flag is only ever set, not cleared, so one failed write marks the whole run even when
    // later writes succeed.
    bool note (bool ok)
    {
        if (! ok)
            *failed = true;
        check();
        return ok;
    }

    // A buffered file stream can accept a write and fail only when the buffer goes to disk, so its
    // status is read as well as the return value. Other stream types report through their return
    // values alone.
    void check()
    {
        if (auto* file = dynamic_cast<juce::FileOutputStream*> (stream.get()))
            if (file->getStatus().failed())
                *failed = true;
    }

    std::unique_ptr<juce::OutputStream> stream;
    std::shared_ptr<std::atomic<bool>> failed;
};

// Whether the file carries no write permission for anyone (the bits, not
// the access check, which a privileged user always passes).
bool isReadOnlyFile (const juce::File& file)
{
    // With the error code overload a failed lookup does not throw; it counts as not read-only.
    // Mode 0444 gives true, while 0644 gives false because the owner may write.
    std::error_code error;
    const auto permissions = std::filesystem::status (file.getFullPathName().toStdString(), error).permissions();
    using P = std::filesystem::perms;
    return ! error && (permissions & (P::owner_write | P::group_write | P::others_write)) == P::none;
}

// Equal paths match even when no file exists yet. Otherwise both files must exist, and equivalent
// then also recognises one file reached through a link or a second name. An error in that lookup
// counts as different files.
bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    std::error_code error;
    return a.exists() && b.exists() && std::filesystem::equivalent (a.getFullPathName().toStdString(), b.getFullPathName().toStdString(), error);
}

// Every file the run reads: the sound's file and the files of its group.
juce::Array<juce::File> sourceFilesOf (const VeskSound& sound)
{
    juce::Array<juce::File> files;
    const auto add = [&files] (const juce::String& path)
    {
        // Empty and relative paths are skipped, since juce::File expects an absolute one. A group
        // that lists the sound's own file again adds nothing.
        if (juce::File::isAbsolutePath (path))
            files.addIfNotAlreadyThere (juce::File (path));
    };
    add (sound.getPropertyAsString (SoundFields::filePath));
    for (const auto& path : sound.getMultimonoFiles())
        add (path);
    return files;
}

// Returns null when the format or bit depth is not supported, for example FLAC at 32 bits. The
// caller keeps ownership of the stream in that case; a writer that was created deletes the stream
// itself.
std::unique_ptr<juce::AudioFormatWriter> createWriterFor (int formatId, juce::OutputStream* stream, int sampleRate, int channels, int bitDepth)
{
    juce::AudioFormatWriter* writer = nullptr;
    // The writers get no metadata because render adds it to the finished file through the
    // database.
    const juce::StringPairArray noMetadata;
    switch (formatId)
    {
        case 1:
            writer = formats::WavAudioFormat().createWriterFor (stream, sampleRate, (unsigned int) channels, bitDepth, noMetadata, 0);
            break;
        case 2:
            if (bitDepth == 8 || bitDepth == 16 || bitDepth == 24)
                writer = formats::AiffAudioFormat().createWriterFor (stream, sampleRate, (unsigned int) channels, bitDepth, noMetadata, 0);
            break;
        case 3:
            if (bitDepth == 16 || bitDepth == 24)
                writer = juce::FlacAudioFormat().createWriterFor (stream, sampleRate, (unsigned int) channels, bitDepth, noMetadata, 0);
            break;
        default:
            break;
    }
    return std::unique_ptr<juce::AudioFormatWriter> (writer);
}

// An absent fade counts as 0 seconds, which lets render leave fades switched off when neither end
// has one.
double fadeDurationOf (juce::ValueTree fade) { return fade.isValid() ? (double) fade.getProperty (FadeSettings::fadeDurationId, 0.0) : 0.0; }
} // namespace

VeskAudioExporter::VeskAudioExporter (VeskDatabase* databaseToUse)
    : juce::Thread ("Export Thread")
    , database (databaseToUse)
{
}

// The thread is stopped before the members it uses are destroyed. The alive member goes after this
// body, so messages still in the queue find their weak pointer expired and do nothing.
VeskAudioExporter::~VeskAudioExporter() { stopThread (2000); }

void VeskAudioExporter::addListener (VeskAudioExportListener* listener)
{
    // Null and repeated registrations are ignored, so a listener gets each event once and one
    // removal is enough.
    if (listener != nullptr && std::find (VeskBroadcaster::listeners.begin(), VeskBroadcaster::listeners.end(), listener) == VeskBroadcaster::listeners.end())
        VeskBroadcaster::listeners.push_back (listener);
}

void VeskAudioExporter::removeListener (VeskAudioExportListener* listener)
{
    VeskBroadcaster::listeners.erase (std::remove (VeskBroadcaster::listeners.begin(), VeskBroadcaster::listeners.end(), listener),
                                      VeskBroadcaster::listeners.end());
}

template <typename Fn>
void VeskAudioExporter::notify (Fn&& call)
{
    // A callback may add or remove listeners, so the loop walks a copy and looks each pointer up
    // in the live list before using it. A listener removed by an earlier callback is then not
    // touched, and one added during the round waits for the next event.
    const auto copy = VeskBroadcaster::listeners;
    for (auto* base : copy)
        if (std::find (VeskBroadcaster::listeners.begin(), VeskBroadcaster::listeners.end(), base) != VeskBroadcaster::listeners.end())
            if (auto* listener = dynamic_cast<VeskAudioExportListener*> (base))
                call (*listener);
}

juce::File VeskAudioExporter::withFormatExtension (const juce::String& path, const juce::String& extension)
{
    // With ".wav", "take.wav" stays as it is, "take.WAV" becomes "take.WAV.wav" and "take.mp3"
    // becomes "take.mp3.wav"; an existing extension is not replaced.
    return juce::File (path.endsWith (extension) ? path : path + extension);
}

juce::String VeskAudioExporter::getExtensionForFormat (int formatId)
{
    switch (formatId)
    {
        case 1:
            return ".wav";
        case 2:
            return ".aiff";
        case 3:
            return ".flac";
        default:
            return ".unknown";
    }
}

juce::String VeskAudioExporter::startExport (const VeskSound& soundToExport, const juce::File& output, const ExportSettings& settingsToUse,
                                             const ClipModel& clipToUse, bool deleteSource)
{
    jassert (! isThreadRunning());
    if (isThreadRunning())
        return "an export is already running.";

    const auto parent = output.getParentDirectory();
    if (! parent.isDirectory())
    {
        const auto created = parent.createDirectory();
        if (created.failed())
            return created.getErrorMessage();
    }

    // An existing target is tested for write permission bits as well as access, because a
    // privileged user passes the access check even on a file marked read-only.
    if (output.existsAsFile() && (isReadOnlyFile (output) || ! output.hasWriteAccess()))
        return "parent directory is read-only.";

    sound = soundToExport;
    sound.changed = soundToExport.changed;
    {
        // getOutputFile may be called while render replaces this path, so every access to
        // outputFile goes through the lock.
        const juce::ScopedLock sl (outputLock);
        outputFile = output;
    }
    settings = settingsToUse;
    clip = clipToUse;
    reversed = (bool) clip.state.getProperty (ClipModel::reverseId, false);
    deleteSourceAfterExport = deleteSource;
    progress = 0.0f;
    // Starting the thread comes last: render reads the members above without locking, so they must
    // be complete by now.
    startThread();
    return {};
}

juce::File VeskAudioExporter::getOutputFile() const
{
    const juce::ScopedLock sl (outputLock);
    return outputFile;
}

int VeskAudioExporter::getPreHandleOutputSamples() const
{
    // The source rate stays 0 until render has loaded the audio, so before that, or after a run
    // that failed early, the handle is reported as 0 instead of dividing by zero. Example: 48000
    // handle samples of a 48000 Hz source at pitch ratio 2, written at 44100 Hz, give 44100 *
    // 24000 / 48000 = 22050.
    if (sourceSampleRate <= 0.0)
        return 0;
    return (int) std::floor ((double) settings.sampleRate * ((double) settings.preHandleSamples / pitchRatio) / sourceSampleRate);
}

int VeskAudioExporter::getPostHandleOutputSamples() const
{
    if (sourceSampleRate <= 0.0)
        return 0;
    return (int) std::floor ((double) settings.sampleRate * ((double) settings.postHandleSamples / pitchRatio) / sourceSampleRate);
}

std::unique_ptr<juce::OutputStream> VeskAudioExporter::createOutputStream (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, streamBufferBytes);
    // A null stream makes render end the run with a "could not open" reason.
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}

void VeskAudioExporter::postProgress (float value)
{
    // One message at a time: a block that finds the last one undelivered
    // only updates the value it will deliver.
    latestPosted = value;
    if (progressPending.exchange (true))
        return;
    // The message can be delivered after the exporter is gone, so it tests the weak pointer before
    // touching any member. The test and the call are not one atomic step, which is why the
    // exporter has to be destroyed on the message thread.
    std::weak_ptr<bool> weak = alive;
    juce::MessageManager::callAsync (
        [this, weak]
        {
        if (weak.expired())
            return;
        // The flag is cleared before the value is read. In the opposite order, a value stored
        // between the two steps would find the flag still set, post no message and not be
        // delivered.
        progressPending = false;
        const float latest = latestPosted;
        notify ([this, latest] (VeskAudioExportListener& l) { l.exportProgress (this, latest); });
    });
}

void VeskAudioExporter::postFailure (const juce::String& reason)
{
    VeskLogger::getInstance().logError ("VeskAudioExporter::run:", "Export failed: " + reason);
    std::weak_ptr<bool> weak = alive;
    juce::MessageManager::callAsync (
        [this, weak, reason]
        {
        if (! weak.expired())
            notify ([this, reason] (VeskAudioExportListener& l) { l.exportFailed (this, reason); });
    });
}

void VeskAudioExporter::run()
{
    // An empty text covers both success and a stop. Success has already posted its own 1.0 inside
    // render, and a stop stays silent.
    const auto failure = render();
    if (failure.isNotEmpty())
        postFailure (failure);
}

juce::String VeskAudioExporter::render()
{
    // These values describe the last run, so they are reset first; a run that fails early then
    // reports no handles instead of those of the run before.
    progress = 0.0f;
    settings.preHandleSamples = 0;
    settings.postHandleSamples = 0;
    pitchRatio = 1.0;
    sourceSampleRate = 0.0;

    // The output: the settings' extension, and never one of the files read.
    auto output = withFormatExtension (getOutputFile().getFullPathName(), getExtensionForFormat (settings.formatId));
    const auto sources = sourceFilesOf (sound);
    for (const auto& source : sources)
    {
        if (isSameFile (output, source))
        {
            // The new name belongs to no existing file, so it cannot match another source and the
            // search can end here.
            const auto renamed = output.getParentDirectory().getNonexistentChildFile (output.getFileNameWithoutExtension(), output.getFileExtension(), true);
            VeskLogger::getInstance().logWarning (runPrefix, "The output is the source file; writing " + renamed.getFullPathName() + " instead");
            output = renamed;
            break;
        }
    }
    {
        const juce::ScopedLock sl (outputLock);
        outputFile = output;
    }

    logDebug ("outputFile: " + output.getFullPathName() + " inputFile: " + sound.getPropertyAsString (SoundFields::filePath));

    if (settings.sampleRate <= 0)
        return "sample rate " + juce::String (settings.sampleRate);

    // The rendered audio goes to a hidden file beside the output.
    PartialExportFile partialFile (output);
    const auto& partial = partialFile.getFile();
    // Declared after partialFile and therefore destroyed before it, so the stream is closed first
    // on every way out. It sits outside the try block so that the catch handler can still release
    // it through discard.
    std::unique_ptr<juce::AudioFormatWriter> writer;
    const auto discard = [&] (const juce::String& reason)
    {
        // The writer owns the open stream and may still write while being deleted, so it has to go
        // before the partial file is removed. The reason is passed through, and an empty one marks
        // a stop.
        writer.reset();
        partialFile.discard();
        return reason;
    };

    try
    {
        VeskAudio audio;
        if (! audio.loadFilesIntoAudioSources (VeskSound (sound), 0) || audio.readerSource == nullptr)
        {
            VeskLogger::getInstance().logError (runPrefix, "Invalid or missing audio source...");
            return "Invalid or missing audio source";
        }
        audio.setSelectedChannels (clip.getChannelEnableds());

        // Without a valid selection the whole clip is rendered. A selection that lacks a start or
        // end value falls back to 0 or to the clip's duration.
        const bool hasSelection = (double) clip.state.getProperty (ClipModel::selectionValidId, 0.0) != 0.0;
        const double duration = clip.getDurationSeconds();
        const double start = hasSelection ? (double) clip.state.getProperty (ClipModel::selectionStartId, 0.0) : 0.0;
        const double end = hasSelection ? (double) clip.state.getProperty (ClipModel::selectionEndId, duration) : duration;
        sourceSampleRate = audio.sampleRate;
        const double rate = sourceSampleRate;

        const bool sumToMono = (bool) clip.state.getProperty (ClipModel::sumToMonoId, false);
        // Mono summing writes one channel whatever is selected. Otherwise the enabled entries are
        // counted, so on, off, on gives 2, and an empty selection list means all channels of the
        // group. A list with every entry off gives 0 and is refused below.
        int channels = 0;
        if (sumToMono)
            channels = 1;
        else if (! audio.group.selectedChannels.isEmpty())
            for (auto enabled : audio.group.selectedChannels)
                channels += enabled ? 1 : 0;
        else
            channels = audio.group.getNumChannels();
        if (channels <= 0)
            return "no channel to write";

        auto stream = createOutputStream (partial);
        if (stream == nullptr)
            return discard ("could not open " + partial.getFullPathName());
        auto streamFailed = std::make_shared<std::atomic<bool>> (false);
        auto tracked = std::make_unique<TrackedFileStream> (std::move (stream), streamFailed);

        if (settings.formatId == 1)
        {
            logDebug ("Exporting Wav File: " + output.getFullPathName());
            logDebug ("Sample Rate to use: " + juce::String ((double) settings.sampleRate, 6) + "Num channels: " + juce::String (channels)
                      + "Bit depth: " + juce::String (settings.bitDepth));
        }
        // The stream stays owned by tracked until a writer exists; only then is it released, so
        // neither path leaks it or deletes it twice.
        writer = createWriterFor (settings.formatId, tracked.get(), settings.sampleRate, channels, settings.bitDepth);
        if (writer == nullptr)
        {
            VeskLogger::getInstance().logDebug ("VeskAudioExporter::createWriterFor:",
                                                "Encountered fatal error: Could not create writer for format id: " + juce::String (settings.formatId));
            // Closes the file before discard removes it.
            tracked.reset();
            return discard ("no writer for format " + juce::String (settings.formatId) + " at " + juce::String (settings.bitDepth) + " bits");
        }
        tracked.release(); // the writer owns it now

        logDebug ("Calculating Handles...");
        const double transposition = (double) clip.state.getProperty (ClipModel::baseTranspositionId, 0.0);
        // The base is the twelfth root of two, so the transposition counts semitones: +12 gives a
        // ratio of about 2 and half the playing time, -12 gives about 0.5.
        pitchRatio = std::pow (1.0594630944, transposition);
        const auto& destination = settings.destinationName;
        const bool plainFile = destination == Destinations::dragAndDrop || destination == Destinations::folderOnDisk;
        double pre = 0.0, post = 0.0;
        if (Options::isWholeFileEnabled (destination))
        {
            // With the whole file enabled, the handles reach from the selection to both ends of
            // the clip.
            pre = start * rate;
            post = (duration - end) * rate;
        }
        else
        {
            // The handle is scaled by the pitch ratio so that it has its set length after
            // transposition: 2 seconds at +12 semitones take 4 seconds of source, which play in 2.
            // It is then cut to what the clip has on that side, so a selection starting at 1
            // second gets at most 1 second before it.
            const double handle = plainFile ? 0.0 : Options::getHandleSize (destination) * pitchRatio;
            pre = juce::jmin (handle * rate, start * rate);
            post = juce::jmin (handle * rate, (duration - end) * rate);
        }
        // Handles are kept as whole source samples and never negative. The render range below is
        // computed from these truncated counts, so it agrees with the handles reported after the
        // run.
        settings.preHandleSamples = (juce::int64) juce::jmax (0.0, pre);
        settings.postHandleSamples = (juce::int64) juce::jmax (0.0, post);
        const double renderStart = start - (double) settings.preHandleSamples / rate;
        const double renderEnd = end + (double) settings.postHandleSamples / rate;

        logDebug ("Preparing Transport...");
        auto& looping = *audio.loopingSource;
        looping.setLoopEnabled (false);
        // The play range is the selection without its handles, whereas the transport's start
        // position and the frame total below include them.
        looping.setPlayRange (hasSelection ? start : 0.0, hasSelection ? end : duration);
        const double fadeIn = fadeDurationOf (clip.getFadeIn());
        const double fadeOut = fadeDurationOf (clip.getFadeOut());
        looping.setFadeLengths (fadeIn, fadeOut);
        looping.setFadesEnabled (fadeIn > 0.0 || fadeOut > 0.0);
        looping.setReversed (reversed);

        audio.readerSource->setReversed (reversed);
        auto& transport = *audio.transportSource;
        transport.setPitch (transposition);
        transport.setReversed (reversed);
        transport.prepareToPlay (blockFrames, settings.sampleRate);
        transport.setSumToMono (sumToMono);
        transport.start();
        // Reversed playback runs from the end of the range towards its start, so it begins at the
        // far edge, handle included.
        transport.setPosition (transport.isReversed() ? renderEnd : renderStart);

        // Length in output frames: 4 seconds of source at ratio 2 and 48000 Hz give 4 * 48000 / 2
        // = 96000.
        const auto total = (juce::int64) std::floor ((renderEnd - renderStart) * settings.sampleRate / pitchRatio);
        logDebug ("Writing Samples... total: " + juce::String (total) + " length: " + juce::String (transport.getTotalLength()));
        // Limited to what the transport can deliver and never below 0. With 0 frames the loop is
        // skipped, so the division by toWrite in it is not reached and a file without audio is
        // finished.
        const auto toWrite = juce::jmax<juce::int64> (0, juce::jmin (total, transport.getTotalLength()));
        auto remaining = toWrite;

        juce::AudioBuffer<float> buffer ((int) writer->getNumChannels(), bufferFrames);
        while (remaining > 0)
        {
            // The last block may be short: 2500 frames are written as 1024, 1024 and 452.
            const int n = (int) juce::jmin<juce::int64> (remaining, blockFrames);
            // Cleared first so that any part the chain leaves unfilled is silence and not the
            // previous block.
            buffer.clear (0, n);
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, n));
            // The flag is checked besides the writer's result, since it also records errors the
            // stream noticed while flushing.
            if (! writer->writeFromAudioSampleBuffer (buffer, 0, n) || *streamFailed)
                return discard ("writing " + partial.getFullPathName() + " failed");

            remaining -= n;
            progress = 1.0f - (float) remaining / (float) toWrite;
            // 1.0 is reserved for a file that is in place. The last block reaches it, and rounding
            // to float can do so slightly earlier, so neither is posted here.
            if (progress < 1.0f)
                postProgress (progress);

            if (threadShouldExit())
            {
                discard ({});
                return {};
            }
        }

        writer.reset(); // finishes the file
        // Only valid after the reset above: deleting the writer writes what is left and destroys
        // the tracked stream, whose final flush can still set the flag.
        if (*streamFailed || ! partial.existsAsFile())
            return discard ("finishing " + partial.getFullPathName() + " failed");

        logDebug ("Writing Metadata...");
        // Metadata is optional to the result: an exception here is logged, and the rendered audio
        // is still moved into place.
        try
        {
            if (sound.tree.getNumProperties() > 0 && database != nullptr)
            {
                if (sound.isCloud())
                    database->buildBextMetadata (sound);
                const auto ixml = sound.getPropertyAsString (SoundFields::iXML);
                // doMetadataReplacement runs only for a sound with an iXML text. The track list is
                // updated first so that it follows the channels the clip has enabled.
                if (ixml.isNotEmpty())
                {
                    iXMLCreator creator (sound, ixml);
                    creator.updateTrackList (clip.getChannelEnableds());
                    sound.setProperty (SoundFields::iXML, creator.resultXml);
                    sound.changed = true;
                    sound.setProperty (SoundFields::channelOrder, creator.getChannelNamesString());
                    sound.changed = true;
                    VeskSound copy (sound);
                    if (! database->doMetadataReplacement (partial, &copy, {}))
                        VeskLogger::getInstance().logWarning (runPrefix, "The metadata could not be written into " + output.getFullPathName());
                }
            }
        }
        catch (const std::exception& e)
        {
            VeskLogger::getInstance().logError ("VeskAudioExporter::writeMetadataToExportedFile",
                                                "Exporter encountered fatal error: " + juce::String (e.what()));
        }

        // The last point at which a stop discards the result; after the move the run counts as
        // complete.
        if (threadShouldExit())
        {
            discard ({});
            return {};
        }

        if (! partialFile.moveIntoPlace())
            return discard ("could not move the export into place at " + output.getFullPathName());
    }
    catch (const std::exception& e)
    {
        VeskLogger::getInstance().logError ("VeskAudioExporter::writeFromAudioSource", "Exporter encountered fatal error: " + juce::String (e.what()));
        return discard (e.what());
    }

    progress = 1.0f;
    // Posted separately from postProgress, so latestPosted stays below 1.0 and a progress message
    // still in the queue cannot announce completion.
    std::weak_ptr<bool> weak = alive;
    juce::MessageManager::callAsync (
        [this, weak]
        {
        if (! weak.expired())
            notify ([this] (VeskAudioExportListener& l) { l.exportProgress (this, 1.0f); });
    });

    // Reached only after the move succeeded. Just the sound's own file is deleted, not the other
    // files of its group, and not when it turns out to be the output. The 1.0 message is already
    // queued, so listeners may hear of completion before the source is gone.
    if (deleteSourceAfterExport)
    {
        const juce::File source (sound.getPropertyAsString (SoundFields::filePath));
        if (juce::File::isAbsolutePath (source.getFullPathName()) && source.existsAsFile() && ! isSameFile (source, output))
            source.deleteFile();
    }
    return {};
}
