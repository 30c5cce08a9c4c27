#pragma once

#include <juce_core/juce_core.h>

// JSON that comes from outside (service replies, files other programs may
// write) parsed with a bound on its nesting. juce::JSON::parse descends one
// call per level of arrays and objects, so a text of a few hundred thousand
// "[" would run the parsing thread out of stack; such a text is refused by
// a linear scan before the parser sees it.
namespace BoundedJson
{
// Deeper texts are refused.
constexpr int maxNesting = 256;

// How deeply arrays and objects nest in the text, counted outside strings
// (escapes inside strings honoured). Counting stops once the depth passes
// the limit, so the result is at most limit + 1.
int nestingDepth (const juce::String& text, int limit = maxNesting);

// juce::JSON::parse, except that a text nested deeper than maxNesting is
// refused (result left void) without being parsed.
juce::Result parse (const juce::String& text, juce::var& result);
} // namespace BoundedJson
