#pragma once

#include "core/StatusMessage.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/StatusBroadcaster.h"

// Receives statuses from StatusBroadcasters. A listener that uses priority
// holds on to an important status (a connection loss, a sync error) so that
// later, less important statuses do not hide it until it clears.
class StatusListener
{
public:
    StatusListener();
    virtual ~StatusListener();

    // Called on the message thread with the status to display.
    virtual void statusChanged (StatusBroadcaster* source, StatusMessage::Type type, const juce::String& message) = 0;

    // Decides what to display for an incoming status; runs on the sending
    // thread.
    virtual StatusMessage postStatus (StatusMessage incoming);

    // Clears a held status and asks the source of the shown one to try again.
    void retry();

    StatusMessage getPriorityStatus() const;
    StatusMessage getCurrentStatus() const;

    bool usesPriority = false;
    StatusMessage priorityStatus = StatusMessage::defaultStatus();
    StatusMessage currentStatus = StatusMessage::defaultStatus();

    // Alive while the listener exists; posted deliveries check it.
    std::shared_ptr<std::atomic<bool>> getAliveFlag() const { return alive; }

private:
    friend class StatusBroadcaster;
    void registeredWith (const std::weak_ptr<StatusBroadcaster::Registry>& registry);

    mutable std::mutex statusLock;
    std::mutex registrationsLock;
    std::vector<std::weak_ptr<StatusBroadcaster::Registry>> registrations;
    std::shared_ptr<std::atomic<bool>> alive;

    JUCE_DECLARE_NON_COPYABLE (StatusListener)
};
