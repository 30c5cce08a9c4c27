#pragma once

#include "core/OptionListener.h"

#include <vector>

// Holds the option listeners and runs notification passes on the message
// thread. Registration and removal happen on the message thread.
class OptionBroadcaster
{
public:
    OptionBroadcaster() = default;
    virtual ~OptionBroadcaster();

    void addListener (OptionListener* listener);
    void removeListener (OptionListener* listener);

    // async: posts one message that runs the pass on the message thread.
    // Otherwise runs the pass now, on the calling thread.
    void sendOptionChanged (const juce::Identifier& key, bool async);

    int getNumListeners() const { return (int) listeners.size(); }

private:
    std::vector<OptionListener*> listeners;
    juce::CriticalSection lock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OptionBroadcaster)
    JUCE_DECLARE_NON_COPYABLE (OptionBroadcaster)
};
