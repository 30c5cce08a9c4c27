/*
 * Checks the thesaurus from its word list file through to the queries it widens. The first tests
 * pin the contents of the shipped list and the lookup from a word to its group. Later ones parse a
 * text, pass the query to expandQueryWithThesaurus() and look at the alternatives it gained, told
 * apart from typed words by their flag. The last test replaces the loaded list with texts of its
 * own, bad ones first, and then loads the file again.
 */
#include "search/SearchTextParser.h"
#include "search/Thesaurus.h"
#include "QueryDescription.h"

#include <gtest/gtest.h>

#include <map>

using orvanta::test::describe;

namespace
{
// Returns the words the thesaurus adds to a text, in order and joined by commas. Typed words carry
// the required or excluded flag, so filtering on the alternative flag leaves just the additions.
// The thesaurus is static so that the word list is loaded once for all calls.
juce::String widened (const char* text)
{
    static const Thesaurus thesaurus;
    auto q = parseSearchText ({}, text);
    // The query is widened in place and the result is returned as well; both must describe the
    // same query.
    const auto copy = expandQueryWithThesaurus (q, thesaurus);
    EXPECT_EQ (describe (copy), describe (q));

    juce::StringArray added;
    for (const auto& g : q.groups)
        for (const auto& a : g.alternatives)
            if (a.flag == SearchTerm::Flag::alternative)
                added.add (a.text);
    return added.joinIntoString (",");
}
} // namespace

TEST (Thesaurus, LoadsTheWholeWordList)
{
    const auto file = Thesaurus::getWordListFile();
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    // The file size, the 94 groups, the 333 words and the repeated words below are all pinned to
    // the shipped list, so an edit to that list means updating them together.
    EXPECT_EQ (file.getSize(), 6252);

    Thesaurus t;
    ASSERT_EQ (t.getNumGroups(), 94);

    int words = 0;
    std::map<juce::String, int> listings;
    for (int i = 0; i < t.getNumGroups(); ++i)
    {
        const auto group = t.getWordGroup (i);
        EXPECT_GE (group.size(), 2) << i;
        EXPECT_LE (group.size(), 6) << i;
        words += group.size();
        for (const auto& w : group)
        {
            EXPECT_EQ (w, w.toLowerCase());
            EXPECT_FALSE (w.containsAnyOf (" \t\r\n")) << w;
            ++listings[w];
        }
    }
    EXPECT_EQ (words, 333);

    // A word listed in several groups matters because a lookup yields a single index. Both lists
    // are sorted before comparing, so the order in which the expected words are written here has
    // no effect.
    juce::StringArray repeated;
    for (const auto& [word, count] : listings)
        if (count > 1)
            repeated.add (word);
    repeated.sort (false);
    juce::StringArray expected { "boom", "large", "big",   "lge",    "car",   "auto", "sub",    "flutter", "impact", "collision", "deep",  "low",
                                 "talk", "hit",   "slide", "scrape", "scuff", "drag", "gravel", "bend",    "dirt",   "wolf",      "squirt" };
    expected.sort (false);
    EXPECT_EQ (repeated, expected);

    EXPECT_EQ (t.getWordGroup (0), (juce::StringArray { "explo", "boom", "blast", "xplo", "bang" }));
    EXPECT_EQ (t.getWordGroup (40), (juce::StringArray { "footstep", "ftstp", "feet", "step", "foot", "fs" }));
    EXPECT_EQ (t.getWordGroup (93), (juce::StringArray { "straw", "hay" }));

    // The groups' ids count from 1 in document order.
    auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Collection");
    int id = 1;
    for (auto* wl : xml->getChildIterator())
    {
        EXPECT_EQ (wl->getTagName(), "WL");
        EXPECT_EQ (wl->getIntAttribute ("id"), id++);
    }
}

TEST (Thesaurus, LooksWordsUp)
{
    Thesaurus t;
    EXPECT_EQ (t.getGroupIndex ("boom"), 6); // the last group listing it wins
    EXPECT_EQ (t.getGroupIndex ("explo"), 0);
    EXPECT_EQ (t.getGroupIndex ("wolf"), 90);
    EXPECT_EQ (t.getGroupIndex ("Boom"), -1);
    EXPECT_EQ (t.getGroupIndex (""), -1);
    EXPECT_EQ (t.getGroupIndex ("unicorn"), -1);
    // Indices outside the list give an empty group instead of failing. With 94 groups the last
    // valid index is 93, so 94 is the first one past the end.
    EXPECT_TRUE (t.getWordGroup (-1).isEmpty());
    EXPECT_TRUE (t.getWordGroup (94).isEmpty());
}

