/*
 * Translates a parsed query into text-search strings and regular expressions. Each group's
 * alternatives are escaped, given boundary marks according to their match type and joined into one
 * bracketed alternation. The builders then differ in how groups combine: look-aheads fold them
 * into a single pattern, while without look-ahead each group yields its own pattern or clause.
 * Exclusion patterns take a separate route and ignore match types and flags.
 */
#include "search/DatabaseSearchStrings.h"

namespace
{
// For "kick" with the mark \b, EQUALS gives \bkick\b, STARTSWITH \bkick, ENDSWITH kick\b and
// CONTAINS plain kick.
juce::String alternativePattern (const SearchTerm& alt, const juce::String& mark)
{
    const auto term = escapeRegexText (alt.text);
    switch (alt.matchType)
    {
        case SearchTerm::MatchType::EQUALS:
            return mark + term + mark;
        case SearchTerm::MatchType::STARTSWITH:
            return mark + term;
        case SearchTerm::MatchType::ENDSWITH:
            return term + mark;
        case SearchTerm::MatchType::CONTAINS:
            break;
    }
    return term;
}

// "(" alternatives joined by "|" ")". With look-ahead the whole alternation
// is one positive (or, for an excluded group, negative) look-ahead after any
// text. Without, an excluded group is a negative look-ahead unless
// `positive` asks for the plain alternation.
juce::String groupPattern (const SearchTerm& group, const juce::String& mark, bool lookAhead, bool positive)
{
    juce::String s ("(");
    bool first = true;
    for (const auto& alt : group.alternatives)
    {
        if (! first)
            s << "|";

        // "|" binds loosest, so each alternative needs its own ".*", while the look-ahead sign is
        // written once, from the first alternative's flag. Required kick or snare becomes
        // (?=.*kick|.*snare).
        if (lookAhead)
        {
            if (first)
                s << (alt.flag == SearchTerm::Flag::excluded ? "?!" : "?=");
            s << ".*";
        }
        else if (first && ! positive && alt.flag == SearchTerm::Flag::excluded)
        {
            // Only once, in front of the alternation: "?!" after "|" is no
            // valid expression.
            s << "?!";
        }

        s << alternativePattern (alt, mark);
        first = false;
    }
    return s + ")";
}

bool isSingleRequiredGroup (const SearchQuery& q) { return q.groups.size() == 1 && q.groups.front().flag == SearchTerm::Flag::required; }
} // namespace

juce::String escapeRegexText (const juce::String& text)
{
    static const juce::String special ("\\*+?|{}[]()^$.#");
    juce::String escaped;
    // Room for the worst case: special characters are one byte each, and escaping doubles them.
    escaped.preallocateBytes (text.getNumBytesAsUTF8() * 2);
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // One pass over the source text, so the backslashes added here are not escaped again:
        // "a.b" becomes "a\.b".
        const auto c = p.getAndAdvance();
        if (special.containsChar (c))
            escaped << '\\';
        escaped << juce::String::charToString (c);
    }
    return escaped;
}

juce::String buildTextSearchString (const SearchQuery& subQuery)
{
    const bool severalGroups = subQuery.groups.size() > 1;
    juce::String s;

    for (size_t g = 0; g < subQuery.groups.size(); ++g)
    {
        const auto& alts = subQuery.groups[g].alternatives;
        for (size_t a = 0; a < alts.size(); ++a)
        {
            const auto& alt = alts[a];
            auto text = alt.text;
            // Required kick plus excluded deep house gives "kick" -"deep house", quotes included.
            // One group of kick and snare gives kick snare.
            if (severalGroups && (alt.flag == SearchTerm::Flag::required || alt.flag == SearchTerm::Flag::excluded))
            {
                text = "\"" + text + "\"";
                if (alt.flag == SearchTerm::Flag::excluded)
                    text = "-" + text;
            }
            s << text;
            if (a + 1 < alts.size())
                s << " ";
        }
        if (g + 1 < subQuery.groups.size())
            s << " ";
    }
    return s;
}

juce::StringArray buildRegexSearchPatterns (const SearchQuery& subQuery, bool wordBoundaries, bool lookAhead)
{
    const juce::String mark (wordBoundaries ? "\\b" : " ");
    // A single required group needs no look-ahead, as a plain search such as (?i)(kick|snare)
    // already finds it.
    const bool groupLookAhead = lookAhead && ! isSingleRequiredGroup (subQuery);

    juce::StringArray patterns;
    if (! lookAhead)
    {
        for (const auto& group : subQuery.groups)
            patterns.add ("(?i)" + groupPattern (group, mark, false, false));
        return patterns;
    }

    juce::String joined;
    for (const auto& group : subQuery.groups)
        joined << groupPattern (group, mark, groupLookAhead, false);

    // For a query with groups this must stay the opposite of isSingleRequiredGroup. Look-aheads
    // consume nothing, so they are tied to the start: without "^", (?!.*loop) would fail at the
    // start of "loop a" but succeed one character later. Required kick with excluded loop gives
    // (?is)^(?=.*kick)(?!.*loop).*$.
    if (subQuery.groups.size() > 1 || (! subQuery.groups.empty() && subQuery.groups.front().flag != SearchTerm::Flag::required))
    {
        // Dot-all: ".*" has to run across line breaks in multi-line values.
        patterns.add ("(?is)^" + joined + ".*$");
    }
    else
    {
        patterns.add ("(?i)" + joined);
    }
    return patterns;
}

std::vector<RegexSearchClause> buildRegexSearchClauses (const SearchQuery& subQuery, bool wordBoundaries, bool lookAhead)
{
    std::vector<RegexSearchClause> clauses;
    if (lookAhead)
    {
        for (const auto& p : buildRegexSearchPatterns (subQuery, wordBoundaries, true))
            clauses.push_back ({ p, false });
        return clauses;
    }

    const juce::String mark (wordBoundaries ? "\\b" : " ");
    // The alternation is written positively even for an excluded group, because the negation
    // travels in the clause's flag; a negative look-ahead as well would negate twice.
    for (const auto& group : subQuery.groups)
        clauses.push_back ({ "(?i)" + groupPattern (group, mark, false, true), group.flag == SearchTerm::Flag::excluded });
    return clauses;
}

juce::StringArray buildExclusionPatterns (const SearchQuery& subQuery)
{
    juce::StringArray patterns;
    // Blank texts are skipped, since their pattern would match unrelated values, such as an empty
    // one. The pattern for "loop" matches "a loop 2" but neither "loops" nor "drum_loop", as the
    // underscore is a word character.
    for (const auto& group : subQuery.groups)
        for (const auto& alt : group.alternatives)
            if (alt.text.containsNonWhitespaceChars())
                patterns.add ("(?i)(?:^|\\W)" + escapeRegexText (alt.text) + "(?:\\W|$)");
    return patterns;
}
