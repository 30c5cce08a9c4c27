/*
 * Opens the audio output device, re-opens it when the system default or the device list changes,
 * and decides whether the resulting set-up is saved. Device work meets in initCurrentAudioDevice,
 * which is entered from construction, from the device manager's change messages and from
 * device-list notifications. Set-up snapshots taken before and after a re-opening are compared to
 * form its result, and changeListenerCallback uses that result to choose whether to save. A
 * manager has to be set before getInstance can build an instance.
 */
#include "playback/AudioDeviceMonitor.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/VeskLogger.h"

namespace
{
juce::AudioDeviceManager* applicationDeviceManager = nullptr;
AudioDeviceMonitor* instance = nullptr;
// True while getInstance runs the constructor, which already opens devices. A nested getInstance
// call then gets nullptr instead of starting a second construction.
bool constructing = false;

const char* const checkPrefix = "AudioDeviceMonitor::initCurrentAudioDevice:";
} // namespace

void AudioDeviceMonitor::setApplicationDeviceManager (juce::AudioDeviceManager* manager) { applicationDeviceManager = manager; }

AudioDeviceMonitor* AudioDeviceMonitor::getInstance()
{
    if (instance == nullptr && ! constructing && applicationDeviceManager != nullptr)
    {
        constructing = true;
        instance = new AudioDeviceMonitor (*applicationDeviceManager);
        constructing = false;
    }
    return constructing ? nullptr : instance;
}

AudioDeviceMonitor::AudioDeviceMonitor (juce::AudioDeviceManager& manager)
    : deviceManager (&manager)
{
    initDeviceManager();
}

AudioDeviceMonitor::~AudioDeviceMonitor()
{
    *alive = false;
    deviceManager->removeChangeListener (this);
    // The stored pointer is only compared until it is found among the manager's present types,
    // since the type object may be gone by now.
    if (listenedType != nullptr)
        for (auto* type : deviceManager->getAvailableDeviceTypes())
            if (type == listenedType)
                type->removeListener (this);
    if (instance == this)
        instance = nullptr;
}

void AudioDeviceMonitor::initDeviceManager()
{
    VeskLogger::getInstance().logDebug ("AudioDeviceMonitor::initDeviceManager:", "Initializing deviceManager...", true);
    deviceManager->addChangeListener (this);
    initCurrentAudioDevice (false);
}

juce::AudioIODeviceType* AudioDeviceMonitor::getCurrentDeviceType()
{
    // Called for its side effect: JUCE builds its list of device types on demand, and without that
    // list there is no type object to return.
    deviceManager->getAvailableDeviceTypes();
    auto* type = deviceManager->getCurrentDeviceTypeObject();
    if (type != nullptr && type != listenedType)
    {
        type->addListener (this);
        listenedType = type;
    }
    return type;
}

