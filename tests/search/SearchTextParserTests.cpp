/*
 * Checks how typed search text becomes a query of groups, and how a query is written back as text.
 * A table of texts is parsed and flattened with describe(), so that a whole query compares as one
 * string; other tests look at what the table leaves out, such as ids, filters and sort. The round
 * trip feeds parser output to searchQueryToText() and parses the result again, expecting the same
 * description. The last test passes in broken encodings, stray operators and overlong text, where
 * it mostly checks invariants and limits instead of exact results.
 */
#include "search/SearchTextParser.h"
#include "QueryDescription.h"

#include <gtest/gtest.h>

using orvanta::test::describe;

namespace
{
struct ParseCase
{
    const char* text;
    const char* expected;
};

// Bars separate the groups. Each group shows a sign (+ required, - excluded), a letter for the
// match type (C contains, E equals, S starts with, N ends with) and its text, then its
// alternatives in braces. For example, -(cat, mouse) gives -C<cat>{-C<cat>,-C<mouse>}: the minus
// reaches both alternatives, and the group takes its text from the first item. In (, a) that first
// item is empty, so the group text stays empty while a is the one alternative kept.
const ParseCase parseCases[] = {
    { "", "" },
    { "   ", "" },
    { "dog cat", "+C<dog>{+C<dog>} | +C<cat>{+C<cat>}" },
    { "-dog", "-C<dog>{-C<dog>}" },
    { "--!dog", "-C<dog>{-C<dog>}" },
    { "(dog, cat) bird", "+C<dog>{+C<dog>,+C<cat>} | +C<bird>{+C<bird>}" },
    { "dog -(cat, mouse)", "+C<dog>{+C<dog>} | -C<cat>{-C<cat>,-C<mouse>}" },
    { "-(cat mouse)", "-C<cat>{-C<cat>} | +C<mouse>{+C<mouse>}" },
    { "\"big dog\" cat", "+E<big dog>{+E<big dog>} | +C<cat>{+C<cat>}" },
    { "'dog'", "+E<dog>{+E<dog>}" },
    { "\"dog", "+E<dog>{+E<dog>}" },
    { "'=dog='", "+E<dog>{+E<dog>}" },
    { "-\"dog\"", "-E<dog>{-E<dog>}" },
    { "dog*", "+S<dog>{+S<dog>}" },
    { "dog*?*", "+S<dog>{+S<dog>}" },
    { "*dog", "+N<dog>{+N<dog>}" },
    { "*dog*", "+N<dog*>{+N<dog*>}" },
    { "do*g", "+S<do*g>{+S<do*g>}" },
    { "dog?", "+C<dog?>{+C<dog?>}" },
    { "dog -", "+C<dog>{+C<dog>}" },
    { "((a, b))", "+C<a>{+C<a>,+C<b>}" },
    { "(a,b)c", "+C<a>{+C<a>,+C<b>} | +C<c>{+C<c>}" },
    { "dog,cat", "+C<dog>{+C<dog>,+C<cat>}" },
    { "(a, -b)", "+C<a>{+C<a>,+C<-b>}" },
    { "(\"big dog\", 'cat')", "+E<big dog>{+E<big dog>,+E<cat>}" },
    { "(, a)", "+C<>{+C<a>}" },
    { "a, ", "+C<a>{+C<a>}" },
    { "(\"a,b\")", "+E<a,b>{+E<a,b>}" },
    { "-(a, b", "-C<a>{-C<a>,-C<b>}" },
    { "a) b) (c", "+C<a>{+C<a>} | +C<b>{+C<b>} | +C<c>{+C<c>}" },
    { "  dog   cat  ", "+C<dog>{+C<dog>} | +C<cat>{+C<cat>}" },
    { "Dog", "+C<Dog>{+C<Dog>}" },

    // Terms that are empty once their operators are stripped are dropped:
    // kept, an excluded empty term would exclude every sound.
    { "dog - cat", "+C<dog>{+C<dog>} | +C<cat>{+C<cat>}" },
    { "-", "" },
    { "\"\"", "" },
    { "dog \"\" cat", "+C<dog>{+C<dog>} | +C<cat>{+C<cat>}" },
    { "-\"\" dog", "+C<dog>{+C<dog>}" },
    { "\"   \"", "" },
    { "*", "" },
    { "-*", "" },
    { "(a, \"\", b)", "+C<a>{+C<a>,+C<b>}" },
    { "(\"\", a)", "+C<>{+C<a>}" },
    { "(-, a)", "+C<>{+C<a>}" },
    { "-(\"\", \"\")", "" },
    { "()", "" },
    { "(,)", "" },
};
} // namespace

