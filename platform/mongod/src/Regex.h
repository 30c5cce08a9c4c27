#pragma once

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mongod
{

// The backtracking that all the patterns of one query may do over all of its
// documents together, so that a pattern that stays just under the limit of
// one match cannot run on for every document. A match draws on the budget
// only beyond the small amount that ordinary matches need.
class RegexBudget
{
public:
    RegexBudget();
    // While it lives, the matches of the calling thread draw on budget.
    class Scope
    {
    public:
        explicit Scope (RegexBudget* budget);
        ~Scope();
        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        RegexBudget* previous;
    };
    static RegexBudget* current();
    // Takes steps from the budget; false (and nothing taken) when it has
    // fewer left.
    bool take (int64_t steps);

private:
    std::atomic<int64_t> left;
};

// A compiled PCRE2 pattern (JIT when available) with match limits, so that
// a pathological pattern ends in an error instead of running for ever.
class Regex
{
public:
    struct Match
    {
        size_t start = 0, end = 0;
        std::vector<long> groups; // start/end pairs, -1 for an unset group
    };

    // Throws CommandError(2) for an invalid pattern or option.
    static std::shared_ptr<Regex> compile (const std::string& pattern, const std::string& options, int errorCode = 2, bool forSearch = false);
    // For a pattern used only to test whether a string matches: an
    // equivalent pattern that PCRE can search without quadratic work.
    static std::string searchForm (const std::string& pattern);
    // Patterns that a subject must each match before this one can (none
    // when the pattern gives no such cheap test).
    static std::vector<std::string> requiredParts (const std::string& pattern);
    // The literal text that every string the pattern (with these options)
    // matches begins with, when the pattern is anchored at the start of the
    // subject ("^abc…"): an index of the field can then hand out only the
    // strings beginning with it. False (out empty) when there is none: no
    // anchor, an alternation, options that change what "^" or the
    // characters match (i, m, x), or no literal after the anchor.
    static bool anchoredPrefix (const std::string& pattern, const std::string& options, std::string& out);
    ~Regex();

    // Throws CommandError (2, BadValue) when the limit of one match, or the
    // current budget, is exceeded.
    bool search (const char* subject, size_t length) const;
    std::vector<Match> findAll (const std::string& subject) const;
    int captureCount() const { return captures; }

private:
    Regex() = default;
    int run (const char* subject, size_t length, size_t offset, uint32_t flags, pcre2_match_data* md) const;
    int runWithin (uint32_t limit, const char* subject, size_t length, size_t offset, uint32_t flags, pcre2_match_data* md) const;
    pcre2_code* code = nullptr;
    int captures = 0;
    std::vector<std::shared_ptr<Regex>> required;
};

} // namespace mongod
