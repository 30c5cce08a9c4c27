// Renders a 60 s, 48 kHz stereo file through the whole playback chain
// (file reader, looping source with fades or loop, resampler, transport with
// channel selection) at several speeds, and reports how many times faster
// than real time the chain runs on one core.

#include "playback/VeskAudio.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 60;
constexpr int blockSize = 512;

// The file is built on the first call and kept in a function static, so all runs read the same
// samples; main() deletes it after the last one.
const juce::File& fixture()
{
    static const juce::File file = []
    {
        auto f = juce::File::createTempFile (".wav");
        juce::AudioBuffer<float> data (2, (int) rate * seconds);
        juce::Random rng (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < data.getNumSamples(); ++i)
                data.setSample (c, i, 0.5f * std::sin ((float) i * (0.01f + 0.003f * (float) c)) + 0.01f * (rng.nextFloat() - 0.5f));
        juce::WavAudioFormat wav;
        // The writer takes over the raw stream pointer and deletes it with itself, so the
        // unique_ptr has to let go of it below or the stream would be deleted twice.
        std::unique_ptr<juce::OutputStream> out (f.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 2, 16, {}, 0));
        out.release();
        writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
        // The writer is destroyed as the lambda returns, which completes the WAV header, so no
        // caller sees a half-written file.
        return f;
    }();
    return file;
}

// state.range(0): speed in percent; state.range(1): 0 one-shot with fades, 1 looped range.
void renderChain (benchmark::State& state)
{
    const double speed = (double) state.range (0) / 100.0;
    const bool loop = state.range (1) != 0;

    VeskSound sound;
    sound.setProperty ("filePath", fixture().getFullPathName());

    // The output is shorter the faster the source is read: at 400 % it is 60 * 48000 / 4 = 720,000
    // frames, at 50 % 5,760,000. A looped run renders the same number, going round its 10 s range.
    const auto outputFrames = (juce::int64) std::ceil ((double) seconds * rate / speed);
    juce::AudioBuffer<float> block (2, blockSize);
    double renderedSeconds = 0.0;

    for (auto _ : state)
    {
        // Each iteration opens a new engine with the clock stopped, so that opening the file and
        // preparing the sources do not count as rendering.
        state.PauseTiming();
        VeskAudio engine;
        if (! engine.loadFilesIntoAudioSources (sound, 0))
        {
            state.SkipWithError ("could not open the fixture");
            return;
        }
        engine.setSelectedChannels ({ true, true });
        engine.loopingSource->setFadeLengths (0.5, 0.5);
        if (loop)
        {
            engine.loopingSource->setPlayRange (5.0, 15.0);
            engine.loopingSource->setLoopEnabled (true);
        }
        else
        {
            engine.loopingSource->setPlayRange (0.0, (double) seconds);
        }
        engine.transportSource->prepareToPlay (blockSize, rate);
        // The speed is passed as a pitch in semitones: 400 % gives 12 * log2 (4) = 24, 50 % gives
        // -12 and 100 % gives 0.
        engine.transportSource->setPitch (12.0 * std::log2 (speed));
        engine.transportSource->start();
        state.ResumeTiming();

        // Only whole blocks are rendered: 720,000 frames take 1,407 blocks, the last one running
        // past the end, while the counters are credited with the 720,000.
        for (juce::int64 done = 0; done < outputFrames; done += blockSize)
        {
            engine.transportSource->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, blockSize));
            // Reading a sample of the block keeps the compiler from dropping the rendering as
            // unused.
            benchmark::DoNotOptimize (block.getReadPointer (0)[blockSize - 1]);
        }
        renderedSeconds += (double) outputFrames / rate;

        state.PauseTiming();
        engine.transportSource->releaseResources();
        state.ResumeTiming();
    }

    // kIsRate divides by the elapsed time, which UseRealTime makes wall time. At 400 % the second
    // counter is four times the first, since each output second uses up four source seconds.
    state.counters["realtime_x"] = benchmark::Counter (renderedSeconds, benchmark::Counter::kIsRate);
    state.counters["source_s_per_s"] = benchmark::Counter (renderedSeconds * speed, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (renderChain)->ArgNames ({ "speed", "loop" })->ArgsProduct ({ { 100, 50, 400 }, { 0, 1 } })->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture().deleteFile();
    return 0;
}
