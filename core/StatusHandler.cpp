#include "core/StatusHandler.h"

#include "core/VeskLogger.h"

#include <mutex>

namespace
{
std::mutex instanceLock;
StatusHandler* instance = nullptr;
} // namespace

StatusHandler* StatusHandler::getInstance()
{
    std::lock_guard<std::mutex> guard (instanceLock);
    if (instance == nullptr)
        instance = new StatusHandler();
    return instance;
}

StatusHandler::~StatusHandler()
{
    std::lock_guard<std::mutex> guard (instanceLock);
    if (instance == this)
        instance = nullptr;
}

void StatusHandler::statusChanged (StatusBroadcaster* source, StatusMessage::Type type, const juce::String& message)
{
    sendStatusMessage (source, type, message);
}

void StatusHandler::sendStatusMessage (StatusBroadcaster* source, StatusMessage::Type type, const juce::String& message)
{
    VeskLogger::getInstance().logDebug ("### StatusHandler::sendStatusMessage:", "StatusType: " + juce::String (static_cast<int> (type)) + " : " + message,
                                        true);
    sendStatusToListeners (type, message, source);
}
