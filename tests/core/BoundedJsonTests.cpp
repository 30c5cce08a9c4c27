#include "core/BoundedJson.h"

#include <gtest/gtest.h>

namespace
{
juce::String nested (int levels, const char* open, const char* close, const char* inner = "")
{
    return juce::String::repeatedString (open, levels) + inner + juce::String::repeatedString (close, levels);
}
} // namespace

TEST (BoundedJson, NestingIsCountedOutsideStringsOnly)
{
    struct Case
    {
        const char* text;
        int depth;
    };
    const Case cases[] = {
        { "", 0 },
        { "12", 0 },
        { "\"[[[\"", 0 },
        { "[]", 1 },
        { "[[], [[]]]", 3 },
        { "{\"a\": {\"b\": [1]}}", 3 },
        // Brackets inside strings are text, whatever their escapes.
        { "[\"[{[{\"]", 1 },
        { "[\"\\\"[[\"]", 1 }, // an escaped quote does not end the string
        { "[\"\\\\\", [[]]]", 3 }, // an escaped backslash does
        { "{\"k[\": \"v{\"}", 1 },
        // Unbalanced texts are counted as far as they go.
        { "]]][", 1 },
        { "[[[", 3 },
        { "\"[[[", 0 }, // a string never closed
    };
    for (const auto& c : cases)
        EXPECT_EQ (BoundedJson::nestingDepth (c.text), c.depth) << c.text;
}

TEST (BoundedJson, TextsNestedBeyondTheBoundAreRefusedUnparsed)
{
    const int bound = BoundedJson::maxNesting;
    struct Case
    {
        juce::String text;
        bool ok;
    };
    const Case cases[] = {
        { nested (bound, "[", "]"), true },
        { nested (bound - 1, "{\"a\":", "}", "[1]"), true },
        { nested (bound + 1, "[", "]"), false },
        { nested (bound, "{\"a\":", "}", "[1]"), false },
        // Far beyond the bound: the parser would exhaust the stack.
        { juce::String::repeatedString ("[", 500000), false },
        { juce::String::repeatedString ("{\"a\":", 200000), false },
        // Deep brackets inside a string are no nesting at all.
        { "[\"" + juce::String::repeatedString ("[", 500000) + "\"]", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substring (0, 24) + "... (" + juce::String (c.text.length()) + " characters)");
        juce::var value ("left over");
        EXPECT_EQ (BoundedJson::parse (c.text, value).wasOk(), c.ok);
        if (c.ok)
            EXPECT_TRUE (value.isArray() || value.isObject());
        else
            EXPECT_TRUE (value.isVoid());
    }
    // Counting stops just past the limit, whatever the length.
    EXPECT_EQ (BoundedJson::nestingDepth (juce::String::repeatedString ("[", 500000)), bound + 1);
}
