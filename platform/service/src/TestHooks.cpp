/*
 * Holds what tests inject and what they read back, behind one lock that each method takes for its
 * whole run. Injected failures and history pages wait in a queue per key and are used up in the
 * order they were added; the logs are bounded, and readers get copies. reset() empties everything.
 */
#include "TestHooks.h"

namespace service
{

void TestHooks::addFailures (const std::string& path, const Failure& failure, int count)
{
    std::lock_guard<std::mutex> g (lock);
    auto& queue = failures[path];
    // Adds one copy per request to fail; a count of zero or less adds none.
    for (int i = 0; i < count; ++i)
        queue.push_back (failure);
}

std::optional<TestHooks::Failure> TestHooks::takeFailure (const std::string& path)
{
    std::lock_guard<std::mutex> g (lock);
    auto it = failures.find (path);
    // A used-up queue stays in the map, so an empty one means the same as none.
    if (it == failures.end() || it->second.empty())
        return std::nullopt;
    auto f = it->second.front();
    it->second.pop_front();
    return f;
}

void TestHooks::scriptHistory (const std::string& collectionId, const Json& pages)
{
    std::lock_guard<std::mutex> g (lock);
    auto& queue = historyPages[collectionId];
    for (const auto& p : pages)
        queue.push_back (p);
}

std::optional<Json> TestHooks::takeHistoryPage (const std::string& collectionId)
{
    std::lock_guard<std::mutex> g (lock);
    auto it = historyPages.find (collectionId);
    if (it == historyPages.end() || it->second.empty())
        return std::nullopt;
    auto p = it->second.front();
    it->second.pop_front();
    return p;
}

void TestHooks::recordRequest (Json entry, size_t weight)
{
    std::lock_guard<std::mutex> g (lock);
    requestLog.emplace_back (std::move (entry), weight);
    requestLogBytes += weight;
    // The oldest entries go first, until both limits are met. The newest stays even when it alone
    // exceeds the byte limit: a 20 MiB entry pushes out the others and remains by itself.
    while (requestLog.size() > maxRequests || (requestLogBytes > maxKeptBytes && requestLog.size() > 1))
    {
        // Must come before the pop, while the entry's weight can still be read.
        requestLogBytes -= requestLog.front().second;
        requestLog.pop_front();
    }
}

Json TestHooks::requests() const
{
    std::lock_guard<std::mutex> g (lock);
    Json out = Json::array();
    for (const auto& r : requestLog)
        out.push_back (r.first);
    return out;
}

void TestHooks::recordAnalytics (Json batch)
{
    std::lock_guard<std::mutex> g (lock);
    batches.push_back (std::move (batch));
    while (batches.size() > maxBatches)
        batches.pop_front();
}

Json TestHooks::analytics() const
{
    std::lock_guard<std::mutex> g (lock);
    Json out = Json::array();
    for (const auto& b : batches)
        out.push_back (b);
    return out;
}

void TestHooks::recordCallback (const std::string& attemptId, const std::string& uri)
{
    std::lock_guard<std::mutex> g (lock);
    callbacks[attemptId] = uri;
    if (callbacks.size() > 1000)
        callbacks.erase (callbacks.begin());
}

std::optional<std::string> TestHooks::lastCallback (const std::string& attemptId) const
{
    std::lock_guard<std::mutex> g (lock);
    auto it = callbacks.find (attemptId);
    if (it == callbacks.end())
        return std::nullopt;
    return it->second;
}

void TestHooks::reset()
{
    std::lock_guard<std::mutex> g (lock);
    failures.clear();
    historyPages.clear();
    requestLog.clear();
    // The running total belongs to the log and must be cleared with it, or later entries would be
    // dropped too early.
    requestLogBytes = 0;
    batches.clear();
    callbacks.clear();
}

} // namespace service
