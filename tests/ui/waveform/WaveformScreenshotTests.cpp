#include "WaveformTestSupport.h"

#include "../LookTestHelpers.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

using namespace orvanta::test;

// Paints the waveform view with a loaded sound, a selection and two fades
// into a picture under the test folder (screenshots/waveform-view.png), to
// be looked at; the checks below are what the picture must show.
TEST (WaveformScreenshot, LoadedSoundWithSelectionAndFades)
{
    looktest::DefaultLookAndFeel lf;
    WaveformRig rig;
    const auto file = writeToneWav (rig.folder.getChildFile ("Door Slam.wav"), 6.0);
    ASSERT_TRUE (rig.load (localSoundFor (file, 6.0)));
    rig.view->setChannels ({ true, true }, { "L", "R" });
    rig.setSelection (1.5, 4.5, 0.75, 1.0);
    rig.audio.transportSource->setPosition (2.5);
    rig.view->getFadeOverlay().updatePlayheadPosition();

    auto& thumbnail = rig.view->getThumbnail();
    ASSERT_TRUE (pumpUntil ([&] { return thumbnail.getNumThumbnails() == 1 && thumbnail.getThumbnail (0)->isFullyLoaded(); }, 10000));
    pumpFor (50);
    juce::Image image (juce::Image::ARGB, rig.view->getWidth(), rig.view->getHeight(), true);
    {
        juce::Graphics g (image);
        rig.view->paintEntireComponent (g, false);
    }
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots/waveform-view.png");
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    {
        juce::FileOutputStream stream (out);
        juce::PNGImageFormat png;
        ASSERT_TRUE (png.writeImageToStream (image, stream));
    }
    std::cout << "screenshot: " << out.getFullPathName() << std::endl;

    // Inside the selection the waveform stands out of the background at the
    // middle of the left lane; outside the selection it is dimmed away.
    const int laneMiddle = 22 + (330 - 43) / 4;
    auto contrast = [&] (double t)
    {
        const int x = rig.view->timeToX (t);
        return std::abs (image.getPixelAt (x, laneMiddle).getBrightness() - image.getPixelAt (x, 30).getBrightness());
    };
    EXPECT_GT (contrast (3.0), 0.05f);
    EXPECT_LT (contrast (0.5), 0.02f);
}
