#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One term of a search: a group at the top level of a SearchQuery, or one
// of a group's OR choices. A group's text, flag and match type are those of
// its first alternative; a group made from a single word holds one
// alternative, a copy of itself. Alternatives have no alternatives of their
// own.
struct SearchTerm
{
    // Values of `flag`.
    enum Flag : int
    {
        required = 0,
        excluded = 1,
        alternative = 2 // added by the thesaurus only
    };

    // Values of `matchType`.
    enum MatchType : int
    {
        CONTAINS = 0,
        EQUALS = 1,
        STARTSWITH = 2,
        ENDSWITH = 3
    };

    // A required CONTAINS term with an empty text and a fresh id.
    SearchTerm();
    SearchTerm (const juce::String& text, int flag, int matchType);

    // A copy with the same text, flag, match type and id but no
    // alternatives: what a single-word group holds as its only alternative.
    SearchTerm withoutAlternatives() const;

    // 32 lowercase hexadecimal digits of a random UUID.
    static juce::String makeId();

    juce::String text;
    int flag = required;
    int matchType = CONTAINS;
    juce::String id;
    std::vector<SearchTerm> alternatives;
};
