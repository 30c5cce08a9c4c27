// Exports a 10-minute, 96 kHz stereo file with fades through the exporter
// (its own playback chain, the rate conversion, the writer, the move into
// place) to 48 kHz 24-bit WAV and to 48 kHz 24-bit FLAC, and reports how
// many times faster than real time a whole export runs.

#include "core/SoundFields.h"
#include "core/VeskConstants.h"
#include "export/VeskAudioExporter.h"
#include "playback/FadeSettings.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double sourceRate = 96000.0;
// Also the number of blocks the fixture writes, each holding one second of audio.
constexpr int seconds = 600;

const juce::File& workFolder()
{
    // A home of its own, so that the options the exporter reads are not the user's.
    static const juce::File folder = []
    {
        // Picks a name not yet taken, so an existing folder is neither reused nor removed by the
        // cleanup in main.
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvanta-export-bench", {});
        f.createDirectory();
        ::setenv ("HOME", f.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", f.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        return f;
    }();
    return folder;
}

const juce::File& fixture()
{
    // Built on the first call and kept for the process, so the WAV and FLAC runs export the same
    // source.
    static const juce::File file = []
    {
        auto f = workFolder().getChildFile ("Source.wav");
        juce::WavAudioFormat wav;
        // The writer takes over the stream. Its destruction at the end of the lambda completes the
        // WAV header, so the file is finished before anyone reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (f), sourceRate, 2, 24, {}, 0));
        // One second at the source rate. 600 blocks of two 24-bit channels come to about 346 MB on
        // disk.
        juce::AudioBuffer<float> block (2, 96000);
        // The fixed seed gives the same noise, and so the same file content, in every run.
        juce::Random rng (1);
        for (int second = 0; second < seconds; ++second)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, 0.5f * std::sin ((float) i * (0.01f + 0.003f * (float) c)) + 0.01f * (rng.nextFloat() - 0.5f));
            writer->writeFromAudioSampleBuffer (block, 0, block.getNumSamples());
        }
        return f;
    }();
    return file;
}

// state.range(0): format id (1 WAV, 3 FLAC).
void exportTenMinutes (benchmark::State& state)
{
    const int format = (int) state.range (0);
    juce::MessageManager::getInstance();

    // These values are set by hand instead of being read from the file, so they must agree with
    // the format written in fixture().
    VeskSound sound;
    sound.setProperty (SoundFields::filePath, fixture().getFullPathName());
    sound.setProperty (SoundFields::filename, fixture().getFileName());
    sound.setProperty (SoundFields::durationSeconds, (double) seconds);
    sound.setProperty (SoundFields::sampleRate, sourceRate);
    sound.setProperty (SoundFields::channelNumber, 2);

    ClipModel clip (sound);
    // Each pass is credited with the full 600 seconds, so the clip must not be narrowed to a
    // selection.
    clip.state.setProperty (ClipModel::selectionValidId, 0.0, nullptr);
    clip.getFadeIn().setProperty (FadeSettings::fadeDurationId, 2.0, nullptr);
    clip.getFadeOut().setProperty (FadeSettings::fadeDurationId, 3.0, nullptr);

    ExportSettings settings;
    // Half the source rate, so every export goes through the rate conversion.
    settings.sampleRate = 48000;
    settings.bitDepth = 24;
    settings.formatId = format;
    settings.destinationName = Destinations::folderOnDisk;

    const auto output = workFolder().getChildFile ("out/Export");
    double exported = 0.0;
    for (auto _ : state)
    {
        VeskAudioExporter exporter;
        const auto error = exporter.startExport (sound, output, settings, clip, false);
        // An empty string means that the export has started; otherwise it holds the reason why
        // not.
        if (error.isNotEmpty())
        {
            state.SkipWithError (error.toRawUTF8());
            return;
        }
        // Waits without a time limit. The export runs on its own thread, so its outcome is judged
        // afterwards by whether the output file exists.
        exporter.waitForThreadToExit (-1);
        if (! exporter.getOutputFile().existsAsFile())
        {
            state.SkipWithError ("the export failed");
            return;
        }
        exported += seconds;
        // Deleting is not part of an export, so it is not timed. It also lets the next iteration
        // start without a file in the way.
        state.PauseTiming();
        exporter.getOutputFile().deleteFile();
        state.ResumeTiming();
    }
    // The rate divides the exported seconds by the elapsed time: three passes export 1,800
    // seconds, and if they took 6 the result would be 300.
    state.counters["xRealTime"] = benchmark::Counter (exported, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (exportTenMinutes)->Arg (1)->Arg (3)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

int main (int argc, char** argv)
{
    // Called first so that HOME and XDG_CONFIG_HOME already point to the temporary folder before
    // any benchmark creates an exporter.
    workFolder();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    workFolder().deleteRecursively();
    return 0;
}
