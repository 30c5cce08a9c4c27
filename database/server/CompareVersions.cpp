#include "database/server/CompareVersions.h"

#include <cstdint>

namespace
{
// One field starting at position i; i ends on the dot after it (or the end).
int32_t readField (const juce::String& text, int& i)
{
    // Wrapping 32-bit arithmetic, so absurdly long fields cannot overflow.
    uint32_t value = 0;
    while (i < text.length() && text[i] != '.')
    {
        value = value * 10u + (uint32_t) (text[i] - '0');
        ++i;
    }
    return (int32_t) value;
}
} // namespace

int compareVersions (juce::String a, juce::String b)
{
    int i = 0, j = 0;
    while (i < a.length() || j < b.length())
    {
        const auto va = readField (a, i);
        const auto vb = readField (b, j);
        if (va < vb)
            return -1;
        if (va > vb)
            return 1;
        ++i;
        ++j;
    }
    return 0;
}
