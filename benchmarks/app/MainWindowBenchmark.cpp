// The main window's figures at 1920 x 1080: a full repaint of the window
// with its docks, a results table of 50 rows with one selected, the
// file-info panel, the waveform of a loaded sound and the status bar, and
// the relayout of a window resize. Each figure also counts the requests sent
// to the X server per iteration ("xRequests"): a request that waits for its
// reply stalls the message thread until the server has answered.

// The framework's X window system (for the display connection).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "../TemporaryHome.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/VeskComponent.h"
#include "search/VeskSearchSource.h"
#include "ui/look/Fonts.h"
#include "ui/look/LookAndFeelCache.h"
#include "ui/look/SkinController.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <unistd.h>

namespace
{
// Outside a stand-alone application JUCE installs no X error handler; an
// atom the virtual display lacks must not end the run.
int ignoreXError (Display*, XErrorEvent*) { return 0; }

bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

juce::File writeTone (const juce::File& file, double seconds)
{
    const double rate = 48000.0;
    const int frames = (int) (seconds * rate);
    juce::AudioBuffer<float> b (2, frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, (float) (0.7 * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 * (c + 1)) * i / rate) * std::exp (-0.2 * i / rate)));
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto out = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, 2, 24, {}, 0));
    if (writer != nullptr)
    {
        out.release();
        writer->writeFromAudioSampleBuffer (b, 0, frames);
    }
    return file;
}

// A library that answers every search with the same 50 sounds at once.
class FiftySounds : public VeskSearchSource
{
public:
    explicit FiftySounds (const juce::File& file)
    {
        for (int i = 0; i < 50; ++i)
        {
            VeskSound s;
            s.setProperty ("veskUUID", "bench-" + juce::String (i));
            s.setProperty ("filename", "Bench_Sound_" + juce::String (i) + ".wav");
            s.setProperty ("filePath", file.getFullPathName());
            s.setProperty ("description", "a tone for the window's figures, number " + juce::String (i));
            s.setProperty ("category", "TONES");
            s.setProperty ("library", "Benchmarks");
            s.setProperty ("durationSeconds", 10.0);
            s.setProperty ("sampleRate", 48000);
            s.setProperty ("bitDepth", 24);
            s.setProperty ("channelNumber", "2");
            sounds.add (s);
        }
    }
    void getNextBlock (int, BlockCallback callback) override
    {
        exhausted = true;
        callback (0, sounds);
    }
    juce::Array<VeskSound> sounds;
};

// The application's window with the real main component, its database left
// unstarted, docks registered and a sound on the waveform.
struct MainWindowRig
{
    MainWindowRig()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (cache.getLookAndFeel (LookAndFeelType::Main));
        skins.addListener (&cache);
        cache.skinChanged (skins);
        if (auto* fonts = Fonts::getInstance())
            juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (fonts->getRegularFont16().getTypefacePtr());

        window = std::make_unique<MainWindow> ("Orvanta", cache, skins, manager, VeskComponent::factory (nullptr));
        window->setUsingNativeTitleBar (true);
        component = dynamic_cast<VeskComponent*> (window->getMainComponent()->getWorkspace());
        component->stopTimer (VeskComponent::startup);
        window->setBounds (0, 0, 1920, 1080);
        window->setVisible (true);
        component->initMainWindow();
        window->getMainComponent()->setSize (1920, 1080);

        const auto file = writeTone (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bench-tone.wav"), 10.0);

        // A full results table, its first row selected.
        auto& search = component->getSearchManager();
        auto* library = new FiftySounds (file);
        library->enabled = true;
        search.addSource (library);
        search.search ({});
        search.getNextBlock();
        component->getResultsPanel().getTable().selectRow (0);

        VeskSound sound;
        sound.setProperty ("veskUUID", "bench-1");
        sound.setProperty ("filePath", file.getFullPathName());
        sound.setProperty ("durationSeconds", 10.0);
        sound.setProperty ("sampleRate", 48000);
        sound.setProperty ("bitDepth", 24);
        sound.setProperty ("channelNumber", "2");
        component->getSoundLoader().loadFile (sound, true);
        pumpUntil ([this] { return component->getSoundLoader().getCurrentClip() != nullptr; }, 10000);
        component->reloadAudioForCurrentSound();
        pumpUntil ([] { return false; }, 500); // the thumbnail fills
    }

