/*
 * Helpers for export tests: they write WAV files with known samples, describe them as sounds, set
 * a clip's selection and fades, and read a result back through JUCE or ffprobe. A test first
 * writes a file, then makes a sound that points at it. While an export runs, a recorder listens to
 * the exporter, collects its progress and failures, and waits for the end. An unreadable file
 * gives a null reader or an empty buffer.
 */
#pragma once

#include "core/SoundFields.h"
#include "core/VeskSound.h"
#include "export/VeskAudioExporter.h"
#include "playback/AudioResources.h"
#include "playback/ClipModel.h"
#include "playback/FadeSettings.h"
#include "support/TestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace orvanta::test
{
// A WAV file whose sample (channel, frame) is value (channel, frame).
inline juce::File writeTestWav (const juce::File& file, double rate, int channels, juce::int64 frames, const std::function<float (int, juce::int64)>& value,
                                int bits = 24)
{
    file.getParentDirectory().createDirectory();
    // A juce::FileOutputStream opens an existing file at its end, so an old file has to go first
    // or the new WAV data would follow its bytes.
    file.deleteFile();
    juce::WavAudioFormat format;
    // The writer owns the stream and completes the WAV header when it is destroyed, so the file is
    // ready to read only once this function has returned.
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) channels, bits, {}, 0));
    juce::AudioBuffer<float> block (channels, 4096);
    for (juce::int64 done = 0; done < frames;)
    {
        // The last block may be short: 5000 frames are written as 4096 and then 904. With 0 frames
        // the loop is skipped.
        const int n = (int) juce::jmin<juce::int64> (4096, frames - done);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                block.setSample (ch, i, value (ch, done + i));
        writer->writeFromAudioSampleBuffer (block, 0, n);
        done += n;
    }
    return file;
}

// Channel c holds the constant level (c + 1) / 10: channels tell apart.
inline float channelLevel (int channel, juce::int64) { return (float) (channel + 1) / 10.0f; }

// Rate, channels and duration are stored as given, without opening the file, so they must match
// what was written: 96000 frames at 48000 are 2 seconds.
inline VeskSound makeSound (const juce::File& file, double rate, int channels, double seconds)
{
    VeskSound sound;
    sound.setProperty (SoundFields::filePath, file.getFullPathName());
    sound.setProperty (SoundFields::filename, file.getFileName());
    sound.setProperty (SoundFields::durationSeconds, seconds);
    sound.setProperty (SoundFields::sampleRate, rate);
    sound.setProperty (SoundFields::channelNumber, channels);
    return sound;
}

inline void setSelection (ClipModel& clip, double start, double end)
{
    clip.state.setProperty (ClipModel::selectionValidId, 1.0, nullptr);
    clip.state.setProperty (ClipModel::selectionStartId, start, nullptr);
    clip.state.setProperty (ClipModel::selectionEndId, end, nullptr);
}

// Only the valid flag changes; the start and end from setSelection stay in the state.
inline void clearSelection (ClipModel& clip) { clip.state.setProperty (ClipModel::selectionValidId, 0.0, nullptr); }

inline void setFades (ClipModel& clip, double fadeIn, double fadeOut)
{
    clip.getFadeIn().setProperty (FadeSettings::fadeDurationId, fadeIn, nullptr);
    clip.getFadeOut().setProperty (FadeSettings::fadeDurationId, fadeOut, nullptr);
}

inline std::unique_ptr<juce::AudioFormatReader> openAudio (const juce::File& file)
{
    juce::AudioFormatManager manager;
    AudioResources::registerFormats (manager);
    return std::unique_ptr<juce::AudioFormatReader> (manager.createReaderFor (file));
}

inline juce::AudioBuffer<float> readAll (const juce::File& file)
{
    auto reader = openAudio (file);
    if (reader == nullptr)
        return {};
    // The read below converts fixed-point samples to floats, so levels compare the same way at
    // different bit depths.
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    return buffer;
}

// What ffprobe says of a file: its first stream and the format's tags.
struct Probe
{
    // Both stay void if ffprobe does not start; the accessors then give empty texts and zeros.
    juce::var stream, format;
    juce::String codec() const { return stream["codec_name"].toString(); }
    int sampleRate() const { return stream["sample_rate"].toString().getIntValue(); }
    int channels() const { return (int) stream["channels"]; }
    juce::int64 frames() const { return stream["duration_ts"].toString().getLargeIntValue(); }
    int bits() const
    {
        // A missing raw depth reads as 0 here, and bits_per_sample answers in its place.
        const int raw = stream["bits_per_raw_sample"].toString().getIntValue();
        return raw > 0 ? raw : (int) stream["bits_per_sample"];
    }
    juce::String tag (const char* name) const { return format["tags"][name].toString(); }
};

inline Probe probe (const juce::File& file)
{
    juce::ChildProcess process;
    Probe result;
    if (! process.start (juce::StringArray { "ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "json", file.getFullPathName() }))
        return result;
    const auto json = juce::JSON::parse (process.readAllProcessOutput());
    result.stream = json["streams"][0];
    result.format = json["format"];
    return result;
}

// Records what an exporter tells its listeners.
struct ExportRecorder : VeskAudioExportListener
{
    explicit ExportRecorder (VeskAudioExporter& e)
        : exporter (e)
    {
        // The exporter keeps a pointer to this recorder until the destructor removes it, so the
        // exporter must outlive the recorder.
        exporter.addListener (this);
    }
    ~ExportRecorder() override { exporter.removeListener (this); }

    void exportProgress (VeskAudioExporter*, float p) override { progress.add (p); }
    void exportFailed (VeskAudioExporter*, const juce::String& reason) override { failures.add (reason); }

    bool completed() const { return ! progress.isEmpty() && progress.getLast() == 1.0f; }
    bool ended() const { return completed() || ! failures.isEmpty(); }

    // Waits for the run to end: completion, failure, or a stopped thread
    // whose posted calls have all been delivered.
    bool waitForEnd (int timeoutMs = 60000)
    {
        // True means that the run ended in time, failures included, so success has to be checked
        // with completed().
        const bool ok = pumpUntil ([this] { return ended() || ! exporter.isThreadRunning(); }, timeoutMs);
        pumpPostedMessages();
        return ok;
    }

    VeskAudioExporter& exporter;
    juce::Array<float> progress;
    juce::StringArray failures;
};
} // namespace orvanta::test
