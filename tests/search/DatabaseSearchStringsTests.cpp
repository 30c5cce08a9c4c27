/*
 * Turns typed search text into the strings a database search is made of and compares them
 * character for character. Text is parsed into a query, the query is split into three sub-queries,
 * and each goes to its own builder: index 0 to the text search string, index 1 to the regex
 * patterns or clauses, index 2 to the exclusion patterns. Splitting also widens the query it is
 * called on when the thesaurus option is on. That option is shared state, so the fixture turns it
 * off before each test.
 */
#include "core/OptionKeys.h"
#include "core/Options.h"
#include "search/DatabaseSearchStrings.h"
#include "search/SearchTextParser.h"
#include "QueryDescription.h"

#include <gtest/gtest.h>

#include <regex>

using orvanta::test::describe;

namespace
{
// With this field in the list, exact words can go to the text search. Without it they become regex
// patterns.
const juce::StringArray searchable { "searchable" };

std::array<SearchQuery, 3> split (const char* text, const juce::StringArray& fields = searchable)
{
    auto q = parseSearchText ({}, juce::String::fromUTF8 (text));
    // The split works on q itself and may add alternatives to its groups, so the parsed query has
    // to be a modifiable local.
    return q.splitForDatabase (fields);
}

std::string patterns (const SearchQuery& sub, bool wordBoundaries, bool lookAhead)
{
    // Two blanks between patterns keep their number visible in the expected string: "(?i)(dog)
    // (?i)(cat)" is two patterns, not one.
    return buildRegexSearchPatterns (sub, wordBoundaries, lookAhead).joinIntoString ("  ").toStdString();
}

std::string clauses (const SearchQuery& sub, bool wordBoundaries, bool lookAhead)
{
    std::string s;
    // A clause carries its exclusion as a flag beside a positive pattern, so the flag is written
    // out as "NOT " to be compared too.
    for (const auto& c : buildRegexSearchClauses (sub, wordBoundaries, lookAhead))
        s += (s.empty() ? "" : "  ") + std::string (c.negated ? "NOT " : "") + c.pattern.toStdString();
    return s;
}

class DatabaseSearchStrings : public ::testing::Test
{
protected:
    // Some tests turn the thesaurus on, and the last one leaves it on. Without this reset a later
    // test in this fixture would see added words in its expected strings.
    void SetUp() override { Options::setBool (OptionKeys::ThesaurusEnabled, false); }
};

// Case-insensitive search with the framework-free ECMAScript engine, which
// knows the constructs of the exclusion patterns but not inline flags.
bool exclusionMatches (const juce::String& pattern, const std::string& value)
{
    // The icase flag below stands in for the inline one cut off here. A pattern without "(?i)"
    // would give an empty body, which matches every value and so fails the checks that expect no
    // match.
    const auto body = pattern.fromFirstOccurrenceOf ("(?i)", false, false).toStdString();
    return std::regex_search (value, std::regex (body, std::regex::ECMAScript | std::regex::icase));
}
} // namespace

