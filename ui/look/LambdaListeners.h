#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

// Listener objects made from a function, for owners that want to react to a
// broadcaster without deriving from its listener interface. The returned
// object is the registration: keep it as long as the reaction is wanted and
// delete it before the broadcaster goes.
class LambdaListeners
{
public:
    using ChangeCallback = std::function<void (juce::ChangeBroadcaster*)>;

    // A change listener registered once with the broadcaster; the callback
    // runs, with the broadcaster, on every change message of it. Deleting the
    // listener removes it from the broadcaster.
    static std::unique_ptr<juce::ChangeListener> createChangeListener (juce::ChangeBroadcaster* broadcaster, ChangeCallback callback);

private:
    class ChangeListener;
};
