#pragma once

#include <juce_core/juce_core.h>

// Whether the arrays and objects of a JSON text nest deeper than maxDepth,
// found in one pass without recursion (brackets inside strings, escaped
// quotes included, do not count). JUCE's JSON parser recurses once per
// level, so a text nested deep enough exhausts the stack of whoever parses
// it: readers of files and replies from outside check first.
bool jsonNestsDeeperThan (const juce::String& text, int maxDepth);
