/*
 * Checks that WaveformExportBridge gives the same answers as the ExportController behind it and
 * passes the controller's progress on to the bridge's own listeners.
 */
#include "app/WaveformExportBridge.h"
#include "export/VeskAudioExporter.h"
#include "export/VeskSpotting.h"
#include "playback/VeskSoundLoader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Keeps the total progress and packs a failure into one number: error 2 with code 5 is 205, which
// is unambiguous while codes stay within 0 to 99.
struct Recorder : DragExportController::Listener
{
    void exportProgressUpdated (float total, float) override { progress.add (total); }
    void exportFailedWithError (int error, int code) override { failures.add (error * 100 + code); }
    juce::Array<float> progress;
    juce::Array<int> failures;
};
} // namespace

TEST (WaveformExportBridge, PassesTheControllersNoticesAndAsksItForTheWaveformsDestination)
{
    VeskSoundLoader loader;
    VeskSpotting spotting;
    ExportController controller (&loader, &spotting, nullptr);
    WaveformExportBridge bridge (controller);
    Recorder recorder;
    bridge.addListener (&recorder);

    EXPECT_EQ (bridge.getExportTarget ("Waveform"), controller.getExportTarget ("Waveform"));
    EXPECT_EQ (bridge.isHighQualityDownload ("Waveform"), controller.isHighQualityDownload ("Waveform"));

    controller.exportProgress (&controller.getExporter(), 0.5f);
    ASSERT_EQ (recorder.progress.size(), 1);
    EXPECT_FLOAT_EQ (recorder.progress[0], 0.5f);

    // Without a loaded sound a drag exports nothing and is not left running.
    bridge.exportTo ("Waveform", false, 1);
    EXPECT_FALSE (bridge.isExporting());
    // The recorder is destroyed before the bridge, being declared after it, so it leaves the
    // listeners first.
    bridge.removeListener (&recorder);
}
