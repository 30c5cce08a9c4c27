#include "core/StatusBroadcaster.h"

#include "core/StatusListener.h"

#include <juce_events/juce_events.h>

#include <algorithm>

bool StatusBroadcaster::Registry::contains (StatusListener* l) { return std::find (listeners.begin(), listeners.end(), l) != listeners.end(); }

StatusBroadcaster::StatusBroadcaster()
    : registry (std::make_shared<Registry>())
{
}

StatusBroadcaster::~StatusBroadcaster()
{
    // Deliveries still queued for this source find the registry gone.
    std::lock_guard<std::mutex> guard (registry->lock);
    registry->listeners.clear();
}

void StatusBroadcaster::addListener (StatusListener* listener, bool usesPriority)
{
    if (listener == nullptr)
        return;

    {
        std::lock_guard<std::mutex> guard (listener->statusLock);
        listener->usesPriority = usesPriority;
    }

    {
        std::lock_guard<std::mutex> guard (registry->lock);
        if (registry->contains (listener))
            return;
        registry->listeners.push_back (listener);
    }

    listener->registeredWith (registry);
}

void StatusBroadcaster::removeListener (StatusListener* listener)
{
    std::lock_guard<std::mutex> guard (registry->lock);
    auto& list = registry->listeners;
    list.erase (std::remove (list.begin(), list.end(), listener), list.end());
}

void StatusBroadcaster::sendStatus (StatusMessage::Type type, const juce::String& message) { sendStatusToListeners (type, message, nullptr); }

void StatusBroadcaster::sendStatusToListeners (StatusMessage::Type type, const juce::String& message, StatusBroadcaster* source)
{
    if (source == nullptr)
        source = this;

    std::vector<StatusListener*> snapshot;
    {
        std::lock_guard<std::mutex> guard (registry->lock);
        snapshot = registry->listeners;
    }

    const std::weak_ptr<Registry> weakRegistry = registry;

    for (auto* listener : snapshot)
    {
        const auto shown = listener->postStatus ({ type, message, source });
        auto alive = listener->getAliveFlag();

        juce::MessageManager::callAsync (
            [weakRegistry, listener, alive, shown]
            {
            if (! alive->load())
                return;

            // Dropped when the listener left this broadcaster, or the
            // broadcaster itself is gone, since the call was posted.
            if (auto reg = weakRegistry.lock())
            {
                {
                    std::lock_guard<std::mutex> guard (reg->lock);
                    if (! reg->contains (listener))
                        return;
                }
                listener->statusChanged (shown.source, shown.type, shown.message);
            }
        });
    }
}
