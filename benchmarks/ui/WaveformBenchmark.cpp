// The waveform area's figures: the thumbnail of a 10-minute 48 kHz stereo
// file, a repaint of the waveform view at 1600 x 330 while it plays, and the
// start of playback from a click on the waveform.

#include "../TemporaryHome.h"
#include "playback/ClipModel.h"
#include "playback/FadeSettings.h"
#include "playback/LoopingAudioSource.h"
#include "playback/ReversibleAudioTransportSource.h"
#include "playback/VeskAudio.h"
#include "playback/VeskSoundLoader.h"
#include "ui/look/MainLookAndFeel.h"
#include "ui/waveform/DragExportController.h"
#include "ui/waveform/ThumbnailComponent.h"
#include "ui/waveform/TransportComponent.h"
#include "ui/waveform/WaveformComponent.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{
// Times the waveform area on a generated tone file, which toneFile writes once into a temporary
// folder and later calls reuse. An Area loads that file and passes the clip through audio,
// transport and view, then waits for the thumbnail to be complete. Where blocks must keep flowing,
// a Device pulls them on its own thread, as an audio device would. The waits in Area run the
// message loop on the calling thread, so JUCE's GUI has to be initialised first. main deletes the
// folder after the benchmarks have run.
juce::File benchFolder()
{
    static const juce::File folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvanta-waveform-bench");
        f.createDirectory();
        return f;
    }();
    return folder;
}

// A file that exists is returned as it is, whatever length is asked for, so a name must stand for
// one length. The length is rounded up to full seconds, because whole blocks are written: 1.5 s
// gives two blocks, so 2 s.
juce::File toneFile (const juce::String& name, double seconds)
{
    const auto file = benchFolder().getChildFile (name);
    if (file.existsAsFile())
        return file;
    const double rate = 48000.0;
    const int block = 48000;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 2, 16, {}, 0));
    // The writer owns the stream now and deletes it, so out has to let go or it would be deleted
    // twice.
    out.release();
    juce::AudioBuffer<float> b (2, block);
    for (juce::int64 start = 0; start < (juce::int64) (seconds * rate); start += block)
    {
        // The second channel has twice the pitch of the first, about 306 Hz against 153 Hz. A slow
        // swell between silence and half of full scale repeats about every 13 s.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                b.setSample (c, i, (float) (0.5 * std::sin (0.02 * (double) (start + i) * (c + 1)) * (0.5 + 0.5 * std::sin ((double) (start + i) * 1e-5))));
        writer->writeFromAudioSampleBuffer (b, 0, block);
    }
    return file;
}

