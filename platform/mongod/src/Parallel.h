#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace mongod
{

// The number of threads a scan of this many items is spread over: one
// below the threshold, else up to eight.
inline size_t scanThreads (size_t items, size_t threshold)
{
    if (items < threshold)
        return 1;
    return std::max<size_t> (2, std::min<size_t> (8, std::thread::hardware_concurrency()));
}

// Runs body (part, begin, end) over [0, n) cut into `parts` ranges at once:
// the first on the calling thread, the others on threads of their own. A
// part whose thread cannot be started (a process or memory limit) runs on
// the calling thread instead. The first exception of any part is rethrown
// once all of them have ended.
template <typename Body>
void forEachPart (size_t n, size_t parts, const Body& body)
{
    parts = std::max<size_t> (1, parts);
    size_t chunk = (n + parts - 1) / parts;
    std::vector<std::exception_ptr> errors (parts);
    auto run = [&] (size_t t)
    {
        try
        {
            size_t b = std::min (n, t * chunk), e = std::min (n, b + chunk);
            if (b < e)
                body (t, b, e);
        }
        catch (...)
        {
            errors[t] = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    for (size_t t = 1; t < parts; ++t)
    {
        try
        {
            workers.emplace_back (run, t);
        }
        catch (const std::system_error&)
        {
            run (t);
        }
    }
    run (0);
    for (auto& w : workers)
        w.join();
    for (auto& e : errors)
        if (e)
            std::rethrow_exception (e);
}

} // namespace mongod
