/*
 * Builds a working waveform area for UI tests from generated sound files, a sound loader, a
 * transport and a thread that stands in for the audio device. A test writes a tone, describes it
 * in a sound record and passes that to the rig's load, which waits for the loader, builds the
 * audio sources and then connects the transport. The device thread reads the same transport source
 * that load rebuilds, so it has to be stopped before the sources change or go away. The mouse
 * helpers call a component's handlers directly, without going through the desktop.
 */
#include "WaveformTestSupport.h"

#include "playback/LoopingAudioSource.h"
#include "playback/ReversibleAudioTransportSource.h"

#include <support/TestSupport.h>

#include <cmath>
#include <cstdlib>

namespace orvanta::test
{
juce::File writeToneWav (const juce::File& file, double seconds, int channels, double rate)
{
    // The cast drops a partial frame: 0.5 s at 48000 gives 24000 frames.
    const int frames = (int) (seconds * rate);
    juce::AudioBuffer<float> b (channels, frames);
    // Channel c carries 220 * (c + 1) Hz, so 220 and 440 Hz in stereo, which lets a test tell the
    // channels apart. The peak starts at 0.8 and falls to about 0.59 after one second.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, (float) (0.8 * std::exp (-0.3 * i / rate) * std::sin (2.0 * juce::MathConstants<double>::pi * (220.0 * (c + 1)) * i / rate)));
    file.getParentDirectory().createDirectory();
    // A JUCE file stream opens an existing file at its end, so an old file would be appended to
    // rather than replaced.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out.get(), rate, (unsigned int) channels, 16, {}, 0));
    if (writer != nullptr)
    {
        // The writer owns the stream once it has been created; until then out must keep it, so
        // that a failed creation still frees it. The writer's destructor completes the WAV header,
        // so the file is ready when the function returns.
        out.release();
        writer->writeFromAudioSampleBuffer (b, 0, frames);
    }
    return file;
}

// The record is filled from the arguments, not from the file: the caller must pass the duration
// and channels it wrote, and the file must be at 48000 Hz. The id comes from the file name alone,
// so equal names in different folders share an id.
VeskSound localSoundFor (const juce::File& file, double seconds, int channels)
{
    VeskSound s;
    s.setProperty ("veskUUID", "u-" + file.getFileName());
    s.setProperty ("filePath", file.getFullPathName());
    s.setProperty ("durationSeconds", seconds);
    s.setProperty ("sampleRate", 48000);
    s.setProperty ("channelNumber", juce::String (channels));
    return s;
}

WaveformRig::WaveformRig()
    : folder (makeTempFolder ("waveform"))
    , exporter (folder.getChildFile ("export/Door.wav"))
{
    // The variable applies to the whole process and is set before the view exists, so temporary
    // files made from here on can go below the test home.
    const auto tmp = testHome().getChildFile ("tmp");
    tmp.createDirectory();
    ::setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);
    // The fake exporter writes into this folder without creating it.
    exporter.file.getParentDirectory().createDirectory();
    view = std::make_unique<WaveformComponent> (loader, *audio.transportSource, transport, exporter, nullptr);
    view->setBounds (0, 0, 1600, 330);
}

namespace
{
// Reads 512 frames and then waits about 1 ms. At 48 kHz a block holds about 10.7 ms of sound,
// hence faster than real time.
class PullingThread : public juce::Thread
{
public:
    explicit PullingThread (juce::AudioSource& s)
        : juce::Thread ("FakeDevice")
        , source (s)
    {
    }
    void run() override
    {
        juce::AudioBuffer<float> block (2, 512);
        while (! threadShouldExit())
        {
            block.clear();
            source.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
            wait (1);
        }
    }
    juce::AudioSource& source;
};
} // namespace

void WaveformRig::startDevice()
{
    if (device == nullptr)
    {
        device = std::make_unique<PullingThread> (*audio.transportSource);
        device->startThread();
    }
}

// The thread has to end before its object is deleted; a second call finds a null device and does
// nothing.
void WaveformRig::stopDevice()
{
    if (device != nullptr)
        device->stopThread (2000);
    device.reset();
}