TEST (SearchTextParser, ParsesTheQueryLanguage)
{
    for (const auto& c : parseCases)
        EXPECT_EQ (describe (parseSearchText ({}, juce::String::fromUTF8 (c.text))), c.expected) << "text: " << c.text;
}

TEST (SearchTextParser, KeepsFiltersAndSortOfTheBaseQuery)
{
    SearchQuery base;
    base.groups.push_back (SearchTerm ("old", SearchTerm::Flag::required, SearchTerm::MatchType::CONTAINS));
    base.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", { "c1" }, "allSources", "Tag"));
    base.sort = SearchSort ("filename_normalized", false, SearchTerm::makeId());

    // The empty text yields no groups, so the inner loop has something to check for the second
    // text only. Both texts must replace the base's groups while its filter and sort come through
    // with their ids unchanged.
    for (const char* text : { "", "new words" })
    {
        const auto parsed = parseSearchText (base, text);
        ASSERT_EQ (parsed.filters.size(), 1u);
        EXPECT_EQ (parsed.filters[0].id, base.filters[0].id);
        EXPECT_EQ (parsed.sort.field, "filename_normalized");
        EXPECT_FALSE (parsed.sort.ascending);
        EXPECT_EQ (parsed.sort.id, base.sort.id);
        for (const auto& g : parsed.groups)
            EXPECT_NE (g.text, "old");
    }
    EXPECT_TRUE (parseSearchText (base, "   ").groups.empty());
}

TEST (SearchTextParser, GivesFreshIdsAndSingleWordGroupsHoldACopyOfThemselves)
{
    const auto q = parseSearchText ({}, "dog cat (a, b)");
    ASSERT_EQ (q.groups.size(), 3u);

    juce::StringArray ids;
    for (const auto& g : q.groups)
    {
        EXPECT_EQ (g.id.length(), 32);
        EXPECT_TRUE (g.id.containsOnly ("0123456789abcdef"));
        ids.addIfNotAlreadyThere (g.id);
        for (const auto& a : g.alternatives)
        {
            EXPECT_TRUE (a.alternatives.empty());
            ids.addIfNotAlreadyThere (a.id);
        }
    }
    // Single-word groups share their id with their only alternative.
    EXPECT_EQ (q.groups[0].alternatives[0].id, q.groups[0].id);
    EXPECT_EQ (q.groups[1].alternatives[0].id, q.groups[1].id);
    // Seven ids are offered to the list: two each for dog and cat, and three for the bracketed
    // group. The shared pairs collapse, which leaves five.
    EXPECT_EQ (ids.size(), 5); // dog, cat, the (a, b) group, a, b
}

TEST (SearchTextParser, WordRuleStripsOperators)
{
    struct Case
    {
        const char* word;
        SearchTerm::MatchType type;
        const char* stripped;
    };
    // A trailing run of * and ? is stripped when it holds a star: dog**? becomes a starts-with
    // dog, while dog? keeps its question mark and stays a contains. A star inside the word, as in
    // d*og, also selects starts-with but remains in the text.
    const Case cases[] = {
        { " dog ", SearchTerm::MatchType::CONTAINS, "dog" },    { "\"dog\"", SearchTerm::MatchType::EQUALS, "dog" },
        { "'dog\"=", SearchTerm::MatchType::EQUALS, "dog" },    { "**?dog", SearchTerm::MatchType::ENDSWITH, "dog" },
        { "dog**?", SearchTerm::MatchType::STARTSWITH, "dog" }, { "d*og", SearchTerm::MatchType::STARTSWITH, "d*og" },
        { "dog?", SearchTerm::MatchType::CONTAINS, "dog?" },    { "", SearchTerm::MatchType::CONTAINS, "" },
    };
    for (const auto& c : cases)
    {
        // getTermMatchType() strips the word in place, so each row needs its own mutable copy, and
        // the stripped text can be compared only after the call.
        juce::String word (c.word);
        EXPECT_EQ (getTermMatchType (word), c.type) << c.word;
        EXPECT_EQ (word, c.stripped) << c.word;
    }
}

