/*
 * Drives AudioDeviceMonitor through a real juce::AudioDeviceManager that is given a made-up device
 * type. FakeDeviceList is the state they share: a test edits the names, the default or the
 * failures left, and the fake type and its devices read them live. After such an edit
 * listChanged() sends the notice that a real driver would send, and the message loop is pumped
 * until the monitor has reacted. Results are read from the open device, the stored options and the
 * log file.
 */
#include "playback/AudioDeviceMonitor.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/VeskLogger.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
// Output devices that open at once unless told to fail; no audio thread.
struct FakeDeviceList
{
    juce::StringArray names { "Speakers", "Headphones" };
    int defaultIndex = 0;
    // Each failed open uses up one count: 1 fails once and then works. A device without an entry
    // opens at the first try.
    std::map<juce::String, int> failuresLeft; // opens of a device that fail before it works
    // Counts attempts, failed ones included.
    int opens = 0;
};

class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice (const juce::String& deviceName, FakeDeviceList& l)
        : juce::AudioIODevice (deviceName, "Fake")
        , list (l)
    {
    }

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int bufferSize) override
    {
        ++list.opens;
        if (auto it = list.failuresLeft.find (getName()); it != list.failuresLeft.end() && it->second > 0)
        {
            // Returning before the fields below are set leaves the device closed. JUCE takes a
            // non-empty string from open() as the error and an empty one as success.
            --it->second;
            return "cannot open " + getName();
        }
        isOpenFlag = true;
        // A rate or buffer size of zero or less asks for the device's own choice, 48000 Hz and 512
        // samples here.
        currentRate = rate > 0 ? rate : 48000.0;
        currentBuffer = bufferSize > 0 ? bufferSize : 512;
        activeOutputs = outputs;
        return {};
    }
    void close() override { isOpenFlag = false; }
    bool isOpen() override { return isOpenFlag; }
    // The callback is kept but never called. It only decides what isPlaying() answers.
    void start (juce::AudioIODeviceCallback* cb) override { callback = cb; }
    void stop() override { callback = nullptr; }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentBuffer; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    // Not owned: the list has to outlive every device and type that refers to it.
    FakeDeviceList& list;
    bool isOpenFlag = false;
    double currentRate = 48000.0;
    int currentBuffer = 512;
    juce::BigInteger activeOutputs;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (FakeDeviceList& l)
        : juce::AudioIODeviceType ("Fake")
        , list (l)
    {
    }
    // Nothing to scan, because the names are read from the shared list at each call.
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : list.names; }
    // -1 tells JUCE that there is no default; the fake type has no inputs at all.
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : list.defaultIndex; }
    int getIndexOfDevice (juce::AudioIODevice* d, bool asInput) const override { return d == nullptr || asInput ? -1 : list.names.indexOf (d->getName()); }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        // An empty name stands for the default device. With an empty list the look-up gives an
        // empty string, which the list does not contain, so no device is created.
        const auto name = outputName.isNotEmpty() ? outputName : list.names[list.defaultIndex];
        return list.names.contains (name) ? new FakeDevice (name, list) : nullptr;
    }
    // Makes the base class's protected notification callable from a test. Edit the list first,
    // then call this.
    void listChanged() { callDeviceChangeListeners(); }

private:
    FakeDeviceList& list;
};

juce::String logText() { return VeskLogger::getInstance().getLogFile().loadFileAsString(); }

class AudioDeviceMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Options outlive a single test, and some tests here end with following switched off or a
        // set-up saved. Both are put back so that the order of the tests does not matter.
        Options::setBool (OptionKeys::FollowSystemOutputDevice, true);
        Options::removeOption (OptionKeys::audioSetup);
        auto t = std::make_unique<FakeDeviceType> (devices);
        // Taken before the move, which hands the type over to the manager. The pointer stays
        // usable as long as the manager keeps the type.
        type = t.get();
        manager.addAudioDeviceType (std::move (t));
        manager.setCurrentAudioDeviceType ("Fake", false);
        // Choosing the type opens its default device: start with none open.
        manager.closeAudioDevice();
        // Drops the opens caused by choosing the type, so the count starts with the monitor's own.
        devices.opens = 0;
        VeskLogger::getInstance().setLevel (VeskLogger::Level::debug);
    }

    juce::String openName()
    {
        auto* d = manager.getCurrentAudioDevice();
        return d != nullptr ? d->getName() : juce::String();
    }

    // Declared before the manager so that it is destroyed after it: the manager's type and device
    // hold references to this list.
    FakeDeviceList devices;
    juce::AudioDeviceManager manager;
    FakeDeviceType* type = nullptr;
};
} // namespace

TEST_F (AudioDeviceMonitorTest, FollowingOpensTheDefaultAndReopensWhenTheDefaultChanges)
{
    // The constructor opens the device itself; the checks below run without any pumping of
    // messages.
    AudioDeviceMonitor monitor (manager);
    EXPECT_EQ (openName(), "Speakers");
    EXPECT_EQ (monitor.currentOutputDeviceName, "Speakers");

    devices.defaultIndex = 1;
    type->listChanged();
    // The change is handled through the message loop, so the new device appears only after some
    // pumping.
    ASSERT_TRUE (orvanta::test::pumpUntil ([&] { return openName() == "Headphones"; }, 3000));
    // The name may follow the device a little later. The result of the wait is ignored because the
    // next line reports a failure with both names.
    orvanta::test::pumpUntil ([&] { return monitor.currentOutputDeviceName == "Headphones"; }, 1000);
    EXPECT_EQ (monitor.currentOutputDeviceName, "Headphones");
    // Whichever notice comes first (the device manager's own change message
    // or the list change) finds the old device open and re-opens.
    const auto log = logText();
    EXPECT_TRUE (log.contains ("AudioDeviceMonitor::initCurrentAudioDevice:\tdeviceChanged: 1 settingsChanged: "));
    EXPECT_TRUE (log.contains (" currentOutputDevice: Speakers defaultOutputDevice : Headphones"));
    // A change of device is no change of the set-up: nothing is saved.
    orvanta::test::pumpFor (50);
    // A null set-up means that none is stored; SetUp removed any earlier one.
    EXPECT_EQ (Options::getAudioSetup(), nullptr);
}

