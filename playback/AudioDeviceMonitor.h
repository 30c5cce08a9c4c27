#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// Told when the operating system's default output device changes.
class DefaultOutputDeviceChangeListener
{
public:
    virtual void audioDeviceListChanged() = 0;
    virtual ~DefaultOutputDeviceChangeListener() = default;
};

// Keeps the application's audio output where the user expects it: with the
// option FollowSystemOutputDevice on, on the system's default output device,
// re-opened whenever the default or the device list changes; with it off, on
// the set-up saved in the options. It saves the set-up when the user changes
// it and remembers the open output device's name. Message thread only.
class AudioDeviceMonitor :
    public juce::DeletedAtShutdown,
    public juce::ChangeListener,
    public juce::ChangeBroadcaster,
    public juce::AudioIODeviceType::Listener,
    public DefaultOutputDeviceChangeListener
{
public:
    // The device manager the instance made by getInstance works on; set by
    // the application before the first getInstance.
    static void setApplicationDeviceManager (juce::AudioDeviceManager* manager);
    static AudioDeviceMonitor* getInstance();

    explicit AudioDeviceMonitor (juce::AudioDeviceManager& manager);
    ~AudioDeviceMonitor() override;

    // Whether the manager has an open device with at least one output
    // channel in use: without one nothing can be heard.
    static bool hasOutputDevice (juce::AudioDeviceManager& manager);

    bool initCurrentAudioDevice (bool settingsChanged);
    juce::AudioIODeviceType* getCurrentDeviceType();
    std::unique_ptr<juce::XmlElement> buildDeviceSetupXml() const;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void audioDeviceListChanged() override;

    juce::String currentOutputDeviceName;
    juce::String getPreviousOutputDeviceName() const { return previousOutputDeviceName; }

private:
    void initDeviceManager();

    std::unique_ptr<juce::XmlElement> setupBeforeChange;
    std::unique_ptr<juce::XmlElement> setupAfterChange;
    bool setupUnchanged = false;
    bool followSystemOutputDevice = true;
    juce::String previousOutputDeviceName;
    juce::AudioDeviceManager* deviceManager;
    juce::AudioIODeviceType* listenedType = nullptr;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioDeviceMonitor)
};