TEST (SearchTextParser, TextFormRoundTrips)
{
    const char* texts[] = {
        "dog cat", "-dog \"big dog\" cat*", "(dog, cat) bird", "dog -(cat, mouse)", "-\"dog\" *tail head* do*g", "(\"big dog\", 'cat', ab*, *yz) -(x, \"y z\")",
        "a,b c",   "5.1 (a.b, [c])",        "-(a, b",
    };
    for (const char* text : texts)
    {
        const auto first = parseSearchText ({}, text);
        const auto written = searchQueryToText (first);
        const auto second = parseSearchText ({}, written);
        EXPECT_EQ (describe (second), describe (first)) << text << " -> " << written;
        // Writing must also be stable: the text made from the second parse is the same as the
        // first written text, even where that differs from what was typed. Ids are not part of the
        // text, so the second parse has new ones.
        EXPECT_EQ (searchQueryToText (second), written);
        ASSERT_EQ (second.groups.size(), first.groups.size());
        for (size_t i = 0; i < first.groups.size(); ++i)
            EXPECT_NE (second.groups[i].id, first.groups[i].id);
    }
}

TEST (SearchTextParser, BadInputNeverBreaksIt)
{
    // Control characters separate words like blanks.
    EXPECT_EQ (describe (parseSearchText ({}, "dog\tcat\ncow\x01pig")), "+C<dog>{+C<dog>} | +C<cat>{+C<cat>} | +C<cow>{+C<cow>} | +C<pig>{+C<pig>}");

    // Invalid UTF-8 is dropped byte by byte; valid sequences stay.
    const char bytes[] = "caf\xc3\xa9 \xc0\xaf\xff d\xedog \xe0";
    // The length is passed without the terminating zero that sizeof counts. The middle word
    // consists of invalid bytes alone and vanishes, d\xedog loses one byte and becomes dog, and
    // the cut-off sequence at the end leaves no group.
    const auto q = parseSearchText ({}, juce::String::fromUTF8 (bytes, (int) sizeof (bytes) - 1));
    EXPECT_EQ (describe (q), "+C<caf\xc3\xa9>{+C<caf\xc3\xa9>} | +C<dog>{+C<dog>}");
    for (const auto& g : q.groups)
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (g.text.toRawUTF8(), 1000));

    // Surrogates encoded in UTF-8 are not characters.
    EXPECT_EQ (sanitiseSearchText (juce::String::fromUTF8 ("a\xed\xa0\x80"
                                                           "b")),
               "ab");

    // Unbalanced quotes and brackets, metacharacters.
    for (const char* text : { "\"", "'", "(((", ")))", "(\"a, b)", "-(-(-(", "\\ ^$ .* [ { | # ?", ",,,", "- - -", "!!" })
    {
        const auto parsed = parseSearchText ({}, text);
        for (const auto& g : parsed.groups)
        {
            // A group may have blank text only if it still has alternatives, as (, a) does. A
            // blank alternative is not allowed at all, since it would be a search term without
            // content.
            EXPECT_TRUE (g.text.containsNonWhitespaceChars() || ! g.alternatives.empty()) << text;
            for (const auto& a : g.alternatives)
                EXPECT_TRUE (a.text.containsNonWhitespaceChars()) << text;
        }
    }

    // Very long texts are cut to the longest text searched for.
    const auto longText = juce::String::repeatedString ("ab ", 4000);
    const auto longQuery = parseSearchText ({}, longText);
    // Each word takes three characters with its blank, so the count is the limit divided by three,
    // rounded up. A limit of 4 would leave "ab a" and (4 + 2) / 3 = 2 groups: a word cut short at
    // the end still counts.
    EXPECT_EQ ((int) longQuery.groups.size(), (maxSearchTextLength + 2) / 3);
    EXPECT_LE (searchQueryToText (longQuery).length(), maxSearchTextLength);
    // The limit counts characters, not bytes. Each of these characters takes two bytes in UTF-8,
    // so a cut by bytes would leave only about half the expected length.
    EXPECT_EQ (sanitiseSearchText (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 5000)).length(), maxSearchTextLength);
}
