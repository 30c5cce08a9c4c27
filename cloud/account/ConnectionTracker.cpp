/*
 * Probes the service's base address on a timer and turns a changed result into one change message
 * and one status message. The timer callback and tryAgain both run checkConnection and pass its
 * outcome to setConnected, which stores it, picks the matching period and then reports.
 * OfflineMode answers its question from the status and mode held by VeskAuth, not from the probe.
 */
#include "cloud/account/ConnectionTracker.h"

#include "cloud/account/BrowserAuth.h"
#include "cloud/account/SharedInstance.h"
#include "cloud/account/VeskAuth.h"
#include "cloud/api/HttpsTransfer.h"
#include "core/Options.h"
#include "core/VeskLogger.h"

namespace
{
constexpr int probeConnectTimeoutMs = 5000;
constexpr int probeTotalTimeoutMs = 8000;
} // namespace

ConnectionTracker::ConnectionTracker()
{
    // The first probe runs inside the constructor, so the first caller of getInstance waits for
    // it. Its result is stored without any message.
    connected = checkConnection();
    restartTimer();
}

ConnectionTracker::~ConnectionTracker()
{
    // Stopped first, because stopTimer waits for a running callback and the callback uses members
    // of this object.
    stopTimer();
    SharedInstance<ConnectionTracker>::instanceDeleted (this);
}

ConnectionTracker* ConnectionTracker::getInstance() { return SharedInstance<ConnectionTracker>::get(); }

juce::String ConnectionTracker::getProbeUrl() { return BrowserAuth::getApiBaseUrl() + "/"; }

bool ConnectionTracker::checkConnection() const
{
    if (Options::getOfflineModeEnabled())
        return false;
    const auto result = HttpsTransfer::perform (juce::URL (getProbeUrl()), false, {}, {}, probeConnectTimeoutMs, probeTotalTimeoutMs);
    return result.connected;
}

void ConnectionTracker::setPeriods (int connectedMs, int disconnectedMs)
{
    // A period of 0 or less becomes 1 ms.
    connectedPeriodMs = juce::jmax (1, connectedMs);
    disconnectedPeriodMs = juce::jmax (1, disconnectedMs);
    restartTimer();
}

void ConnectionTracker::restartTimer() { startTimer (connected.load() ? connectedPeriodMs.load() : disconnectedPeriodMs.load()); }

void ConnectionTracker::setConnected (bool value)
{
    {
        // Comparing and storing under one lock means that the timer thread and a tryAgain caller
        // who see the same change report it once. The messages go out after the lock is released.
        const std::lock_guard<std::mutex> guard (lock);
        if (value == connected.load())
            return;
        connected = value;
        restartTimer();
    }
    sendChangeMessage();
    if (value)
        sendStatus (StatusMessage::Type::idle, "Connection: Ready...");
    else
        sendStatus (StatusMessage::Type::connectionLost, "Connection: Error... connection lost!");
}

void ConnectionTracker::hiResTimerCallback()
{
    const auto outcome = checkConnection();
    if (outcome != connected.load())
        setConnected (outcome);
}

void ConnectionTracker::tryAgain() { setConnected (checkConnection()); }

bool ConnectionTracker::checkNow()
{
    tryAgain();
    return isConnected();
}

//==============================================================================
OfflineMode::OfflineMode() = default;
OfflineMode::~OfflineMode() { SharedInstance<OfflineMode>::instanceDeleted (this); }
OfflineMode* OfflineMode::getInstance() { return SharedInstance<OfflineMode>::get(); }

bool OfflineMode::isOffline()
{
    auto* auth = VeskAuth::getInstance();
    const int status = auth != nullptr ? auth->getStatus() : 0;
    const int mode = auth != nullptr ? auth->getMode() : 0;
    // A status of signedIn reached with mode offlineStart still counts as offline.
    const bool offline = ! (status == VeskAuth::signedIn && mode != VeskAuth::offlineStart);
    VeskLogger::getInstance().logDebug ("OfflineMode::isOffline:",
                                        juce::String (offline ? "true" : "false") + " status: " + juce::String (status) + " mode: " + juce::String (mode),
                                        false);
    return offline;
}
