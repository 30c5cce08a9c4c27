// Decodes a 10-minute, 44.1 kHz stereo MP3 (192 kbit/s CBR and VBR, made
// by ffmpeg's LAME encoder at start-up) with this program's MP3 reader:
// front to back (reported as times faster than real time), at random
// positions (the time of one seek with a 1024-frame read), and the cost of
// opening the file (which scans every frame header).

#include "library/formats/Mp3AudioFormat.h"

#include <benchmark/benchmark.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr int seconds = 600;
constexpr int rate = 44100;

juce::File makeFixture (const char* name, const juce::StringArray& codecArgs)
{
    // The name is the same in every run; the -y argument lets ffmpeg overwrite a file left by an
    // earlier one.
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String ("orvanta-bench-") + name + ".mp3");
    juce::StringArray args {
        "ffmpeg", "-hide_banner", "-loglevel",
        "error",  "-y",           "-f",
        "lavfi",  "-i",           "aevalsrc=0.3*sin(2*PI*(220+2*t)*t)+0.02*random(0)|0.3*sin(2*PI*(330+t)*t):s=44100:d=" + juce::String (seconds),
        "-c:a",   "libmp3lame"
    };
    args.addArray (codecArgs);
    args.add (file.getFullPathName());
    juce::ChildProcess p;
    if (! p.start (args))
        return {};
    // Reads until ffmpeg closes its output, so a full pipe cannot stall it. The exit code is asked
    // for only after that, and a failure gives an empty File that the benchmarks check for.
    p.readAllProcessOutput();
    return p.getExitCode() == 0 ? file : juce::File();
}

const juce::File& fixture (int kind)
{
    // The first call encodes both files, whichever kind is asked for. The benchmarks call this
    // ahead of their timed loops, so encoding does not count towards the results.
    static const juce::File cbr = makeFixture ("cbr192", { "-b:a", "192k" });
    static const juce::File vbr = makeFixture ("vbr", { "-q:a", "2" });
    return kind == 0 ? cbr : vbr;
}

std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
{
    formats::Mp3AudioFormat format;
    // The reader owns the stream once opened; the true argument has the stream deleted if opening
    // fails.
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (file.createInputStream().release(), true));
}

// state.range(0): 0 CBR, 1 VBR.
void decodeInOrder (benchmark::State& state)
{
    const auto& file = fixture ((int) state.range (0));
    if (! file.existsAsFile())
    {
        state.SkipWithError ("ffmpeg with libmp3lame is needed to make the fixture");
        return;
    }
    juce::AudioBuffer<float> block (2, 4096);
    double decodedSeconds = 0.0;
    for (auto _ : state)
    {
        // A new reader per pass, so the time includes opening the file as well as decoding it.
        auto reader = open (file);
        // The last block may reach past the end, where the reader fills in silence. 26,460,000
        // samples, for example, take 6,460 reads, the last with 3,936 real samples.
        for (juce::int64 at = 0; at < reader->lengthInSamples; at += block.getNumSamples())
            reader->read (&block, 0, block.getNumSamples(), at, true, true);
        benchmark::DoNotOptimize (block.getReadPointer (0)[17]);
        decodedSeconds += (double) reader->lengthInSamples / reader->sampleRate;
    }
    state.counters["realtime_x"] = benchmark::Counter (decodedSeconds, benchmark::Counter::kIsRate);
}

void randomSeek (benchmark::State& state)
{
    const auto& file = fixture ((int) state.range (0));
    if (! file.existsAsFile())
    {
        state.SkipWithError ("ffmpeg with libmp3lame is needed to make the fixture");
        return;
    }
    // Opened once outside the loop, so that only the seek and the short read are timed.
    auto reader = open (file);
    juce::AudioBuffer<float> block (2, 1024);
    // The fixed seed repeats the same sequence of relative positions in each run, for both CBR and
    // VBR.
    juce::Random rng (5);
    for (auto _ : state)
    {
        // Holding back 1,024 samples keeps the whole read inside the file, which must therefore be
        // longer than that.
        const auto at = (juce::int64) (rng.nextDouble() * (double) (reader->lengthInSamples - 1024));
        reader->read (&block, 0, 1024, at, true, true);
        benchmark::DoNotOptimize (block.getReadPointer (0)[3]);
    }
}

void openFile (benchmark::State& state)
{
    const auto& file = fixture ((int) state.range (0));
    if (! file.existsAsFile())
    {
        state.SkipWithError ("ffmpeg with libmp3lame is needed to make the fixture");
        return;
    }
    // The temporary reader is destroyed within the iteration, so closing the file is timed too.
    for (auto _ : state)
        benchmark::DoNotOptimize (open (file)->lengthInSamples);
}
} // namespace

// Without UseRealTime the rate behind realtime_x is taken over CPU time, not wall time.
BENCHMARK (decodeInOrder)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (randomSeek)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (openFile)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    // Fixtures are made on first use, so a mistyped flag ends the program here before ffmpeg has
    // run.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fixture (0).deleteFile();
    fixture (1).deleteFile();
    return 0;
}
