#include "Regex.h"

#include "CommandError.h"

#include <cctype>
#include <cstring>

namespace mongod
{

namespace
{
// Match limits: generous for real searches, small enough that a catastrophic
// backtracking pattern fails within a fraction of a second.
constexpr uint32_t kMatchLimit = 5000000;
constexpr uint32_t kDepthLimit = 100000;
// Ordinary matches stay well within this; beyond it a match draws on the
// query's budget, in steps up to the limit of one match.
constexpr uint32_t kCheapLimit = 100000;
constexpr uint32_t kHeavyLimits[] = { 1000000, kMatchLimit };
// About ten matches at the limit of one, a fraction of a second.
constexpr int64_t kQueryBudget = 10 * (int64_t) kMatchLimit;
constexpr int kMatchLimitError = PCRE2_ERROR_MATCHLIMIT;

thread_local RegexBudget* currentBudget = nullptr;

bool limitHit (int rc)
{
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_HEAPLIMIT;
}

[[noreturn]] void limitExceeded (int rc)
{
    throw CommandError (2, "Regular expression is too complex: the match limit was exceeded (PCRE2 code " + std::to_string (rc) + ")");
}

struct ThreadMatchState
{
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jitStack = nullptr;
    pcre2_match_data* data = nullptr;
    ThreadMatchState()
    {
        context = pcre2_match_context_create (nullptr);
        pcre2_set_depth_limit (context, kDepthLimit);
        jitStack = pcre2_jit_stack_create (32 * 1024, 4 * 1024 * 1024, nullptr);
        pcre2_jit_stack_assign (context, nullptr, jitStack);
        data = pcre2_match_data_create (64, nullptr);
    }
    ~ThreadMatchState()
    {
        pcre2_match_data_free (data);
        pcre2_jit_stack_free (jitStack);
        pcre2_match_context_free (context);
    }
};

ThreadMatchState& threadState()
{
    thread_local ThreadMatchState state;
    return state;
}
} // namespace

RegexBudget::RegexBudget()
    : left (kQueryBudget)
{
}

RegexBudget::Scope::Scope (RegexBudget* budget)
    : previous (currentBudget)
{
    currentBudget = budget;
}

RegexBudget::Scope::~Scope() { currentBudget = previous; }

RegexBudget* RegexBudget::current() { return currentBudget; }

bool RegexBudget::take (int64_t steps)
{
    int64_t have = left.load();
    while (have >= steps)
        if (left.compare_exchange_weak (have, have - steps))
            return true;
    return false;
}

namespace
{
// Length of a leading "(?flags)" group, or 0.
size_t flagsPrefix (const std::string& pattern)
{
    if (pattern.compare (0, 2, "(?") != 0)
        return 0;
    size_t k = 2;
    while (k < pattern.size() && isalpha ((unsigned char) pattern[k]))
        ++k;
    return k < pattern.size() && pattern[k] == ')' && k > 2 ? k + 1 : 0;
}

// Position of the parenthesis that closes the group opening at pos, or npos.
size_t groupEnd (const std::string& pattern, size_t pos)
{
    int depth = 0;
    bool inClass = false;
    for (size_t i = pos; i < pattern.size(); ++i)
    {
        char c = pattern[i];
        if (c == '\\')
        {
            ++i;
            continue;
        }
        if (inClass)
        {
            if (c == ']')
                inClass = false;
            continue;
        }
        if (c == '[')
            inClass = true;
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth == 0)
            return i;
    }
    return std::string::npos;
}

// The X of each "(?=.*X)" when the pattern from pos on is nothing but such
// groups; empty otherwise.
std::vector<std::string> lookaheadChain (const std::string& pattern, size_t pos)
{
    std::vector<std::string> parts;
    while (pos < pattern.size())
    {
        if (pattern.compare (pos, 5, "(?=.*") != 0)
            return {};
        size_t close = groupEnd (pattern, pos);
        if (close == std::string::npos)
            return {};
        std::string inner = pattern.substr (pos + 5, close - pos - 5);
        // ".*?" or ".*+" would leave a dangling quantifier.
        if (! inner.empty() && (inner[0] == '?' || inner[0] == '+' || inner[0] == '*' || inner[0] == '{'))
            return {};
        parts.push_back (std::move (inner));
        pos = close + 1;
    }
    return parts;
}
} // namespace

