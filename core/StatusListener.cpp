#include "core/StatusListener.h"

#include <juce_events/juce_events.h>

#include <algorithm>

StatusListener::StatusListener()
    : alive (std::make_shared<std::atomic<bool>> (true))
{
}

StatusListener::~StatusListener()
{
    alive->store (false);

    std::lock_guard<std::mutex> guard (registrationsLock);
    for (auto& weak : registrations)
    {
        if (auto reg = weak.lock())
        {
            std::lock_guard<std::mutex> regGuard (reg->lock);
            auto& list = reg->listeners;
            list.erase (std::remove (list.begin(), list.end(), this), list.end());
        }
    }
}

void StatusListener::registeredWith (const std::weak_ptr<StatusBroadcaster::Registry>& registry)
{
    std::lock_guard<std::mutex> guard (registrationsLock);
    registrations.erase (std::remove_if (registrations.begin(), registrations.end(), [] (const auto& w) { return w.expired(); }), registrations.end());
    registrations.push_back (registry);
}

StatusMessage StatusListener::postStatus (StatusMessage incoming)
{
    std::lock_guard<std::mutex> guard (statusLock);

    auto& held = priorityStatus;
    if (usesPriority && incoming.type != held.type)
    {
        using Type = StatusMessage::Type;
        const bool connectionBack = held.type == Type::connectionLost && incoming.type == Type::idle && incoming.source != nullptr
                                    && incoming.source->getSourceType() == StatusBroadcaster::SourceType::connectionTracker;

        if (connectionBack)
            held = StatusMessage::defaultStatus();
        else if (held.type >= Type::syncFinished && incoming.type == Type::syncFinished)
            held = StatusMessage::defaultStatus();
        else if (incoming.type <= held.type)
            held = incoming;
        else
            incoming = held;
    }

    currentStatus = incoming;
    return incoming;
}

void StatusListener::retry()
{
    std::weak_ptr<StatusBroadcaster::Registry> sourceRegistry;
    StatusBroadcaster* source = nullptr;
    {
        std::lock_guard<std::mutex> guard (statusLock);
        source = currentStatus.source;
        if (source == nullptr)
            return;

        priorityStatus = StatusMessage::defaultStatus();
        sourceRegistry = source->getRegistry();
    }

    juce::MessageManager::callAsync (
        [source, sourceRegistry]
        {
        // Only while the source still exists.
        if (sourceRegistry.lock() != nullptr)
            source->tryAgain();
    });
}

StatusMessage StatusListener::getPriorityStatus() const
{
    std::lock_guard<std::mutex> guard (statusLock);
    return priorityStatus;
}

StatusMessage StatusListener::getCurrentStatus() const
{
    std::lock_guard<std::mutex> guard (statusLock);
    return currentStatus;
}
