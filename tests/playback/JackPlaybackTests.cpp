#include "PlaybackTestHelpers.h"

#include "platform/process/LaunchedProcess.h"
#include "playback/AudioDeviceMonitor.h"
#include "playback/PlaybackDeviceCallback.h"
#include "playback/VeskAudio.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

using namespace playbacktest;

namespace
{
juce::File findJackd()
{
    for (auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin"), ":", {}))
    {
        const auto candidate = juce::File::createFileWithoutCheckingPath (dir).getChildFile ("jackd");
        if (dir.isNotEmpty() && candidate.existsAsFile())
            return candidate;
    }
    return {};
}

// A JACK server on the dummy driver (no hardware), under a name of this
// test's own so that tests running side by side never share a server.
// Stopped by its pid when the object goes.
class DummyJackServer
{
public:
    explicit DummyJackServer (const juce::File& jackd)
        : name ("orvanta-test-" + juce::String ((int) ::getpid()) + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
    {
        // Every JACK client of this process, JUCE's included, talks to this
        // server, and none starts a server of its own.
        ::setenv ("JACK_DEFAULT_SERVER", name.toRawUTF8(), 1);
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
        started =
            process.start ({ jackd.getFullPathName().toStdString(), "--no-realtime", "-n", name.toStdString(), "-d", "dummy", "-r", "48000", "-p", "512" },
                           LaunchedProcess::Options { true });
    }

    ~DummyJackServer()
    {
        if (process.isStarted() && process.isRunning())
        {
            process.terminate();
            if (! process.waitForExit (10000))
            {
                process.kill();
                process.waitForExit (5000);
            }
        }
    }

    LaunchedProcess process;
    juce::String name;
    bool started = false;
};

juce::File writeTone (const juce::File& file)
{
    juce::AudioBuffer<float> b (2, 96000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, 0.25f * std::sin ((float) i * 0.05f));
    juce::WavAudioFormat wav;
    EXPECT_TRUE (writeAudioFile (file, wav, b, 48000.0, 16));
    return file;
}
} // namespace

TEST (JackPlayback, ALocalSoundPlaysOnAJackDummyDevice)
{
    const auto jackd = findJackd();
    if (jackd == juce::File())
        GTEST_SKIP() << "jackd is not installed (Debian package jackd2)";

    DummyJackServer server (jackd);
    ASSERT_TRUE (server.started) << server.process.getLastError();

    juce::AudioDeviceManager devices;
    std::unique_ptr<juce::AudioIODeviceType> jackType (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    ASSERT_NE (jackType, nullptr) << "this build has no JACK device type";
    auto* type = jackType.get();
    devices.addAudioDeviceType (std::move (jackType));

    // The server is up once JUCE's device type lists its ports as a device.
    ASSERT_TRUE (orvanta::test::pumpUntil (
        [&]
        {
        if (! server.process.isRunning())
            return true;
        type->scanForDevices();
        return ! type->getDeviceNames (false).isEmpty();
        },
        20000))
        << "the JACK server never came up";
    ASSERT_TRUE (server.process.isRunning()) << "jackd ended at start";
    ASSERT_FALSE (type->getDeviceNames (false).isEmpty()) << "the JACK server never came up";

    devices.setCurrentAudioDeviceType (type->getTypeName(), true);
    auto setup = devices.getAudioDeviceSetup();
    setup.outputDeviceName = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];
    setup.inputDeviceName = {};
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.useDefaultOutputChannels = true;
    ASSERT_EQ (devices.setAudioDeviceSetup (setup, true), juce::String());
    ASSERT_TRUE (AudioDeviceMonitor::hasOutputDevice (devices));

    // The chain the application plays through, over a local file.
    const auto file = writeTone (orvanta::test::makeTempFolder ("jack").getChildFile ("Tone.wav"));
    VeskSound sound;
    sound.tree = juce::ValueTree (VeskSound::treeType);
    sound.setProperty ("filePath", file.getFullPathName());
    VeskAudio engine;
    ASSERT_TRUE (engine.loadFilesIntoAudioSources (sound, 0));
    engine.setSelectedChannels ({ true, true });
    engine.loopingSource->setPlayRange (0.0, 2.0);

    juce::AudioSourcePlayer player;
    juce::CriticalSection playerLock;
    PlaybackDeviceCallback callback (player, playerLock, [&] { return engine.transportSource.get(); });
    player.setSource (engine.transportSource.get());
    devices.addAudioCallback (&callback);

    engine.transportSource->start();
    EXPECT_TRUE (engine.transportSource->isPlaying());
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return engine.transportSource->getCurrentPosition() > 0.1; }, 10000))
        << "the transport's position never moved";

    engine.transportSource->stop();
    devices.removeAudioCallback (&callback);
    player.setSource (nullptr);
    devices.closeAudioDevice();
}
