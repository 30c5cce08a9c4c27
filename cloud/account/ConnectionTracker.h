#pragma once

#include "core/StatusBroadcaster.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>

// Whether the service answers. It probes the service's base address on a
// timer of its own (every connectedPeriodMs while it answers, every
// disconnectedPeriodMs while it does not) and reports each change once: a
// change message (delivered on the message thread), a status-bar message,
// and the connected flag. The option "OfflineModeEnabled" makes every probe
// report no connection without sending anything.
class ConnectionTracker : public juce::ChangeBroadcaster, public StatusBroadcaster, public juce::DeletedAtShutdown, private juce::HighResolutionTimer
{
public:
    ~ConnectionTracker() override;
    static ConnectionTracker* getInstance();

    bool isConnected() const { return connected.load(); }
    // One probe: true when the service answered at all (any HTTP status).
    bool checkConnection() const;
    void setConnected (bool value);
    void tryAgain() override;
    SourceType getSourceType() const override { return SourceType::connectionTracker; }
    bool checkNow();

    static juce::String getProbeUrl();

    // The probe periods (tests shorten them); restarts the timer.
    void setPeriods (int connectedMs, int disconnectedMs);

    static constexpr int defaultConnectedPeriodMs = 30000;
    static constexpr int defaultDisconnectedPeriodMs = 10000;

private:
    ConnectionTracker();
    template <typename>
    friend class SharedInstance;

    void hiResTimerCallback() override;
    void restartTimer();

    std::atomic<bool> connected { false };
    std::mutex lock;
    std::atomic<int> connectedPeriodMs { defaultConnectedPeriodMs }, disconnectedPeriodMs { defaultDisconnectedPeriodMs };

    JUCE_DECLARE_NON_COPYABLE (ConnectionTracker)
};

// The one question asked before anything that needs the service.
class OfflineMode : public juce::DeletedAtShutdown
{
public:
    ~OfflineMode() override;
    static OfflineMode* getInstance();

    // True unless signed in online after a normal start.
    static bool isOffline();

private:
    OfflineMode();
    template <typename>
    friend class SharedInstance;
};