std::string Regex::searchForm (const std::string& pattern)
{
    // "(?flags)(?=.*X)" unanchored matches exactly when X occurs somewhere
    // (".*" may match nothing, so X's own start is a valid start), and
    // "(?flags)(?:X)" finds that without retrying ".*" at every position.
    size_t pos = flagsPrefix (pattern);
    std::vector<std::string> parts = lookaheadChain (pattern, pos);
    if (parts.size() != 1)
        return pattern;
    return pattern.substr (0, pos) + "(?:" + parts[0] + ")";
}

std::vector<std::string> Regex::requiredParts (const std::string& pattern)
{
    // "(?flags)(?=.*X)(?=.*Y)…" can only match where each X occurs on its
    // own: searching for each first turns most subjects away cheaply, and the
    // pattern itself decides for the rest. Parts that could refer to another
    // part's groups (back references, recursion, named groups) are not split.
    size_t pos = flagsPrefix (pattern);
    std::vector<std::string> parts = lookaheadChain (pattern, pos);
    if (parts.size() < 2)
        return {};
    std::vector<std::string> out;
    for (const std::string& x : parts)
    {
        for (size_t i = 0; i + 1 < x.size(); ++i)
        {
            if (x[i] == '\\' && (isdigit ((unsigned char) x[i + 1]) || strchr ("gkGKR", x[i + 1])))
                return {};
            if (x[i] == '(' && x[i + 1] == '?' && x.compare (i, 3, "(?:") != 0)
                return {};
            if (x[i] == '\\')
                ++i;
        }
        out.push_back (pattern.substr (0, pos) + "(?:" + x + ")");
    }
    return out;
}

bool Regex::anchoredPrefix (const std::string& pattern, const std::string& options, std::string& out)
{
    out.clear();
    if (options.find_first_of ("imx") != std::string::npos || pattern.size() < 2 || pattern[0] != '^')
        return false;
    // An alternation anywhere could let a branch match without the anchor or
    // the literal; an escaped bar or one in a class is refused as well.
    if (pattern.find ('|') != std::string::npos)
        return false;
    static const char* const kSpecial = "\\^$.[()?*+{";
    static const char* const kQuantifiers = "?*+{";
    size_t i = 1;
    while (i < pattern.size())
    {
        const unsigned char c = (unsigned char) pattern[i];
        size_t next = i + 1;
        std::string literal;
        if (c == '\\')
        {
            // Only an escaped punctuation character stands for itself; a
            // letter or digit after the backslash is a class, an anchor or a
            // reference.
            if (next >= pattern.size() || ! std::ispunct ((unsigned char) pattern[next]))
                break;
            literal.assign (1, pattern[next]);
            next = i + 2;
        }
        else if (c < 0x80 && std::strchr (kSpecial, (char) c) != nullptr)
        {
            break;
        }
        else
        {
            // One character, all of its UTF-8 bytes.
            while (next < pattern.size() && ((unsigned char) pattern[next] & 0xC0) == 0x80)
                ++next;
            literal = pattern.substr (i, next - i);
        }
        // A quantifier makes the character before it optional or repeated:
        // the text ends before it.
        if (next < pattern.size() && std::strchr (kQuantifiers, pattern[next]) != nullptr)
            break;
        out += literal;
        i = next;
    }
    return ! out.empty();
}

