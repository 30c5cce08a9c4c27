#pragma once

#include "core/StatusBroadcaster.h"
#include "core/StatusListener.h"

#include <juce_events/juce_events.h>

// The process-wide hub of status-bar messages: listens to every status
// source, logs each status and passes it on to its own listeners (the status
// bar) with the original source.
class StatusHandler : public StatusBroadcaster, public StatusListener, public juce::DeletedAtShutdown
{
public:
    static StatusHandler* getInstance();

    void statusChanged (StatusBroadcaster* source, StatusMessage::Type type, const juce::String& message) override;
    void sendStatusMessage (StatusBroadcaster* source, StatusMessage::Type type, const juce::String& message);

    ~StatusHandler() override;

private:
    StatusHandler() = default;
};