void pumpUntil (const std::function<bool()>& cond, int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (! cond() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

class NoExport : public DragExportController
{
public:
    juce::String getExportTarget (const juce::String&) override { return "Drag & Drop"; }
    bool isHighQualityDownload (const juce::String&) override { return false; }
    void exportTo (const juce::String&, bool, int) override {}
    bool isExporting() const override { return false; }
    void cancelExport() override {}
    juce::String getExportFilePath() const override { return {}; }
};

// The pull of the audio device, on its own thread.
class Device : public juce::Thread
{
public:
    explicit Device (juce::AudioSource& s)
        : juce::Thread ("BenchDevice")
        , source (s)
    {
        startThread();
    }
    ~Device() override { stopThread (2000); }
    void run() override
    {
        juce::AudioBuffer<float> block (2, 512);
        while (! threadShouldExit())
        {
            // 512 samples last 10.7 ms at 48 kHz, so a wait of 10 ms pulls at roughly real-time
            // speed.
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
            wait (10);
        }
    }
    juce::AudioSource& source;
};

// The waveform area over a loaded 10-minute sound.
struct Area
{
    Area()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
        const auto file = toneFile ("ten-minutes.wav", 600.0);
        VeskSound s;
        s.setProperty ("veskUUID", "bench-ten-minutes");
        s.setProperty ("filePath", file.getFullPathName());
        s.setProperty ("durationSeconds", 600.0);
        s.setProperty ("sampleRate", 48000);
        s.setProperty ("channelNumber", "2");
        bool finished = false;
        struct Waiter : VeskSoundLoaderListener
        {
            bool* flag = nullptr;
            void soundLoaderFinished (VeskSoundLoader*, int) override { *flag = true; }
        } waiter;
        waiter.flag = &finished;
        // Added before the load starts so that the end of the load cannot be missed, and removed
        // again before waiter goes out of scope.
        loader.addListener (&waiter);
        loader.loadFile (s, true);
        pumpUntil ([&] { return finished; }, 60000);
        loader.removeListener (&waiter);
        audio.loadFilesIntoAudioSources (loader.getCurrentClip()->sound, loader.getExpectedLength());
        audio.transportSource->prepareToPlay (512, 48000.0);
        transport.selectedClipChanged (loader.getCurrentClip());
        transport.setTransportSources (audio.transportSource.get(), audio.loopingSource.get());
        view.setBounds (0, 0, 1600, 330);
        view.setChannels ({ true, true }, { "L", "R" });
        auto& thumbnail = view.getThumbnail();
        // Without this wait the repaints could draw a half-loaded waveform.
        pumpUntil ([&] { return thumbnail.getNumThumbnails() == 1 && thumbnail.getThumbnail (0)->isFullyLoaded(); }, 60000);
        auto& clip = *loader.getCurrentClip();
        clip.state.setProperty (ClipModel::selectionValidId, 0, nullptr);
    }
    ~Area()
    {
        {
            // The source is stopped while blocks are still being pulled. The inner scope then ends
            // the thread, so this Device no longer pulls when the transport lets go of the
            // sources.
            Device device (*audio.transportSource);
            audio.transportSource->stop();
        }
        transport.setTransportSources (nullptr, nullptr);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Order matters: members are built from top to bottom, and view is given loader, transport and
    // exporter and dereferences audio's transport source while it is built. They are destroyed in
    // reverse, so view goes first.
    MainLookAndFeel lf;
    VeskSoundLoader loader;
    VeskAudio audio;
    TransportComponent transport { &loader };
    NoExport exporter;
    WaveformComponent view { loader, *audio.transportSource, transport, exporter, nullptr };
};

void ThumbnailOfTenMinuteStereoFile (benchmark::State& state)
{
    const auto file = toneFile ("ten-minutes.wav", 600.0);
    for (auto _ : state)
    {
        juce::AudioThumbnailCache cache (4); // a fresh cache: nothing is known yet
        ThumbnailComponent thumbnail (cache);
        thumbnail.setFiles ({ file.getFullPathName() }, 0);
        while (! thumbnail.getThumbnail (0)->isFullyLoaded())
            juce::Thread::sleep (1);
    }
}
BENCHMARK (ThumbnailOfTenMinuteStereoFile)->Unit (benchmark::kMillisecond)->Iterations (5);

void RepaintWaveformViewWhilePlaying (benchmark::State& state)
{
    Area area;
    area.transport.play();
    // Declared after area, so this thread has ended before the destructor of Area starts its own
    // Device on the same source.
    Device device (*area.audio.transportSource);
    juce::Image image (juce::Image::ARGB, 1600, 330, true);
    for (auto _ : state)
    {
        // No message loop runs between frames, so the playhead is moved by hand for each one.
        area.view.getFadeOverlay().updatePlayheadPosition();
        juce::Graphics g (image);
        area.view.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (800, 100));
    }
}
BENCHMARK (RepaintWaveformViewWhilePlaying)->Unit (benchmark::kMillisecond);

void StartPlaybackFromAClick (benchmark::State& state)
{
    Area area;
    auto& overlay = area.view.getFadeOverlay();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    juce::AudioBuffer<float> block (2, 512);
    const juce::Point<float> at (800.0f, 100.0f);
    for (auto _ : state)
    {
        const auto now = juce::Time::getCurrentTime();
        juce::MouseEvent down (source, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, &overlay, &overlay, now, at, now, 1, false);
        juce::MouseEvent up (source, at, {}, 1.0f, 0, 0, 0, 0, &overlay, &overlay, now, at, now, 1, false);
        // From the click to the first block the device takes out of the chain.
        overlay.mouseDown (down);
        overlay.mouseUp (up);
        // Pulled by hand instead of by a Device, so no wait between blocks enters the time.
        area.audio.transportSource->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
        benchmark::DoNotOptimize (block.getSample (0, 511));

        // Stopping is not timed. It uses a Device as the destructor of Area does, and it ends
        // playback so that the next click has to start it again.
        state.PauseTiming();
        {
            Device device (*area.audio.transportSource);
            area.audio.transportSource->stop();
        }
        area.transport.updateButtonStates();
        state.ResumeTiming();
    }
}
BENCHMARK (StartPlaybackFromAClick)->Unit (benchmark::kMillisecond)->Iterations (50);
} // namespace

int main (int argc, char** argv)
{
    // The sound loader's file cache and the options live under the home
    // folder: a temporary one keeps the user's own untouched.
    const benchmarks::TemporaryHome home;
    if (! home.isValid())
        return 1;

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // All three benchmarks use the tone file in this folder, so it can go only now.
    benchFolder().deleteRecursively();
    return 0;
}
