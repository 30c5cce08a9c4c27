#pragma once

#include <string>
#include <vector>

namespace service
{

// The application's search text, read back into term groups and matched
// against a sound's searchable text. The reading follows the application's
// own parser: words separated by blanks must all match, a leading "-"
// excludes, "(a, b)" matches any alternative, a quoted word must match a
// whole word (or a phrase of whole words), "word*" matches at the start of a
// word and "*word" at its end. Matching ignores letter case.
class QueryMatcher
{
public:
    enum class MatchType
    {
        contains,
        equals,
        startsWith,
        endsWith
    };
    enum class Flag
    {
        required,
        alternative,
        excluded
    };

    struct Term
    {
        std::string text;
        MatchType matchType = MatchType::contains;
    };

    struct Group
    {
        Flag flag = Flag::required;
        std::vector<Term> alternatives;
    };

    explicit QueryMatcher (const std::string& queryText);

    const std::vector<Group>& groups() const noexcept { return termGroups; }

    // searchable: the sound's searchable text, already lower-cased.
    bool matches (const std::string& searchable) const;

    static std::string toLower (std::string s);

private:
    static MatchType applyWordRule (std::string& word);
    static bool termMatches (const Term& term, const std::string& searchable, const std::vector<std::string>& words);

    std::vector<Group> termGroups;
};

} // namespace service
