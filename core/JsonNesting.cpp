/*
 * Tracks bracket depth and whether the scan is inside a string, and stops at the first bracket
 * past the limit.
 */
#include "core/JsonNesting.h"

bool jsonNestsDeeperThan (const juce::String& text, int maxDepth)
{
    int depth = 0;
    bool inString = false;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = *p;

        if (inString)
        {
            // Skips the escaped byte too, so \" does not end the string, but never steps past the
            // terminator.
            if (c == '\\' && p[1] != 0)
                ++p;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
        {
            inString = true;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return true;
        }
        else if ((c == ']' || c == '}') && depth > 0)
        {
            --depth;
        }
    }

    return false;
}
