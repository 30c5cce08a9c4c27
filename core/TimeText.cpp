#include "core/TimeText.h"

#include <cmath>

namespace
{
// Whole milliseconds, halves away from zero, kept inside the 64-bit range.
juce::int64 toMilliseconds (double seconds)
{
    const auto ms = seconds * 1000.0;
    if (std::isnan (ms))
        return 0;

    constexpr double limit = 9.0e18;
    if (ms >= limit)
        return (juce::int64) limit;
    if (ms <= -limit)
        return -(juce::int64) limit;

    return (juce::int64) std::llround (ms);
}

juce::String formatMilliseconds (juce::int64 ms)
{
    const bool negative = ms < 0;
    const auto total = negative ? -ms : ms;

    const auto hours = total / 3600000;
    const auto minutes = (total / 60000) % 60;
    const auto secs = (total / 1000) % 60;
    const auto millis = total % 1000;

    return (negative ? "-" : "") + juce::String::formatted ("%02lld:%02lld:", (long long) hours, (long long) minutes)
           + juce::String::formatted ("%02lld", (long long) secs) + "." + juce::String::formatted ("%03lld", (long long) millis);
}
} // namespace

juce::String formatTimecode (double seconds) { return formatMilliseconds (toMilliseconds (seconds)); }

juce::String formatTimecodeShort (double seconds)
{
    // 64 bits: a 32-bit count of milliseconds overflows after 24.8 days.
    const auto text = formatMilliseconds (toMilliseconds (seconds));

    int start = 0;
    while (start < text.length() && (text[start] == '0' || text[start] == ':'))
        ++start;

    return text.substring (start);
}