WaveformRig::~WaveformRig()
{
    // A stop completes through pulled blocks, so the thread runs around it even if the test never
    // started one. Then the sources are unhooked, and the view goes before the objects it was
    // given.
    startDevice();
    audio.transportSource->stop();
    stopDevice();
    transport.setTransportSources (nullptr, nullptr);
    view.reset();
}

bool WaveformRig::load (const VeskSound& sound)
{
    // What the main component does before another sound replaces the clip.
    if (transport.isPlaying())
    {
        startDevice();
        audio.transportSource->stop();
        stopDevice();
    }
    transport.setTransportSources (nullptr, nullptr);
    transport.selectedClipCleared();
    view->selectedClipCleared();
    bool finished = false;
    struct Waiter : VeskSoundLoaderListener
    {
        bool* flag;
        void soundLoaderFinished (VeskSoundLoader*, int) override { *flag = true; }
    } waiter;
    // The waiter lives on this stack frame, so it is removed from the loader before either return,
    // also after a timeout.
    waiter.flag = &finished;
    loader.addListener (&waiter);
    loader.loadFile (sound, true);
    const bool done = pumpUntil ([&] { return finished; }, 10000);
    loader.removeListener (&waiter);
    if (! done || loader.getCurrentClip() == nullptr)
        return false;

    if (! audio.loadFilesIntoAudioSources (loader.getCurrentClip()->sound, loader.getExpectedLength()))
        return false;
    audio.transportSource->prepareToPlay (512, 48000.0);
    transport.selectedClipChanged (loader.getCurrentClip());
    transport.setStartPosition (0.0);
    transport.setTransportSources (audio.transportSource.get(), audio.loopingSource.get());
    // This method does not hand the clip to the view itself; the pump gives pending messages time
    // to run, and the comparison below checks that the view has it.
    pumpFor (20);
    return view->getCurrentClip() == loader.getCurrentClip();
}

// Needs a loaded clip, since clip() dereferences the loader's current one. The old start and end
// stay stored; the valid flag alone switches the selection off.
void WaveformRig::clearSelection()
{
    clip().state.setProperty (ClipModel::selectionValidId, 0, nullptr);
    clip().getFadeIn().setProperty (FadeSettings::fadeDurationId, 0.0, nullptr);
    clip().getFadeOut().setProperty (FadeSettings::fadeDurationId, 0.0, nullptr);
}

// The properties change one at a time, so a listener can see the new start together with the old
// end. Values are stored as given, without clamping or undo.
void WaveformRig::setSelection (double start, double end, double fadeIn, double fadeOut)
{
    auto& c = clip();
    c.state.setProperty (ClipModel::selectionValidId, 1, nullptr);
    c.state.setProperty (ClipModel::selectionStartId, start, nullptr);
    c.state.setProperty (ClipModel::selectionEndId, end, nullptr);
    c.getFadeIn().setProperty (FadeSettings::fadeDurationId, fadeIn, nullptr);
    c.getFadeOut().setProperty (FadeSettings::fadeDurationId, fadeOut, nullptr);
}
} // namespace orvanta::test

namespace orvanta::test
{
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos, juce::ModifierKeys mods, int clicks)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // The last argument marks the event as dragged when the position differs from the press, so a
    // drag that returns to its start reports false.
    return juce::MouseEvent (source, pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPos, now, clicks, pos != downPos);
}

void drag (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> steps)
{
    c.mouseDown (mouseEvent (c, from, from));
    juce::Point<float> last = from;
    for (auto p : steps)
    {
        c.mouseDrag (mouseEvent (c, p, from));
        last = p;
    }
    // The release carries no button modifier and lands on the last step. With no steps, as in
    // click, that is the press point and mouseDrag is not called.
    c.mouseUp (mouseEvent (c, last, from, juce::ModifierKeys()));
}

void click (juce::Component& c, juce::Point<float> at) { drag (c, at, {}); }
} // namespace orvanta::test