    ~MainWindowRig()
    {
        window = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    LookAndFeelCache cache;
    SkinController skins;
    juce::ApplicationCommandManager manager;
    std::unique_ptr<MainWindow> window;
    VeskComponent* component = nullptr;
};

std::unique_ptr<MainWindowRig> theRig; // gone before the framework is shut down

// Counts the requests the application sends to the X server while it lives
// and reports them per iteration.
class XRequestCounter
{
public:
    explicit XRequestCounter (benchmark::State& s)
        : state (s)
        , display (juce::XWindowSystem::getInstance()->getDisplay())
        , first (display != nullptr ? XNextRequest (display) : 0)
    {
    }

    ~XRequestCounter()
    {
        if (display != nullptr)
            state.counters["xRequests"] = benchmark::Counter ((double) (XNextRequest (display) - first), benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& state;
    ::Display* display;
    unsigned long first;
};

MainWindowRig& rig()
{
    if (theRig == nullptr)
        theRig = std::make_unique<MainWindowRig>();
    return *theRig;
}

void FullRepaintOfTheMainWindow (benchmark::State& state)
{
    auto& main = *rig().window->getMainComponent();
    juce::Image image (juce::Image::ARGB, main.getWidth(), main.getHeight(), true);
    const XRequestCounter requests (state);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        main.paintEntireComponent (g, false);
    }
    state.counters["width"] = main.getWidth();
    state.counters["height"] = main.getHeight();
}
BENCHMARK (FullRepaintOfTheMainWindow)->Unit (benchmark::kMillisecond);

void RelayoutOfAWindowResize (benchmark::State& state)
{
    auto& main = *rig().window->getMainComponent();
    bool large = false;
    {
        const XRequestCounter requests (state);
        for (auto _ : state)
        {
            large = ! large;
            main.setSize (large ? 1920 : 1600, large ? 1080 : 900);
        }
    }
    main.setSize (1920, 1080);
}
BENCHMARK (RelayoutOfAWindowResize)->Unit (benchmark::kMillisecond);

// The share of the two largest panels in a resize.
template <typename GetPanel>
void relayoutOf (benchmark::State& state, GetPanel getPanel)
{
    auto& panel = getPanel (*rig().component);
    const auto bounds = panel.getBounds();
    bool large = false;
    {
        const XRequestCounter requests (state);
        for (auto _ : state)
        {
            large = ! large;
            panel.setSize (bounds.getWidth() - (large ? 0 : 320), bounds.getHeight() - (large ? 0 : 180));
        }
    }
    panel.setBounds (bounds);
}

void RelayoutOfTheResultsTable (benchmark::State& state)
{
    relayoutOf (state, [] (VeskComponent& c) -> juce::Component& { return c.getResultsPanel(); });
}
BENCHMARK (RelayoutOfTheResultsTable)->Unit (benchmark::kMillisecond);

void RelayoutOfTheFileInfoPanel (benchmark::State& state)
{
    relayoutOf (state, [] (VeskComponent& c) -> juce::Component& { return c.getMetaDataPanel(); });
}
BENCHMARK (RelayoutOfTheFileInfoPanel)->Unit (benchmark::kMillisecond);

void RelayoutOfTheWaveform (benchmark::State& state)
{
    relayoutOf (state, [] (VeskComponent& c) -> juce::Component& { return c.getWaveform(); });
}
BENCHMARK (RelayoutOfTheWaveform)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // Options, caches and the window state live under the home folder: a
    // temporary one keeps the user's own untouched.
    const benchmarks::TemporaryHome home;
    if (! home.isValid())
        return 1;

    XSetErrorHandler (ignoreXError);
    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        theRig = nullptr;
    }
    return 0;
}
