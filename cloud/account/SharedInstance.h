#pragma once

#include <atomic>
#include <mutex>
#include <thread>

// The process-wide instance of T (a juce::DeletedAtShutdown class whose
// destructor calls instanceDeleted). The first get() creates it under a
// lock of its own; later calls return it without locking. Once the object
// has been deleted get() returns null for good, and a get() made on the
// constructing thread while the constructor runs returns null too.
template <typename T>
class SharedInstance
{
public:
    static T* get()
    {
        if (auto* existing = instance.load (std::memory_order_acquire))
            return existing;

        if (constructing.load() && constructingThread == std::this_thread::get_id())
            return nullptr;

        const std::lock_guard<std::recursive_mutex> guard (lock());
        if (auto* existing = instance.load (std::memory_order_acquire))
            return existing;
        if (deleted.load() || constructing.load())
            return nullptr;

        constructingThread = std::this_thread::get_id();
        constructing = true;
        auto* created = new T();
        constructing = false;
        if (! deleted.load())
            instance.store (created, std::memory_order_release);
        return instance.load();
    }

    // Called by T's destructor.
    static void instanceDeleted (T* object)
    {
        T* expected = object;
        instance.compare_exchange_strong (expected, nullptr);
        deleted = true;
    }

    static bool wasDeleted() { return deleted.load(); }

private:
    static std::recursive_mutex& lock()
    {
        static std::recursive_mutex m;
        return m;
    }

    static inline std::atomic<T*> instance { nullptr };
    static inline std::atomic<bool> deleted { false };
    static inline std::atomic<bool> constructing { false };
    static inline std::thread::id constructingThread {};
};
