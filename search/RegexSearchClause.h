#pragma once

#include <juce_core/juce_core.h>

// One regular-expression condition on a searched field: the field must match
// `pattern`, or must not match it when `negated` is set ("$not").
struct RegexSearchClause
{
    juce::String pattern;
    bool negated = false;
};