TEST_F (DatabaseSearchStrings, SplitsGroupsBySearchPath)
{
    struct Case
    {
        const char* text;
        const char* text0;
        const char* regex1;
        const char* exclusion2;
    };
    // In the descriptions + is required, - excluded and ~ a thesaurus alternative; E is an exact
    // word, C contains, S and N come from "dog*" and "*cat". The braces list a group's
    // alternatives, and " | " separates groups. A group is never divided: in ("c", d) the plain d
    // takes the exact c along to the regex path.
    const Case cases[] = {
        { "dog", "", "+C<dog>{+C<dog>}", "" },
        { "\"dog\"", "+E<dog>{+E<dog>}", "", "" },
        { "dog* *cat", "", "+S<dog>{+S<dog>} | +N<cat>{+N<cat>}", "" },
        { "(\"a\", 'b') (\"c\", d)", "+E<a>{+E<a>,+E<b>}", "+E<c>{+E<c>,+C<d>}", "" },
        { "-\"dog\"", "", "", "-E<dog>{-E<dog>}" },
        { "-\"dog\" \"cat\"", "-E<dog>{-E<dog>} | +E<cat>{+E<cat>}", "", "" },
        { "-dog", "", "-C<dog>{-C<dog>}", "" },

        // Exact words to leave out beside no exact word to select go to the
        // exclusion path: written into a text search they would select.
        { "-\"dog\" cat", "", "+C<cat>{+C<cat>}", "-E<dog>{-E<dog>}" },
        { "-\"dog\" -\"cat\"", "", "", "-E<dog>{-E<dog>} | -E<cat>{-E<cat>}" },
        { "bird -(\"dog\", \"cat\")", "", "+C<bird>{+C<bird>}", "-E<dog>{-E<dog>,-E<cat>}" },
        { "-\"dog\" (\"a\", \"b\")", "-E<dog>{-E<dog>} | +E<a>{+E<a>,+E<b>}", "", "" },
    };
    for (const auto& c : cases)
    {
        const auto sub = split (c.text);
        EXPECT_EQ (describe (sub[0]), c.text0) << c.text;
        EXPECT_EQ (describe (sub[1]), c.regex1) << c.text;
        EXPECT_EQ (describe (sub[2]), c.exclusion2) << c.text;
    }
}

TEST_F (DatabaseSearchStrings, SubQueriesHoldGroupsOnly)
{
    auto q = parseSearchText ({}, "\"a\" b");
    // Filters and sort belong to the whole query. The sub-queries must come out with no filter and
    // a default sort, while the query keeps its filter after the split.
    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", { "x" }, "allSources", "X"));
    q.sort = SearchSort ("filename_normalized", false, "id");
    for (const auto& sub : q.splitForDatabase (searchable))
    {
        EXPECT_TRUE (sub.filters.empty());
        EXPECT_TRUE (sub.sort.field.isEmpty());
        EXPECT_TRUE (sub.sort.ascending);
    }
    EXPECT_EQ (q.filters.size(), 1u);
}

TEST_F (DatabaseSearchStrings, WithoutTheSearchableFieldEverythingIsAPattern)
{
    const auto sub = split ("\"dog\" cat (\"a\", \"b\")", { "filename", "description" });
    EXPECT_EQ (describe (sub[0]), "");
    // The exact groups follow the plain ones, so cat comes before dog although dog was typed
    // first.
    EXPECT_EQ (describe (sub[1]), "+C<cat>{+C<cat>} | +E<dog>{+E<dog>} | +E<a>{+E<a>,+E<b>}");
    EXPECT_EQ (patterns (sub[1], true, true), "(?is)^(?=.*cat)(?=.*\\bdog\\b)(?=.*\\ba\\b|.*\\bb\\b).*$");

    // The lone exclusion stays on its own path.
    const auto lone = split ("-\"dog\"", { "filename" });
    EXPECT_EQ (describe (lone[2]), "-E<dog>{-E<dog>}");
}