TEST (Thesaurus, ExpandsPlainAndExactWords)
{
    struct Case
    {
        const char* text;
        const char* added;
    };
    // Required words that match by contains or equals are widened; wildcard and excluded ones are
    // not. Lookup is case-sensitive, so Boom gains nothing. The word boom stands in group 0 with
    // explo, but its lookup gives group 6, hence sub and subsonic. For (explo, bang), each word
    // brings in group 0 without the words already typed: explo adds boom, blast and xplo but not
    // bang, and bang adds the same three again.
    const Case cases[] = {
        { "boom", "sub,subsonic" },
        { "explo", "boom,blast,xplo,bang" },
        { "Boom", "" },
        { "tv", "television" },
        { "fs", "footstep,ftstp,feet,step,foot" },
        { "dog*", "" },
        { "*dog", "" },
        { "-dog", "" },
        { "-(\"dog\", hound)", "" },
        { "dog", "hound,puppy,wolf" },
        { "exterior", "ext,outside,outdoor" },
        { "unicorn", "" },
        // A synonym reached through two alternatives of a group comes twice.
        { "(explo, bang)", "boom,blast,xplo,boom,blast,xplo" },
        { "explo fs", "boom,blast,xplo,bang,footstep,ftstp,feet,step,foot" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (widened (c.text), c.added) << c.text;
}

TEST (Thesaurus, AddedAlternativesAreFreshExactTerms)
{
    Thesaurus t;
    auto q = parseSearchText ({}, "\"explo\"");
    // This has to be a copy, since the expansion changes q itself and the group is compared with
    // its earlier state below.
    const auto before = q.groups[0];
    expandQueryWithThesaurus (q, t);

    const auto& g = q.groups[0];
    EXPECT_EQ (g.text, before.text);
    EXPECT_EQ (g.flag, before.flag);
    EXPECT_EQ (g.matchType, SearchTerm::MatchType::EQUALS);
    EXPECT_EQ (g.id, before.id);
    // The typed word comes first and keeps its required flag; the four other words of its group
    // follow.
    ASSERT_EQ (g.alternatives.size(), 5u);

    juce::StringArray ids;
    for (const auto& a : g.alternatives)
    {
        EXPECT_EQ (a.matchType, SearchTerm::MatchType::EQUALS); // a quoted word ends with exact alternatives only
        EXPECT_TRUE (a.alternatives.empty());
        ids.addIfNotAlreadyThere (a.id);
    }
    EXPECT_EQ (ids.size(), 5);
    EXPECT_EQ (g.alternatives[0].flag, SearchTerm::Flag::required);
    for (size_t i = 1; i < g.alternatives.size(); ++i)
        EXPECT_EQ (g.alternatives[i].flag, SearchTerm::Flag::alternative);

    // The text form is that of the widened groups; the search box keeps the
    // text the user typed because the widening only happens on the store's
    // copy.
    EXPECT_EQ (searchQueryToText (q), "(\"explo\",\"boom\",\"blast\",\"xplo\",\"bang\")");
}

TEST (Thesaurus, MalformedDocumentsLoadNothing)
{
    Thesaurus t;
    // The thesaurus must start out filled, so that the first bad text shows that a failed load
    // also discards the old groups and their lookup entries.
    ASSERT_GT (t.getNumGroups(), 0);

    const char* bad[] = { "", "<Collection><WL><v>a</v></WL>", "not xml at all", "<Other><WL><v>a</v></WL></Other>", "<?xml version=\"1.0\"?>" };
    for (const char* text : bad)
    {
        EXPECT_FALSE (t.loadWordListsFromText (text)) << text;
        EXPECT_EQ (t.getNumGroups(), 0) << text;
        EXPECT_EQ (t.getGroupIndex ("a"), -1) << text;
    }

    // Any element names serve; a word that is not plain text is empty.
    EXPECT_TRUE (t.loadWordListsFromText ("<Collection><G><w>a</w><w>b</w></G><H><x><b>c</b></x><y/><z>d</z></H>"
                                          "</Collection>"));
    ASSERT_EQ (t.getNumGroups(), 2);
    EXPECT_EQ (t.getWordGroup (0), (juce::StringArray { "a", "b" }));
    // The nested element and the empty one each give an empty word instead of being skipped, so d
    // keeps its position as the third word.
    EXPECT_EQ (t.getWordGroup (1), (juce::StringArray { "", "", "d" }));
    EXPECT_EQ (t.getGroupIndex ("d"), 1);

    EXPECT_TRUE (t.loadWordLists());
    // Loading replaces the groups instead of appending to them; otherwise the two from the text
    // above would make 96.
    EXPECT_EQ (t.getNumGroups(), 94);
}
