#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace mongod
{

// std::thread::hardware_concurrency(), asked once: the C library reads it
// from a system file on every call, and the scans ask on every step.
inline unsigned machineCores()
{
    static const unsigned cores = std::thread::hardware_concurrency();
    return cores;
}

// The most threads one scan is spread over: up to eight, by the cores.
inline size_t maxScanThreads() { return std::max<size_t> (2, std::min<size_t> (8, machineCores())); }

// The number of threads a scan of this many items is spread over: one
// below the threshold, else maxScanThreads().
inline size_t scanThreads (size_t items, size_t threshold) { return items < threshold ? 1 : maxScanThreads(); }

// The number of parts a scan of this many items is cut into so that each
// part has at least `perPart` of them, on up to maxScanThreads(): for work
// that must answer soon, where a step of a few thousand documents on one
// thread is most of the wait.
inline size_t scanParts (size_t items, size_t perPart) { return std::clamp<size_t> (items / std::max<size_t> (1, perPart), 1, maxScanThreads()); }

namespace detail
{
// Runs run (0 … parts-1), each part once, on the calling thread and on the
// shared workers that are free; returns when all parts have ended.
void runParts (size_t parts, const std::function<void (size_t)>& run);
} // namespace detail

// Runs body (part, begin, end) over [0, n) cut into `parts` ranges: the
// calling thread takes parts, and so do the free threads of a pool that all
// scans share (started once, never per scan). When no worker thread can be
// started (a process or memory limit) the calling thread does all of them.
// The first exception of any part is rethrown once all of them have ended.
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
    if (parts == 1)
        run (0);
    else
        detail::runParts (parts, run);
    for (auto& e : errors)
        if (e)
            std::rethrow_exception (e);
}

// Sorts idx by less over `parts` threads: each part sorted on its own,
// then the parts merged pairwise. less must be a total order (the result is
// then the one a single sort gives).
template <typename Index, typename Less>
void sortInParts (std::vector<Index>& idx, size_t parts, const Less& less)
{
    const size_t n = idx.size();
    parts = std::max<size_t> (1, parts);
    forEachPart (n, parts, [&] (size_t, size_t b, size_t e) { std::sort (idx.begin() + (long) b, idx.begin() + (long) e, less); });
    const size_t chunk = (n + parts - 1) / parts;
    for (size_t width = std::max<size_t> (1, chunk); width < n; width *= 2)
    {
        const size_t pairs = (n + 2 * width - 1) / (2 * width);
        forEachPart (pairs, pairs,
                     [&] (size_t, size_t pb, size_t pe)
                     {
            for (size_t p = pb; p < pe; ++p)
            {
                const size_t b = p * 2 * width, m = std::min (n, b + width), e = std::min (n, b + 2 * width);
                if (m < e)
                    std::inplace_merge (idx.begin() + (long) b, idx.begin() + (long) m, idx.begin() + (long) e, less);
            }
        });
    }
}

} // namespace mongod
