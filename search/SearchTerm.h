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
    // How a term takes part in its query. The numbers are those a filter
    // tag's operators carry.
    enum class Flag : int
    {
        required = 0,
        excluded = 1,
        alternative = 2 // added by the thesaurus only
    };

    // How a term's text is matched. The numbers are those a filter tag's
    // operators carry.
    enum class MatchType : int
    {
        CONTAINS = 0,
        EQUALS = 1,
        STARTSWITH = 2,
        ENDSWITH = 3
    };

    // The two values that code outside the search area still names
    // unqualified.
    static constexpr Flag required = Flag::required;
    static constexpr MatchType CONTAINS = MatchType::CONTAINS;

    // A required CONTAINS term with an empty text and a fresh id.
    SearchTerm();
    SearchTerm (const juce::String& text, Flag flag, MatchType matchType);

    // A copy with the same text, flag, match type and id but no
    // alternatives: what a single-word group holds as its only alternative.
    SearchTerm withoutAlternatives() const;

    // 32 lowercase hexadecimal digits of a random UUID.
    static juce::String makeId();

    juce::String text;
    Flag flag = Flag::required;
    MatchType matchType = MatchType::CONTAINS;
    juce::String id;
    std::vector<SearchTerm> alternatives;
};
