#include "core/BoundedJson.h"

namespace BoundedJson
{
int nestingDepth (const juce::String& text, int limit)
{
    // The bytes as stored: the characters looked for are ASCII, which no
    // byte of a multi-byte UTF-8 sequence can be mistaken for.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const char c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            deepest = juce::jmax (deepest, ++depth);
            if (deepest > limit)
                return deepest;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

juce::Result parse (const juce::String& text, juce::var& result)
{
    if (nestingDepth (text) > maxNesting)
    {
        result = juce::var();
        return juce::Result::fail ("JSON nested deeper than " + juce::String (maxNesting) + " levels");
    }
    return juce::JSON::parse (text, result);
}
} // namespace BoundedJson
