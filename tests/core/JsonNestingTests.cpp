#include "core/JsonNesting.h"

#include <gtest/gtest.h>

TEST (JsonNesting, CountsOnlyTheBracketsOutsideStrings)
{
    struct Case
    {
        const char* text;
        int maxDepth;
        bool deeper;
    };
    const Case cases[] = {
        { "", 0, false },
        { "5", 0, false },
        { "[]", 0, true },
        { "[]", 1, false },
        { "[[], {}, [{}]]", 3, false },
        { "[[], {}, [{}]]", 2, true },
        { R"({ "a": [ { "b": [] } ] })", 4, false },
        { R"({ "a": [ { "b": [] } ] })", 3, true },
        // Brackets in strings, escaped quotes and escaped backslashes.
        { R"(["[[[[{{{{"])", 1, false },
        { R"(["\"[[[[", "\\"])", 1, false },
        { R"(["\\", [[]]])", 2, true },
        // Closing brackets before any opening one do not buy depth.
        { "]]]]][[", 1, true },
        // An unterminated string hides what follows it.
        { R"(["[[[[)", 1, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (jsonNestsDeeperThan (c.text, c.maxDepth), c.deeper) << c.text << " within " << c.maxDepth;
}

TEST (JsonNesting, AVeryDeepTextIsFoundWithoutRecursion)
{
    const auto deep = juce::String::repeatedString ("[", 500000) + juce::String::repeatedString ("]", 500000);
    EXPECT_TRUE (jsonNestsDeeperThan (deep, 1000));
    EXPECT_FALSE (jsonNestsDeeperThan (deep, 500000));
}
