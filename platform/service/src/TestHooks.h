#pragma once

#include "Json.h"

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace service
{

// What tests steer and read: injected failures per endpoint path, scripted
// history pages, the request log (secrets masked), the analytics batches
// received and the last sign-in callback of each attempt.
class TestHooks
{
public:
    struct Failure
    {
        int httpStatus = 500;
        int code = 18;
        std::string message = "injected failure";
        std::optional<std::string> rawBody; // sent as is instead of the JSON error body
    };

    void addFailures (const std::string& path, const Failure& failure, int count);
    std::optional<Failure> takeFailure (const std::string& path);

    void scriptHistory (const std::string& collectionId, const Json& pages);
    std::optional<Json> takeHistoryPage (const std::string& collectionId);

    // Keeps the last requests, as many as maxRequests and maxKeptBytes allow;
    // weight is about what the entry holds.
    void recordRequest (Json entry, size_t weight);
    Json requests() const;

    void recordAnalytics (Json batch);
    Json analytics() const;

    void recordCallback (const std::string& attemptId, const std::string& uri);
    std::optional<std::string> lastCallback (const std::string& attemptId) const;

    void reset();

    static constexpr size_t maxRequests = 2000;
    static constexpr size_t maxBatches = 1000;
    static constexpr size_t maxKeptBytes = 16 * 1024 * 1024;
    static constexpr size_t maxKeptBody = 64 * 1024; // larger bodies are noted by size only
    static constexpr size_t maxKeptText = 4096; // of a query value

private:
    mutable std::mutex lock;
    std::map<std::string, std::deque<Failure>> failures;
    std::map<std::string, std::deque<Json>> historyPages;
    std::deque<std::pair<Json, size_t>> requestLog;
    size_t requestLogBytes = 0;
    std::deque<Json> batches;
    std::map<std::string, std::string> callbacks;
};

} // namespace service
