#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <future>
#include <vector>

// f (0) ... f (count - 1) spread over a few threads (up to 8, none for small
// counts), the calling thread taking the first part. For independent work
// on separate items; returns when every call has returned, and passes on the
// first exception of a part.
inline void forEachInParallel (size_t count, const std::function<void (size_t)>& f)
{
    const size_t parts = juce::jlimit<size_t> (1, 8, juce::jmin (count / 64 + 1, (size_t) juce::SystemStats::getNumCpus()));
    std::vector<std::future<void>> running;
    for (size_t p = 1; p < parts; ++p)
        running.push_back (std::async (std::launch::async,
                                       [&f, p, parts, count]
                                       {
            for (size_t i = p * count / parts; i < (p + 1) * count / parts; ++i)
                f (i);
        }));
    for (size_t i = 0; i < count / parts; ++i)
        f (i);
    for (auto& r : running)
        r.get();
}
