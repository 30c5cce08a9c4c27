#pragma once

#include <juce_core/juce_core.h>

#include <limits>

namespace QFN::APIClient
{
// An integer member of a reply. A number beyond the int range (1e300, say,
// or not a number at all) gives `outOfRange`: converting it as it is would
// be undefined.
inline int replyInteger (const juce::var& value, int outOfRange) noexcept
{
    if (value.isDouble())
    {
        const auto d = static_cast<double> (value);
        const bool inRange = d >= static_cast<double> (std::numeric_limits<int>::min()) && d <= static_cast<double> (std::numeric_limits<int>::max());
        return inRange ? static_cast<int> (d) : outOfRange;
    }
    if (value.isInt64())
    {
        const auto n = static_cast<juce::int64> (value);
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int> (n) : outOfRange;
    }
    return static_cast<int> (value);
}
} // namespace QFN::APIClient