std::shared_ptr<Regex> Regex::compile (const std::string& source, const std::string& options, int errorCode, bool forSearch)
{
    std::string pattern = forSearch ? searchForm (source) : source;
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    for (char c : options)
    {
        switch (c)
        {
            case 'i':
                flags |= PCRE2_CASELESS;
                break;
            case 'm':
                flags |= PCRE2_MULTILINE;
                break;
            case 's':
                flags |= PCRE2_DOTALL;
                break;
            case 'x':
                flags |= PCRE2_EXTENDED;
                break;
            case 'u':
                break;
            default:
                throw CommandError (errorCode == 2 ? 51108 : errorCode, std::string ("invalid flag in regex options: ") + c);
        }
    }
    int err = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile ((PCRE2_SPTR) pattern.data(), pattern.size(), flags, &err, &offset, nullptr);
    if (! code)
    {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message (err, buf, sizeof buf);
        throw CommandError (errorCode, std::string ("Regular expression is invalid: ") + (const char*) buf);
    }
    pcre2_jit_compile (code, PCRE2_JIT_COMPLETE);
    std::shared_ptr<Regex> r (new Regex());
    r->code = code;
    uint32_t n = 0;
    pcre2_pattern_info (code, PCRE2_INFO_CAPTURECOUNT, &n);
    r->captures = (int) n;
    if (forSearch)
        for (const std::string& part : requiredParts (source))
            r->required.push_back (compile (part, options, errorCode, false));
    return r;
}

Regex::~Regex() { pcre2_code_free (code); }

int Regex::runWithin (uint32_t limit, const char* subject, size_t length, size_t offset, uint32_t flags, pcre2_match_data* md) const
{
    ThreadMatchState& st = threadState();
    pcre2_set_match_limit (st.context, limit);
    return pcre2_match (code, (PCRE2_SPTR) subject, length, offset, flags, md, st.context);
}

int Regex::run (const char* subject, size_t length, size_t offset, uint32_t flags, pcre2_match_data* md) const
{
    RegexBudget* budget = RegexBudget::current();
    int rc = runWithin (budget ? kCheapLimit : kMatchLimit, subject, length, offset, flags, md);
    if (budget && rc == kMatchLimitError)
    {
        // A heavy match: each larger limit it needs is charged in full.
        for (uint32_t limit : kHeavyLimits)
        {
            if (! budget->take (limit))
                limitExceeded (rc);
            rc = runWithin (limit, subject, length, offset, flags, md);
            if (rc != kMatchLimitError)
                break;
        }
    }
    if (limitHit (rc))
        limitExceeded (rc);
    return rc;
}

bool Regex::search (const char* subject, size_t length) const
{
    for (const auto& part : required)
        if (! part->search (subject, length))
            return false;
    return run (subject, length, 0, 0, threadState().data) >= 0;
}

std::vector<Regex::Match> Regex::findAll (const std::string& subject) const
{
    std::vector<Match> out;
    pcre2_match_data* md = pcre2_match_data_create_from_pattern (code, nullptr);
    size_t offset = 0;
    uint32_t flags = 0;
    while (offset <= subject.size())
    {
        int rc = 0;
        try
        {
            rc = run (subject.data(), subject.size(), offset, flags, md);
        }
        catch (...)
        {
            pcre2_match_data_free (md);
            throw;
        }
        if (rc < 0)
        {
            if (flags != 0 && offset < subject.size())
            {
                // An empty match at this position: move on by one character.
                ++offset;
                while (offset < subject.size() && ((unsigned char) subject[offset] & 0xC0) == 0x80)
                    ++offset;
                flags = 0;
                continue;
            }
            break;
        }
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer (md);
        Match m;
        m.start = ov[0];
        m.end = ov[1];
        for (int g = 1; g <= captures; ++g)
        {
            if (g < rc && ov[2 * g] != PCRE2_UNSET)
            {
                m.groups.push_back ((long) ov[2 * g]);
                m.groups.push_back ((long) ov[2 * g + 1]);
            }
            else
            {
                m.groups.push_back (-1);
                m.groups.push_back (-1);
            }
        }
        out.push_back (m);
        offset = m.end;
        flags = (m.start == m.end) ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    }
    pcre2_match_data_free (md);
    return out;
}

} // namespace mongod
