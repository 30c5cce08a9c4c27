#pragma once

#include "playback/ClipModel.h"
#include "playback/FadeSettings.h"
#include "playback/VeskAudio.h"
#include "playback/VeskSoundLoader.h"
#include "ui/waveform/DragExportController.h"
#include "ui/waveform/TransportComponent.h"
#include "ui/waveform/WaveformComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace orvanta::test
{
// An export controller that writes its file only when told, so that a test
// decides when an export completes, fails or is cancelled.
class FakeExportController : public DragExportController
{
public:
    explicit FakeExportController (const juce::File& exportFile)
        : file (exportFile)
    {
    }

    juce::String getExportTarget (const juce::String&) override { return "Drag & Drop"; }
    bool isHighQualityDownload (const juce::String&) override { return false; }
    void exportTo (const juce::String& sourceName, bool, int flag) override
    {
        lastSource = sourceName;
        lastFlag = flag;
        ++exportCalls;
        exporting = true;
        file.replaceWithText ("partial");
        callListeners ([] (Listener& l) { l.exportStarted (false); });
        callListeners ([] (Listener& l) { l.exportProgressUpdated (0.5f, 0.5f); });
    }
    bool isExporting() const override { return exporting; }
    void cancelExport() override
    {
        ++cancelCalls;
        if (! exporting)
            return;
        exporting = false;
        callListeners ([] (Listener& l) { l.exportCanceled(); });
    }
    juce::String getExportFilePath() const override { return file.getFullPathName(); }

    void complete()
    {
        exporting = false;
        file.replaceWithText ("finished export");
        callListeners ([this] (Listener& l) { l.exportCompleted (juce::StringArray (file.getFullPathName())); });
    }
    void fail()
    {
        exporting = false;
        callListeners ([] (Listener& l) { l.exportFailedWithError (3, 7); });
    }

    juce::File file;
    juce::String lastSource;
    int lastFlag = -1;
    int exportCalls = 0;
    int cancelCalls = 0;
    bool exporting = false;
};

// A stereo 48 kHz WAV of a decaying sine in each channel.
juce::File writeToneWav (const juce::File& file, double seconds, int channels = 2, double rate = 48000.0);

// A local sound record for a file.
VeskSound localSoundFor (const juce::File& file, double seconds, int channels = 2);

// The waveform area as the main component puts it together: sound loader,
// audio engine, transport bar and waveform view over a fake exporter.
struct WaveformRig
{
    WaveformRig();
    ~WaveformRig();

    // Loads a sound through the loader, builds the chain and hands the clip
    // over the way the main component does; true when the view shows it.
    bool load (const VeskSound& sound);

    ClipModel& clip() { return *loader.getCurrentClip(); }

    // A thread that pulls the chain the way the audio device does (faster
    // than real time), so that stops, fades and range ends happen.
    void startDevice();
    void stopDevice();
    std::unique_ptr<juce::Thread> device;
    void setSelection (double start, double end, double fadeIn = 0.0, double fadeOut = 0.0);
    // A new clip selects the whole sound; this leaves it without selection.
    void clearSelection();

    juce::File folder;
    VeskSoundLoader loader;
    VeskAudio audio;
    TransportComponent transport { &loader };
    FakeExportController exporter;
    std::unique_ptr<WaveformComponent> view;
};
} // namespace orvanta::test

namespace orvanta::test
{
// Synthetic mouse events for calling a component's handlers directly: a
// press at downPos and the current position at pos.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::Point<float> downPos,
                             juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1);

// Runs a press, drag steps and a release over a component.
void drag (juce::Component& c, juce::Point<float> from, std::initializer_list<juce::Point<float>> steps);
void click (juce::Component& c, juce::Point<float> at);
} // namespace orvanta::test