std::unique_ptr<juce::XmlElement> AudioDeviceMonitor::buildDeviceSetupXml() const
{
    auto* device = deviceManager->getCurrentAudioDevice();
    if (device == nullptr)
        return nullptr;
    // The names come from the requested set-up, but rate and buffer size come from the open
    // device, which may have settled on other values.
    const auto setup = deviceManager->getAudioDeviceSetup();
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", deviceManager->getCurrentAudioDeviceType());
    xml->setAttribute ("audioOutputDeviceName", setup.outputDeviceName);
    xml->setAttribute ("audioInputDeviceName", setup.inputDeviceName);
    xml->setAttribute ("audioDeviceRate", device->getCurrentSampleRate());
    xml->setAttribute ("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());
    return xml;
}

bool AudioDeviceMonitor::hasOutputDevice (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->getActiveOutputChannels().countNumberOfSetBits() > 0;
}

bool AudioDeviceMonitor::initCurrentAudioDevice (bool settingsChanged)
{
    followSystemOutputDevice = Options::getFollowSystemOutputDevice();
    auto* device = deviceManager->getCurrentAudioDevice();
    const juce::String currentName = device != nullptr ? device->getName() : juce::String();
    juce::String error;
    bool skipToEnd = false;

    if (followSystemOutputDevice)
    {
        juce::String defaultName;
        deviceManager->getAvailableDeviceTypes();
        if (auto* type = deviceManager->getCurrentDeviceTypeObject())
            defaultName = type->getDeviceNames (false)[type->getDefaultDeviceIndex (false)];

        // With "Speakers" open and "Headphones" as default this is true. With "Speakers" as both
        // it is false, and only settingsChanged leads to a re-opening.
        const bool deviceChanged = currentName.isEmpty() || currentName != defaultName;
        VeskLogger::getInstance().logDebug (checkPrefix,
                                            "deviceChanged: " + juce::String ((int) deviceChanged) + " settingsChanged: " + juce::String ((int) settingsChanged)
                                                + " currentOutputDevice: " + currentName + " defaultOutputDevice : " + defaultName,
                                            true);

        if (deviceChanged || settingsChanged)
        {
            if (auto before = buildDeviceSetupXml())
                setupBeforeChange = std::move (before);

            const bool keepBufferSize = settingsChanged && ! deviceChanged && device != nullptr;
            if (keepBufferSize)
            {
                auto setup = deviceManager->getAudioDeviceSetup();
                setup.bufferSize = device->getCurrentBufferSizeSamples();
                // A rate of 0 leaves the choice of sample rate to JUCE instead of insisting on the
                // old one.
                setup.sampleRate = 0.0;
                deviceManager->setAudioDeviceSetup (setup, false);
            }

            error = deviceManager->initialiseWithDefaultDevices (0, 128);

            if (keepBufferSize)
            {
                // Writes back the buffer size the re-opened device really uses, this time with
                // true, which makes JUCE treat the set-up as explicitly chosen.
                auto setup = deviceManager->getAudioDeviceSetup();
                if (auto* open = deviceManager->getCurrentAudioDevice())
                    setup.bufferSize = open->getCurrentBufferSizeSamples();
                deviceManager->setAudioDeviceSetup (setup, true);
            }

            setupAfterChange = buildDeviceSetupXml();
            // A move to another default device counts as unchanged: deviceChanged true gives
            // setupUnchanged true, so the method returns false and changeListenerCallback does not
            // save that set-up.
            if (setupBeforeChange != nullptr)
                setupUnchanged = (setupAfterChange != nullptr && setupBeforeChange->isEquivalentTo (setupAfterChange.get(), true)) || deviceChanged;
        }
        else
        {
            getCurrentDeviceType();
            skipToEnd = true;
        }
    }
    else if (device != nullptr)
    {
        getCurrentDeviceType();
        skipToEnd = true;
    }
    else
    {
        auto saved = Options::getAudioSetup();
        // Asks for no inputs and up to 128 outputs; true lets JUCE fall back on a default device
        // when the saved one fails.
        error = deviceManager->initialise (0, 128, saved.get(), true, {}, nullptr);
    }

    if (! skipToEnd && error.isNotEmpty())
    {
        VeskLogger::getInstance().logError (checkPrefix, "error:" + error + " opening:" + currentName);
        error = deviceManager->initialiseWithDefaultDevices (0, 128);
        // Following is switched off only when some other device does open:
        // with no device that opens at all (none attached, or all busy) the
        // option stays as the user set it, for when a device comes back.
        if (error.isEmpty() && deviceManager->getCurrentAudioDevice() != nullptr)
            Options::setBool (OptionKeys::FollowSystemOutputDevice, false);
        VeskLogger::getInstance().logError (checkPrefix, "resetting to defaults!  error:" + error);
    }

    // This is the name from before any re-opening. currentOutputDeviceName keeps its last value
    // when no device is open.
    previousOutputDeviceName = currentName;
    if (auto* open = deviceManager->getCurrentAudioDevice())
        currentOutputDeviceName = open->getName();
    return ! setupUnchanged;
}

void AudioDeviceMonitor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != deviceManager)
        return;
    // With following off, the short-circuit saves the set-up at once without touching the device.
    // With following on, the device is checked first. A re-opening sends a further change message,
    // which comes back here; once the open device's name equals the default, nothing is opened
    // again and the cycle ends.
    if (! Options::getFollowSystemOutputDevice() || initCurrentAudioDevice (false))
        Options::saveAudioSetup (*deviceManager);
    sendChangeMessage();
}

void AudioDeviceMonitor::audioDeviceListChanged()
{
    // The posted call may run after the monitor is deleted. The flag's only owner goes with the
    // monitor, so weak has expired by then and this is not used.
    std::weak_ptr<bool> weak = alive;
    juce::MessageManager::callAsync (
        [this, weak]
        {
        if (! weak.expired())
            initCurrentAudioDevice (true);
    });
}
