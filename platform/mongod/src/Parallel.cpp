#include "Parallel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>

namespace mongod
{

namespace
{
// The threads that help with scans, shared by every query: started on first
// use and kept, so that a scan step costs no thread creation.
class WorkerPool
{
public:
    static WorkerPool& shared()
    {
        // Never destroyed: detached workers may still wait on it at exit.
        static WorkerPool* pool = new WorkerPool();
        return *pool;
    }

    // Hands task to a worker; false when there is none.
    bool post (std::function<void()> task)
    {
        std::lock_guard<std::mutex> lk (mutex);
        startWorkers();
        if (workers == 0)
            return false;
        queue.push_back (std::move (task));
        wake.notify_one();
        return true;
    }

private:
    // Starts the workers still missing; after a failure (a process or
    // memory limit) tries again at most once a second.
    void startWorkers()
    {
        size_t wanted = std::min<size_t> (8, std::max (1u, machineCores())) - 1;
        auto now = std::chrono::steady_clock::now();
        if (workers >= wanted || (tried && now - lastTry < std::chrono::seconds (1)))
            return;
        tried = true;
        lastTry = now;
        while (workers < wanted)
        {
            try
            {
                std::thread ([this] { work(); }).detach();
                ++workers;
            }
            catch (const std::system_error&)
            {
                break;
            }
        }
    }

    void work()
    {
        while (true)
        {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lk (mutex);
                wake.wait (lk, [&] { return ! queue.empty(); });
                task = std::move (queue.front());
                queue.pop_front();
            }
            task();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    size_t workers = 0;
    bool tried = false;
    std::chrono::steady_clock::time_point lastTry;
};

// One scan's parts, claimed one by one by whoever is free. Helpers that
// come late find every part claimed and leave without touching run.
struct Parts
{
    explicit Parts (size_t count, const std::function<void (size_t)>& body)
        : total (count)
        , run (&body)
    {
    }
    void work()
    {
        for (size_t t; (t = next.fetch_add (1)) < total;)
        {
            (*run) (t);
            if (done.fetch_add (1) + 1 == total)
            {
                std::lock_guard<std::mutex> lk (mutex);
                finished.notify_all();
            }
        }
    }
    const size_t total;
    const std::function<void (size_t)>* run; // valid until every part is done
    std::atomic<size_t> next { 0 }, done { 0 };
    std::mutex mutex;
    std::condition_variable finished;
};
} // namespace

void detail::runParts (size_t parts, const std::function<void (size_t)>& run)
{
    auto state = std::make_shared<Parts> (parts, run);
    for (size_t i = 1; i < parts; ++i)
        if (! WorkerPool::shared().post ([state] { state->work(); }))
            break;
    state->work();
    std::unique_lock<std::mutex> lk (state->mutex);
    state->finished.wait (lk, [&] { return state->done.load() == parts; });
}

} // namespace mongod