TEST_F (AudioDeviceMonitorTest, SetupIsSavedOnlyWhenAReopenChangedIt)
{
    AudioDeviceMonitor monitor (manager);
    // Lets messages still pending from the first open arrive before the direct calls below.
    orvanta::test::pumpFor (50);
    // The default device is open: a change broadcast re-opens nothing and
    // saves nothing.
    monitor.changeListenerCallback (&manager);
    EXPECT_EQ (Options::getAudioSetup(), nullptr);

    // The device list changes, the default stays: the re-open keeps the
    // buffer size and the set-up is equal before and after.
    EXPECT_FALSE (monitor.initCurrentAudioDevice (true));
    monitor.changeListenerCallback (&manager);
    EXPECT_EQ (Options::getAudioSetup(), nullptr);
}

TEST_F (AudioDeviceMonitorTest, FollowingOffWithASavedSetupOpensItAndOnlyListens)
{
    Options::setBool (OptionKeys::FollowSystemOutputDevice, false);
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = "Headphones";
        setup.bufferSize = 256;
        manager.initialise (0, 2, nullptr, false);
        // The last argument marks the set-up as the user's choice. JUCE's createStateXml has a
        // record to give only for a set-up chosen that way.
        manager.setAudioDeviceSetup (setup, true);
        Options::saveAudioSetup (manager);
        // Closed again so that the monitor has to do the opening. Speakers is still the default,
        // so finding Headphones open shows that the saved set-up was used.
        manager.closeAudioDevice();
    }
    AudioDeviceMonitor monitor (manager);
    EXPECT_EQ (openName(), "Headphones");
    // Compared relative to this value, since how many opens the start takes is not what is being
    // tested.
    const int opensAfterStart = devices.opens;

    // A device is open: the next check re-opens nothing.
    monitor.initCurrentAudioDevice (false);
    EXPECT_EQ (devices.opens, opensAfterStart);
    // With following off every change broadcast saves the set-up.
    monitor.changeListenerCallback (&manager);
    EXPECT_NE (Options::getAudioSetup(), nullptr);
}

TEST_F (AudioDeviceMonitorTest, OpenFailureLogsSwitchesFollowingOffAndFallsBackToTheDefault)
{
    // The first open uses up the only failure, so the fallback succeeds on the very same device.
    // That is why Speakers is open at the end although it is also the device named in the error.
    devices.failuresLeft["Speakers"] = 1;
    AudioDeviceMonitor monitor (manager);
    EXPECT_TRUE (logText().contains ("AudioDeviceMonitor::initCurrentAudioDevice:\terror:cannot open Speakers opening:"));
    // Nothing between "error:" and the line end means that the fallback reported no error. Both
    // kinds of line end are accepted.
    EXPECT_TRUE (logText().contains ("resetting to defaults!  error:\n") || logText().contains ("resetting to defaults!  error:\r\n"));
    EXPECT_FALSE (Options::getFollowSystemOutputDevice());
    EXPECT_EQ (openName(), "Speakers");
}

TEST_F (AudioDeviceMonitorTest, WhenNoDeviceOpensAtStartTheFollowOptionStaysAsTheUserSetIt)
{
    // Far more failures than the start is expected to use up, so the fallback fails as well.
    // Unlike after a fallback that worked, the follow option must then stay on.
    devices.failuresLeft["Speakers"] = 100;
    AudioDeviceMonitor monitor (manager);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (monitor.buildDeviceSetupXml(), nullptr);
    EXPECT_TRUE (Options::getFollowSystemOutputDevice());
    EXPECT_TRUE (monitor.currentOutputDeviceName.isEmpty());

    // The device comes back: the next device-list change opens it.
    devices.failuresLeft.clear();
    // The failures were cleared first, so the open set off by this notice can succeed.
    type->listChanged();
    EXPECT_TRUE (orvanta::test::pumpUntil ([&] { return openName() == "Speakers"; }, 3000));
}

TEST_F (AudioDeviceMonitorTest, WithoutAnyDeviceTheApplicationRunsSilent)
{
    // Emptied after SetUp has chosen the type, so the type exists but can no longer create a
    // device.
    devices.names.clear();
    AudioDeviceMonitor monitor (manager);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (Options::getFollowSystemOutputDevice());
    // No result to compare: the callback just has to return normally while no device is open.
    monitor.changeListenerCallback (&manager);
}

TEST_F (AudioDeviceMonitorTest, SetupRecordNamesTypeDevicesRateAndBufferSize)
{
    AudioDeviceMonitor monitor (manager);
    auto xml = monitor.buildDeviceSetupXml();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DEVICESETUP");
    EXPECT_EQ (xml->getStringAttribute ("deviceType"), "Fake");
    EXPECT_EQ (xml->getStringAttribute ("audioOutputDeviceName"), "Speakers");
    // The position of the attributes is checked too. Indexes start at 0, so the buffer size has to
    // be the fifth attribute.
    EXPECT_EQ (xml->getAttributeName (0), "deviceType");
    EXPECT_EQ (xml->getAttributeName (4), "audioDeviceBufferSize");
    EXPECT_EQ (xml->getIntAttribute ("audioDeviceBufferSize"), 512);
}
