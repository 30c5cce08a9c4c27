#include "SilentOutputDevice.h"
#include "VeskComponentFixture.h"
#include "playback/AudioDeviceMonitor.h"

using orvanta::test::pumpUntil;
using orvanta::test::VeskComponentTest;

namespace
{
// The device the test opens outlives no test: one meter for the process.
orvanta::test::OutputMeter& meter()
{
    static orvanta::test::OutputMeter m;
    return m;
}
} // namespace

TEST_F (VeskComponentTest, WithoutAnOutputDeviceTheStatusBarSaysSoAndNothingPlays)
{
    // The device stays as the test leaves it: nothing re-opens a default one.
    Options::setBool ("FollowSystemOutputDevice", false);
    auto& devices = app->getDeviceManager();
    devices.closeAudioDevice();
    ASSERT_FALSE (AudioDeviceMonitor::hasOutputDevice (devices));

    auto& bar = component->getStatusBar();
    ASSERT_TRUE (pumpUntil ([&] { return bar.isOutputDeviceMissing(); }, 5000)) << "the bar never told that no device is open";
    EXPECT_EQ (bar.getOutputDeviceLabel().getText(), StatusBar::noOutputDeviceText);

    ASSERT_TRUE (orvanta::test::loadTestTone (*component));
    auto& transport = component->getTransport();
    transport.play();
    EXPECT_FALSE (transport.isPlaying()) << "a sound nobody can hear is not shown as playing";
    EXPECT_FALSE (transport.playButton.getToggleState()) << "the play button does not turn to Stop";
    EXPECT_TRUE (bar.getOutputDeviceLabel().isVisible());
    EXPECT_FALSE (bar.getOutputDeviceLabel().getBounds().isEmpty()) << "the notice has room in the bar";

    // An output device that opens takes the notice away and lets the sound play.
    devices.addAudioDeviceType (std::make_unique<orvanta::test::SilentDeviceType> (meter()));
    devices.setCurrentAudioDeviceType ("Silent", true);
    ASSERT_TRUE (AudioDeviceMonitor::hasOutputDevice (devices));
    ASSERT_TRUE (pumpUntil ([&] { return ! bar.isOutputDeviceMissing(); }, 5000)) << "the notice stayed after a device opened";

    transport.play();
    EXPECT_TRUE (transport.isPlaying());
    EXPECT_TRUE (transport.playButton.getToggleState());
    EXPECT_TRUE (pumpUntil ([] { return meter().peak.load() > 0.1f; }, 5000)) << "the device never heard the tone";
    transport.stop();
    devices.closeAudioDevice();
}