TEST_F (DatabaseSearchStrings, TextSearchStrings)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };
    // A lone group is written as bare words, as in dog cat. With two or more groups each word is
    // quoted, including both words of a bracketed group, because the parser marks those as
    // required and not as alternatives.
    const Case cases[] = {
        { "\"dog\"", "dog" },
        { "\"dog\" \"cat\"", "\"dog\" \"cat\"" },
        { "\"big dog\" \"cat\"", "\"big dog\" \"cat\"" },
        { "-\"dog\" \"cat\"", "-\"dog\" \"cat\"" },
        { "(\"dog\", \"cat\")", "dog cat" },
        { "(\"dog\", \"cat\") \"bird\"", "\"dog\" \"cat\" \"bird\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (buildTextSearchString (split (c.text)[0]), c.expected) << c.text;

    // Thesaurus alternatives stay bare among quoted words.
    SearchQuery q;
    q.groups.push_back (SearchTerm ("a", SearchTerm::Flag::required, SearchTerm::MatchType::EQUALS));
    q.groups[0].alternatives = { SearchTerm ("a", SearchTerm::Flag::required, SearchTerm::MatchType::EQUALS),
                                 SearchTerm ("b", SearchTerm::Flag::alternative, SearchTerm::MatchType::EQUALS) };
    // A group with an empty alternatives list adds no text but keeps its separator, hence the two
    // blanks between b and "d" in the expected string.
    q.groups.push_back (SearchTerm ("c", SearchTerm::Flag::required, SearchTerm::MatchType::EQUALS)); // no alternatives
    q.groups.push_back (SearchTerm ("d", SearchTerm::Flag::required, SearchTerm::MatchType::EQUALS));
    q.groups[2].alternatives = { SearchTerm ("d", SearchTerm::Flag::required, SearchTerm::MatchType::EQUALS) };
    EXPECT_EQ (buildTextSearchString (q), "\"a\" b  \"d\"");
    EXPECT_EQ (buildTextSearchString (SearchQuery {}), "");
}

TEST_F (DatabaseSearchStrings, RegexPatternsWithLookAhead)
{
    struct Case
    {
        const char* text;
        bool wordBoundaries;
        const char* expected;
    };
    // One required group gives the short form (?i)(dog). Several groups, or an excluded one, give
    // one look-ahead per group, each tested from the start of the value, so word order does not
    // matter; the s flag lets the dot cross line breaks. In the case full of special characters
    // the round brackets end one term and start another, which makes two look-aheads.
    const Case cases[] = {
        { "dog", false, "(?i)(dog)" },
        { "dog cat", false, "(?is)^(?=.*dog)(?=.*cat).*$" },
        { "-dog", false, "(?is)^(?!.*dog).*$" },
        { "dog -cat", false, "(?is)^(?=.*dog)(?!.*cat).*$" },
        { "(dog, cat) bird", false, "(?is)^(?=.*dog|.*cat)(?=.*bird).*$" },
        { "(dog, cat)", false, "(?i)(dog|cat)" },
        { "-(dog, cat)", false, "(?is)^(?!.*dog|.*cat).*$" },
        { "5.1", false, "(?i)(5\\.1)" },
        { "a\\b*+?|{}[]()^$.#c", false, "(?is)^(?=.* a\\\\b\\*\\+\\?\\|\\{\\}\\[\\])(?=.*\\^\\$\\.\\#c).*$" },
        { "dog*", false, "(?i)( dog)" },
        { "dog*", true, "(?i)(\\bdog)" },
        { "*dog", false, "(?i)(dog )" },
        { "*dog", true, "(?i)(dog\\b)" },
        { "dog (\"cat\", cow)", false, "(?is)^(?=.*dog)(?=.* cat |.*cow).*$" },
        { "dog (\"cat\", cow)", true, "(?is)^(?=.*dog)(?=.*\\bcat\\b|.*cow).*$" },
        { "dog \"cat\"", true, "(?i)(dog)" }, // the exact word goes to the text search
    };
    for (const auto& c : cases)
        EXPECT_EQ (patterns (split (c.text)[1], c.wordBoundaries, true), c.expected) << c.text;

    // The escaping on its own, character by character.
    EXPECT_EQ (escapeRegexText ("\\*+?|{}[]()^$.#-/ a"), "\\\\\\*\\+\\?\\|\\{\\}\\[\\]\\(\\)\\^\\$\\.\\#-/ a");
}

TEST_F (DatabaseSearchStrings, EqualsWithoutWordBoundariesNeedsBlanks)
{
    // Built by hand, because a lone exact word split with the searchable field would go to the
    // text search and never reach the regex path.
    SearchQuery q;
    q.groups.push_back (SearchTerm ("dog", SearchTerm::Flag::required, SearchTerm::MatchType::EQUALS));
    // The builders write a group from its alternatives, so the term has to list itself there. The
    // copy is taken without alternatives to keep the list one level deep.
    q.groups[0].alternatives = { q.groups[0].withoutAlternatives() };
    EXPECT_EQ (patterns (q, false, true), "(?i)( dog )");
    EXPECT_EQ (patterns (q, true, true), "(?i)(\\bdog\\b)");
}

TEST_F (DatabaseSearchStrings, RegexWithoutLookAheadIsOneClausePerGroup)
{
    struct Case
    {
        const char* text;
        const char* patterns;
        const char* clauses;
    };
    // An excluded group differs between the two forms: for -cat the pattern holds (?!cat), while
    // the clause holds the plain (cat) and leaves the negation to its flag.
    const Case cases[] = {
        { "dog", "(?i)(dog)", "(?i)(dog)" },
        { "dog cat", "(?i)(dog)  (?i)(cat)", "(?i)(dog)  (?i)(cat)" },
        { "dog -cat", "(?i)(dog)  (?i)(?!cat)", "(?i)(dog)  NOT (?i)(cat)" },
        { "-(cat, mouse) dog*", "(?i)(?!cat|mouse)  (?i)( dog)", "NOT (?i)(cat|mouse)  (?i)( dog)" },
        { "(a, b) 5.1", "(?i)(a|b)  (?i)(5\\.1)", "(?i)(a|b)  (?i)(5\\.1)" },
    };
    for (const auto& c : cases)
    {
        const auto sub = split (c.text)[1];
        EXPECT_EQ (patterns (sub, false, false), c.patterns) << c.text;
        EXPECT_EQ (clauses (sub, false, false), c.clauses) << c.text;
    }

    // With look-ahead the clause is the one pattern.
    EXPECT_EQ (clauses (split ("dog -cat")[1], false, true), "(?is)^(?=.*dog)(?!.*cat).*$");
}

TEST_F (DatabaseSearchStrings, ExclusionPatternsAreEscapedWholeWords)
{
    // Each excluded word gets a pattern of its own, so the group ("dog", "big cat") below yields
    // two and not one joined by a bar.
    EXPECT_EQ (buildExclusionPatterns (split ("-\"dog\"")[2]).joinIntoString ("  "), "(?i)(?:^|\\W)dog(?:\\W|$)");
    EXPECT_EQ (buildExclusionPatterns (split ("-\"5.1\"")[2]).joinIntoString ("  "), "(?i)(?:^|\\W)5\\.1(?:\\W|$)");
    EXPECT_EQ (buildExclusionPatterns (split ("bird -(\"dog\", \"big cat\")")[2]).joinIntoString ("  "),
               "(?i)(?:^|\\W)dog(?:\\W|$)  (?i)(?:^|\\W)big cat(?:\\W|$)");
    EXPECT_TRUE (buildExclusionPatterns (SearchQuery {}).isEmpty());

    const auto dog = buildExclusionPatterns (split ("-\"dog\"")[2])[0];
    // The word must be bordered by the ends of the value or a non-word character. The hyphen in
    // hot-dog and the line break in a\ndog qualify; the t in hotdog and the s in dogs do not.
    for (const char* value : { "dog", "Dog barks", "big DOG", "hot-dog stand", "a\ndog" })
        EXPECT_TRUE (exclusionMatches (dog, value)) << value;
    for (const char* value : { "dogs", "hotdog", "", "d o g" })
        EXPECT_FALSE (exclusionMatches (dog, value)) << value;

    // An unescaped dot would match any character, and "mix 501 surround" would be excluded as
    // well.
    const auto dotted = buildExclusionPatterns (split ("-\"5.1\"")[2])[0];
    EXPECT_TRUE (exclusionMatches (dotted, "mix 5.1 surround"));
    EXPECT_FALSE (exclusionMatches (dotted, "mix 501 surround"));
}

TEST_F (DatabaseSearchStrings, BlankAlternativesNeverReachTheStrings)
{
    SearchQuery q;
    SearchTerm blank ("", SearchTerm::Flag::excluded, SearchTerm::MatchType::CONTAINS);
    // If this empty excluded term got through, its look-ahead would be (?!.*), which fails on
    // every value, and the search would find nothing.
    blank.alternatives = { blank.withoutAlternatives() };
    SearchTerm dog ("dog", SearchTerm::Flag::required, SearchTerm::MatchType::CONTAINS);
    dog.alternatives = { dog.withoutAlternatives(), SearchTerm (" ", SearchTerm::Flag::alternative, SearchTerm::MatchType::EQUALS) };
    q.groups = { blank, dog };

    const auto sub = q.splitForDatabase (searchable);
    EXPECT_EQ (describe (sub[1]), "+C<dog>{+C<dog>}");
    EXPECT_EQ (patterns (sub[1], false, true), "(?i)(dog)");
    EXPECT_EQ (q.groups.size(), 2u); // the query itself is only widened, never trimmed
}

TEST_F (DatabaseSearchStrings, ThesaurusWidensBeforeSplitting)
{
    Options::setBool (OptionKeys::ThesaurusEnabled, true);

    // Kept in a variable, as the check on its alternatives below needs the query after the split
    // has widened it.
    auto quoted = parseSearchText ({}, "\"boom\"");
    const auto q = quoted.splitForDatabase (searchable);
    EXPECT_EQ (describe (q[0]), "+E<boom>{+E<boom>,~E<sub>,~E<subsonic>}");
    EXPECT_EQ (buildTextSearchString (q[0]), "boom sub subsonic");
    EXPECT_EQ (quoted.groups[0].alternatives.size(), 3u); // widened in place

    const auto plain = split ("boom");
    EXPECT_EQ (describe (plain[1]), "+C<boom>{+C<boom>,~E<sub>,~E<subsonic>}");
    // Added words are exact even beside a plain term, so without word boundaries they are set
    // between blanks while boom matches anywhere.
    EXPECT_EQ (patterns (plain[1], false, true), "(?i)(boom| sub | subsonic )");

    const auto two = split ("explo dog*");
    EXPECT_EQ (patterns (two[1], false, true), "(?is)^(?=.*explo|.* boom |.* blast |.* xplo |.* bang )(?=.* dog).*$");

    const auto texts = split ("\"tv\" \"Dog\" -\"dog\"");
    EXPECT_EQ (buildTextSearchString (texts[0]), "\"tv\" television \"Dog\" -\"dog\"");

    Options::setBool (OptionKeys::ThesaurusEnabled, false);
    // The option takes effect with the next query; no widened result is kept from the earlier
    // ones.
    EXPECT_EQ (describe (split ("boom")[1]), "+C<boom>{+C<boom>}");
}

TEST_F (DatabaseSearchStrings, HugeQueriesStayWithinTheServersPatternLimit)
{
    // The server refuses regular expressions beyond 32764 bytes.
    Options::setBool (OptionKeys::ThesaurusEnabled, true);
    // Each unit grows in its own way. 10000 times "a " as look-aheads of 7 bytes, (?=.*a), would
    // make 70000 bytes, and every "." doubles when escaped. The last unit is a two-byte character,
    // which is why bytes are counted and not characters.
    const char* units[] = { "fs ", "a ", ".", "-(a,b) ", "\"fs\" ", "*x* ", "(fs,fs) ", "\xc3\xa9 " };
    for (const char* unit : units)
    {
        const auto text = juce::String::repeatedString (juce::String::fromUTF8 (unit), 10000);
        auto q = parseSearchText ({}, text);
        for (const auto& fields : { searchable, juce::StringArray { "filename" } })
        {
            // A fresh copy for each field list, since the split would otherwise start from a query
            // already widened by the previous round.
            auto copy = q;
            const auto sub = copy.splitForDatabase (fields);
            for (bool wordBoundaries : { false, true })
                for (bool lookAhead : { false, true })
                    for (const auto& p : buildRegexSearchPatterns (sub[1], wordBoundaries, lookAhead))
                        EXPECT_LT (p.getNumBytesAsUTF8(), 32764u) << unit;
            for (const auto& p : buildExclusionPatterns (sub[2]))
                EXPECT_LT (p.getNumBytesAsUTF8(), 32764u) << unit;
            // The text search string is held to the same bound as the patterns.
            EXPECT_LT (buildTextSearchString (sub[0]).getNumBytesAsUTF8(), 32764u) << unit;
        }
    }
}
