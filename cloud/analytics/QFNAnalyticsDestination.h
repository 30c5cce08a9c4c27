#pragma once

#include <juce_analytics/juce_analytics.h>

#include <atomic>
#include <memory>

// The destination of the application's usage events: batches of at most 30
// events are posted to the service's analytics endpoint from the thread
// "QFNAnalyticsThread", every 30 s. A batch that is not answered with a
// 2xx reply stays queued and the period doubles (computed in 64 bits,
// capped at maxPeriod) until a batch is delivered again. Events left at
// shutdown are kept in "Analytics/analytics_events.xml" below the
// application-data folder, without the API key, and restored by the next
// run. While sending is disabled (the user did not agree) batches are
// dropped and nothing is saved.
class QFNAnalyticsDestination : public juce::ThreadedAnalyticsDestination
{
public:
    struct Settings
    {
        int initialPeriodMs = 30000;
        int maxPeriodMs = 3600000;
        juce::String baseUrl; // empty: the "InternalApiHostUrl" setting
        juce::File unsentEventsFile; // empty: the application's own file
    };

    QFNAnalyticsDestination();
    explicit QFNAnalyticsDestination (Settings settings);
    ~QFNAnalyticsDestination() override;

    int getMaximumBatchSize() override { return 30; }
    bool logBatchedEvents (const juce::Array<AnalyticsEvent>& events) override;
    void stopLoggingEvents() override;
    void saveUnloggedEvents (const std::deque<AnalyticsEvent>& eventsToSave) override;
    void restoreUnloggedEvents (std::deque<AnalyticsEvent>& restoredEventQueue) override;

    void setSendingEnabled (bool enabled) noexcept { sendingEnabled = enabled; }
    bool isSendingEnabled() const noexcept { return sendingEnabled.load(); }
    int getCurrentPeriod() const noexcept { return currentPeriod.load(); }
    const juce::String& getSessionId() const noexcept { return sessionId; }
    const juce::File& getUnsentEventsFile() const noexcept { return unsentEventsFile; }

    // The event as the service reads it, and the batch body that is posted.
    juce::var createEventJson (const AnalyticsEvent& event) const;
    juce::String createBatchJson (const juce::Array<AnalyticsEvent>& events) const;

    // The period after a number of failed batches in a row.
    static int periodAfterFailures (int initialPeriodMs, int failures, int maxPeriodMs) noexcept;

    static juce::File getDefaultUnsentEventsFile();

    const int initialPeriod;
    const int maxPeriod;

private:
    void batchFailed();

    std::atomic<int> currentPeriod;
    std::atomic<int> failuresInARow { 0 };
    std::atomic<bool> sendingEnabled { true };
    juce::CriticalSection streamLock;
    bool stopRequested = false;
    std::unique_ptr<juce::WebInputStream> stream;
    juce::File unsentEventsFile;
    juce::String sessionId;
    juce::String endpointUrl;

    JUCE_DECLARE_NON_COPYABLE (QFNAnalyticsDestination)
};
