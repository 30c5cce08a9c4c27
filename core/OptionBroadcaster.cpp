#include "core/OptionBroadcaster.h"

#include <juce_events/juce_events.h>

#include <algorithm>

OptionBroadcaster::~OptionBroadcaster()
{
    const juce::ScopedLock sl (lock);
    listeners.clear();
}

void OptionBroadcaster::addListener (OptionListener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void OptionBroadcaster::removeListener (OptionListener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void OptionBroadcaster::sendOptionChanged (const juce::Identifier& key, bool async)
{
    if (async)
    {
        // The broadcaster may be gone when the message arrives (shutdown):
        // then the notification is dropped.
        juce::WeakReference<OptionBroadcaster> target (this);
        juce::MessageManager::callAsync (
            [target, key]() mutable
            {
            if (auto* b = target.get())
                b->sendOptionChanged (key, false);
        });
        return;
    }

    const juce::ScopedLock sl (lock);

    // Listeners added during the pass wait for the next one; listeners
    // removed during the pass are not called after their removal.
    const auto snapshot = listeners;
    for (auto* l : snapshot)
    {
        if (l == nullptr || std::find (listeners.begin(), listeners.end(), l) == listeners.end())
            continue;

        try
        {
            l->optionChanged (this, key);
        }
        catch (...)
        {
            // one failing listener does not stop the others
        }
    }
}
