/*
 * Ties the transport's leave to start and the status bar's notice to one test, whether the manager
 * has an open output device, and renews the notice at construction, on each change message and at
 * each start attempt.
 */
#include "app/status/OutputDeviceGate.h"

#include "app/status/StatusBar.h"
#include "core/VeskLogger.h"
#include "playback/AudioDeviceMonitor.h"
#include "playback/ReversibleAudioTransportSource.h"

OutputDeviceGate::OutputDeviceGate (juce::AudioDeviceManager* manager, ReversibleAudioTransportSource& transportToGate, StatusBar& bar)
    : deviceManager (manager)
    , transport (transportToGate)
    , statusBar (bar)
{
    if (deviceManager != nullptr)
        deviceManager->addChangeListener (this);

    transport.mayStart = [this]
    {
        update();
        if (hasOutputDevice())
            return true;
        VeskLogger::getInstance().logWarning ("OutputDeviceGate:", "Playback not started: no audio output device is open");
        return false;
    };
    update();
}

OutputDeviceGate::~OutputDeviceGate()
{
    // The hook captures this, so it is taken away before the gate goes; the transport must still
    // exist here.
    transport.mayStart = nullptr;
    if (deviceManager != nullptr)
        deviceManager->removeChangeListener (this);
}

bool OutputDeviceGate::hasOutputDevice() const { return deviceManager != nullptr && AudioDeviceMonitor::hasOutputDevice (*deviceManager); }

void OutputDeviceGate::update() { statusBar.setOutputDeviceMissing (! hasOutputDevice()); }

void OutputDeviceGate::changeListenerCallback (juce::ChangeBroadcaster*) { update(); }
