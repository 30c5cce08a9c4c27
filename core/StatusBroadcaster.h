#pragma once

#include "core/StatusMessage.h"

#include <memory>
#include <mutex>
#include <vector>

class StatusListener;

// A source of status-bar messages. Statuses may be sent from any thread;
// each listener decides on the sending thread what it will show
// (StatusListener::postStatus) and receives it on the message thread.
class StatusBroadcaster
{
public:
    StatusBroadcaster();
    virtual ~StatusBroadcaster();

    // Asked by the status bar's "Try Again" button.
    virtual void tryAgain() {}

    // Which source this is, for the listeners that treat some specially.
    enum class SourceType : int
    {
        other = 0,
        connectionTracker = 1,
        collectionStates = 2
    };

    virtual SourceType getSourceType() const { return SourceType::other; }

    void addListener (StatusListener* listener, bool usesPriority);
    void removeListener (StatusListener* listener);

    void sendStatus (StatusMessage::Type type, const juce::String& message);
    void sendStatusToListeners (StatusMessage::Type type, const juce::String& message, StatusBroadcaster* source = nullptr);

    // The listener list, shared with posted deliveries so that they can see
    // whether their listener is still registered (and the source alive).
    struct Registry
    {
        std::mutex lock;
        std::vector<StatusListener*> listeners;
        bool contains (StatusListener* l);
    };

    std::weak_ptr<Registry> getRegistry() const { return registry; }

private:
    std::shared_ptr<Registry> registry;

    JUCE_DECLARE_NON_COPYABLE (StatusBroadcaster)
};
