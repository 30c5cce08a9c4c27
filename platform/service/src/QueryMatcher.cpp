/*
 * Parses a search text into groups of terms and tests them against a sound's text. The constructor
 * cuts the text at parentheses, then turns each piece into one group of comma-separated
 * alternatives or into one group per word, with applyWordRule choosing how each term is compared.
 * matches asks that every group holds: one matching alternative is enough for a group, and an
 * excluded group must have none. Terms are lower-cased here, so the searchable text has to arrive
 * lower-cased too.
 */
#include "QueryMatcher.h"

#include <algorithm>
#include <cctype>

namespace service
{

namespace
{
bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim (const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && isBlank (s[b]))
        ++b;
    while (e > b && isBlank (s[e - 1]))
        --e;
    return s.substr (b, e - b);
}

// Splits at one break character; a break inside double quotes does not split,
// the quotes stay in the token, an empty text gives no token and every break
// gives a split (so neighbouring breaks give empty tokens).
std::vector<std::string> split (const std::string& text, char breakChar)
{
    std::vector<std::string> out;
    if (text.empty())
        return out;
    std::string cur;
    bool quoted = false;
    for (char c : text)
    {
        // A quote that is never closed keeps the rest of the text in one token.
        if (c == '"')
            quoted = ! quoted;
        if (c == breakChar && ! quoted)
        {
            out.push_back (cur);
            cur.clear();
        }
        else
        {
            cur += c;
        }
    }
    out.push_back (cur);
    return out;
}

// chars is a set, not a prefix: with "-!" the text "--!x" becomes "x".
void stripLeading (std::string& s, const std::string& chars)
{
    size_t i = 0;
    while (i < s.size() && chars.find (s[i]) != std::string::npos)
        ++i;
    s.erase (0, i);
}

void stripTrailing (std::string& s, const std::string& chars)
{
    while (! s.empty() && chars.find (s.back()) != std::string::npos)
        s.pop_back();
}

// Glob with "*" as the only wildcard, over one word.
bool globMatch (const std::string& pattern, const std::string& word)
{
    // star is the last "*" passed and mark the place in the word where its match ends. On a
    // mismatch the star takes one more character and matching resumes behind it. For "a*c" on
    // "abcc" the first c matches too early, so the star grows to "bc" and the last c completes the
    // match.
    size_t p = 0, w = 0, star = std::string::npos, mark = 0;
    while (w < word.size())
    {
        if (p < pattern.size() && pattern[p] == word[w])
        {
            ++p;
            ++w;
        }
        else if (p < pattern.size() && pattern[p] == '*')
        {
            star = p++;
            mark = w;
        }
        else if (star != std::string::npos)
        {
            p = star + 1;
            w = ++mark;
        }
        else
            return false;
    }
    // Stars left over at the end match the empty text.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// Bytes from 0x80 count as letters so that UTF-8 characters stay whole. "don't stop-now" gives
// don't, stop and now.
std::vector<std::string> wordsOf (const std::string& text)
{
    std::vector<std::string> words;
    std::string cur;
    for (char c : text)
    {
        const auto u = static_cast<unsigned char> (c);
        if (std::isalnum (u) || u >= 0x80 || c == '\'')
            cur += c;
        else if (! cur.empty())
        {
            words.push_back (cur);
            cur.clear();
        }
    }
    if (! cur.empty())
        words.push_back (cur);
    return words;
}
} // namespace

std::string QueryMatcher::toLower (std::string s)
{
    // std::tolower is undefined for negative values, hence the cast.
    for (auto& c : s)
        c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
    return s;
}

// Strips the markers from the word in place and returns how the rest is compared; the first rule
// that fits wins. A lone "*" ends up as an empty text, which matches skips.
QueryMatcher::MatchType QueryMatcher::applyWordRule (std::string& word)
{
    word = trim (word);
    if (word.empty())
        return MatchType::contains;
    if (word[0] == '"' || word[0] == '\'')
    {
        stripLeading (word, "\"'=");
        stripTrailing (word, "\"'=");
        return MatchType::equals;
    }
    if (word[0] == '*')
    {
        // Only the leading stars go: "*mid*" keeps its last one, and the glob then finds mid
        // anywhere in a word.
        stripLeading (word, "*?");
        return MatchType::endsWith;
    }
    if (word.find ('*') != std::string::npos)
    {
        // An inner star stays, so "a*b" is later matched as "a*b*".
        stripTrailing (word, "*?");
        return MatchType::startsWith;
    }
    return MatchType::contains;
}

QueryMatcher::QueryMatcher (const std::string& queryText)
{
    std::vector<std::string> pieces;
    bool excludeNext = false;
    // An exclusion in front of a parenthesis is carried over to the next token: "drum -(a, b)"
    // splits into "drum -" and "a, b)", the dash is taken off the first and the second becomes
    // "-a, b)".
    for (auto token : split (trim (queryText), '('))
    {
        if (excludeNext)
            token = "-" + token;
        excludeNext = false;
        if (! token.empty() && token.back() == '-')
        {
            stripTrailing (token, "-!");
            excludeNext = true;
        }
        // Splitting at ")" can leave empty pieces; they produce no groups below.
        if (! token.empty())
            for (auto& p : split (token, ')'))
                pieces.push_back (p);
    }

    for (auto& rawPiece : pieces)
    {
        const auto piece = trim (rawPiece);
        // A comma makes alternatives even without parentheses. A comma inside quotes does not
        // split, so a quoted "a, b" becomes a group with a single term.
        if (piece.find (',') != std::string::npos)
        {
            Group group;
            const auto tokens = split (piece, ',');
            for (size_t pos = 0; pos < tokens.size(); ++pos)
            {
                auto tok = trim (tokens[pos]);
                if (tok.empty())
                    continue;
                // Only a dash on the first alternative counts, and it excludes the whole group; on
                // a later one it stays part of the text.
                if (pos == 0 && tok[0] == '-')
                {
                    stripLeading (tok, "-!");
                    group.flag = Flag::excluded;
                }
                Term term;
                term.matchType = applyWordRule (tok);
                term.text = toLower (tok);
                group.alternatives.push_back (term);
            }
            if (! group.alternatives.empty())
                termGroups.push_back (group);
        }
        else
        {
            // Repeated blanks give empty tokens, skipped below, and quotes hold a phrase such as
            // "open hat" together.
            for (auto& rawWord : split (piece, ' '))
            {
                auto word = trim (rawWord);
                if (word.empty())
                    continue;
                Group group;
                if (word[0] == '-')
                {
                    stripLeading (word, "-!");
                    group.flag = Flag::excluded;
                }
                Term term;
                term.matchType = applyWordRule (word);
                term.text = toLower (word);
                group.alternatives.push_back (term);
                termGroups.push_back (group);
            }
        }
    }
}

bool QueryMatcher::termMatches (const Term& term, const std::string& searchable, const std::vector<std::string>& words)
{
    switch (term.matchType)
    {
        case MatchType::contains:
            // Searches the whole text rather than single words, so kick is also found in sidekick.
            return searchable.find (term.text) != std::string::npos;
        case MatchType::equals:
        {
            // A quoted text matches whole words: every word of the phrase in a row.
            const auto phrase = wordsOf (term.text);
            // Quoted punctuation such as "&" contains no word and matches nothing.
            if (phrase.empty())
                return false;
            // Written as a sum because words.size() - phrase.size() would wrap when the phrase is
            // the longer one.
            for (size_t i = 0; i + phrase.size() <= words.size(); ++i)
                if (std::equal (phrase.begin(), phrase.end(), words.begin() + static_cast<std::ptrdiff_t> (i)))
                    return true;
            return false;
        }
        case MatchType::startsWith:
            return std::any_of (words.begin(), words.end(), [&] (const std::string& w) { return globMatch (term.text + "*", w); });
        case MatchType::endsWith:
            return std::any_of (words.begin(), words.end(), [&] (const std::string& w) { return globMatch ("*" + term.text, w); });
    }
    return false;
}

bool QueryMatcher::matches (const std::string& searchable) const
{
    // Split once here and shared by all the terms.
    const auto words = wordsOf (searchable);
    for (const auto& group : termGroups)
    {
        bool any = false;
        bool hasTerm = false;
        for (const auto& term : group.alternatives)
        {
            // An empty word (a lone "-", a blank alternative) restricts nothing.
            if (term.text.empty())
                continue;
            hasTerm = true;
            if (termMatches (term, searchable, words))
            {
                any = true;
                break;
            }
        }
        if (! hasTerm)
            continue;
        // For "kick -(loop, long)" on "kick loop" the first group holds, but loop matches in the
        // excluded one, so the result is false.
        if (group.flag == Flag::excluded ? any : ! any)
            return false;
    }
    // A query without groups matches every text.
    return true;
}

} // namespace service
