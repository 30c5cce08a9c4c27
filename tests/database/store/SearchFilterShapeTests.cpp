// The shape of the local search filter: exact documents for the cases that
// fix what the server is asked.

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "database/driver/DocumentBuilder.h"
#include "database/store/LocalSearchFilter.h"
#include "search/SearchTextParser.h"

#include <gtest/gtest.h>

namespace
{
// Builds the filter from explicit settings, so user, look-ahead and word boundaries do not depend
// on the stored options. The result is compared as text, which makes spacing and key order part of
// the expectation.
std::string filterJson (const SearchQuery& q, bool lookAhead = true, bool wordBoundaries = false)
{
    LocalSearchFilter::Settings s;
    s.userId = "u1";
    s.lookAhead = lookAhead;
    s.wordBoundaries = wordBoundaries;
    return LocalSearchFilter::build (q, s).toLegacyJson();
}

SearchQuery parse (const juce::String& text) { return parseSearchText ({}, text); }

// The ownership condition, expected as the first clause of every filter. It lets through the
// user's own sounds and those of "system".
const std::string owner = R"j({ "$or" : [ { "userId" : "u1" }, { "userId" : "system" } ] })j";

// Without clauses only the ownership condition is left, so an empty search is expected to select
// all visible sounds.
std::string wrap (const std::string& clauses) { return R"j({ "$and" : [ )j" + owner + (clauses.empty() ? "" : ", " + clauses) + " ] }"; }

// The pattern goes into JSON text as it is, so its backslashes must already be doubled for JSON,
// and doubled again in an ordinary C++ literal: four in the source are two in the JSON and one in
// the pattern.
std::string re (const std::string& pattern) { return R"j({ "$regex" : ")j" + pattern + R"j(", "$options" : "" })j"; }

// The thesaurus is a global option that one test turns on. A new fixture object is made for each
// test, so the constructor turns it off again before the next one.
struct ShapeFixture : public ::testing::Test
{
    ShapeFixture() { Options::setBool (OptionKeys::ThesaurusEnabled, false); }
};
} // namespace

TEST_F (ShapeFixture, TermsBecomeTextSearchOrPatterns)
{
    struct Case
    {
        const char* text;
        std::string expectedClauses;
    };
    // One plain group becomes a simple pattern. Several share one pattern with a look-ahead each,
    // all starting at the beginning of the text, so "dog cat" also finds a text with "cat" first.
    // Exact words go to $text: quoted inside the search string when all are required, unquoted
    // when one alternative is enough. Negated exact words become $nin patterns that want a
    // non-word character or the end of the text on both sides.
    const Case cases[] = {
        { "", "" },
        { "   ", "" },
        { "dog", R"j({ "$and" : [ { "searchable" : { "$in" : [ )j" + re ("(?i)(dog)") + " ] } } ] }" },
        { "dog cat", R"j({ "$and" : [ { "searchable" : { "$in" : [ )j" + re ("(?is)^(?=.*dog)(?=.*cat).*$") + " ] } } ] }" },
        { "-dog", R"j({ "$and" : [ { "searchable" : { "$in" : [ )j" + re ("(?is)^(?!.*dog).*$") + " ] } } ] }" },
        { "dog*", R"j({ "$and" : [ { "searchable" : { "$in" : [ )j" + re ("(?i)( dog)") + " ] } } ] }" },
        { "*dog", R"j({ "$and" : [ { "searchable" : { "$in" : [ )j" + re ("(?i)(dog )") + " ] } } ] }" },
        { "5.1", R"j({ "$and" : [ { "searchable" : { "$in" : [ )j" + re ("(?i)(5\\\\.1)") + " ] } } ] }" },
        { "(dog, cat) bird", R"j({ "$and" : [ { "searchable" : { "$in" : [ )j" + re ("(?is)^(?=.*dog|.*cat)(?=.*bird).*$") + " ] } } ] }" },
        { "\"big\" \"dog\"", R"j({ "$text" : { "$search" : "\"big\" \"dog\"" } })j" },
        { "\"big dog\"", R"j({ "$text" : { "$search" : "big dog" } })j" },
        { "(\"a\", \"b\")", R"j({ "$text" : { "$search" : "a b" } })j" },
        { "-\"dog\"", R"j({ "searchable" : { "$nin" : [ )j" + re ("(?i)(?:^|\\\\W)dog(?:\\\\W|$)") + " ] } }" },
        { "-\"5.1\"", R"j({ "searchable" : { "$nin" : [ )j" + re ("(?i)(?:^|\\\\W)5\\\\.1(?:\\\\W|$)") + " ] } }" },
        // A negated exact word beside a pattern group is left out, not selected.
        { "-\"dog\" cat", R"j({ "searchable" : { "$nin" : [ )j" + re ("(?i)(?:^|\\\\W)dog(?:\\\\W|$)") + R"j( ] } }, )j"
                              + R"j({ "$and" : [ { "searchable" : { "$in" : [ )j" + re ("(?i)(cat)") + " ] } } ] }" },
        // A lone "-" says nothing.
        { "dog - cat", R"j({ "$and" : [ { "searchable" : { "$in" : [ )j" + re ("(?is)^(?=.*dog)(?=.*cat).*$") + " ] } } ] }" },
        { "\"\"", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (filterJson (parse (c.text)), wrap (c.expectedClauses)) << c.text;
}

TEST_F (ShapeFixture, WithoutLookAheadEveryGroupIsItsOwnCondition)
{
    // The groups keep the order in which they were typed. The negated one uses $not in place of a
    // negative look-ahead, and the alternatives stay together in one pattern, "(bird|fish)".
    EXPECT_EQ (filterJson (parse ("dog -cat (bird, fish)"), false), wrap (R"j({ "$and" : [ { "searchable" : )j" + re ("(?i)(dog)")
                                                                          + R"j( }, )j"
                                                                            R"j({ "searchable" : { "$not" : )j"
                                                                          + re ("(?i)(cat)")
                                                                          + R"j( } }, )j"
                                                                            R"j({ "searchable" : )j"
                                                                          + re ("(?i)(bird|fish)") + " } ] }"));
}

TEST_F (ShapeFixture, FiltersComeFirstInTheirOrder)
{
    // The text is parsed first and the filters are added later, yet their clauses are expected
    // before the pattern clause.
    auto q = parse ("dog");
    // The condition is on "userLib", whatever field name the filter carries.
    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", { "c1", "c2" }, "allSources", "C"));
    // A transaction filter without a value adds no clause at all, unlike the empty collections
    // filter below.
    q.filters.push_back (SearchFilter (SearchFilter::Kind::transaction, "maintenanceTransaction", {}, "allSources", "none"));
    // Only the first value counts: "t9" is compared directly and "t10" does not appear.
    q.filters.push_back (SearchFilter (SearchFilter::Kind::transaction, "maintenanceTransaction", { "t9", "t10" }, "allSources", "I"));
    // An empty collection list stays as $in with an empty array, which matches no document.
    // Leaving it out would show every visible sound.
    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", {}, "allSources", "E"));

    EXPECT_EQ (filterJson (q), wrap (R"j({ "userLib" : { "$in" : [ "c1", "c2" ] } }, { "maintenanceTransaction" : "t9" }, )j"
                                     R"j({ "userLib" : { "$in" : [  ] } }, )j"
                                     R"j({ "$and" : [ { "searchable" : { "$in" : [ )j"
                                     + re ("(?i)(dog)") + " ] } } ] }"));
}

// An exact word normally becomes a $text search, which cannot be limited to chosen fields. With
// named fields it turns into a pattern between word boundaries, even though the settings have
// wordBoundaries off.
TEST_F (ShapeFixture, NamedSearchFieldsTakePatternsWithWordBoundaries)
{
    auto q = parse ("\"dog\"");
    q.filters.push_back (SearchFilter (SearchFilter::Kind::searchFields, {}, { "filename", "description" }, "allSources", "F"));

    const auto onField = [] (const std::string& f)
    { return R"j({ "$and" : [ { ")j" + f + R"j(" : { "$in" : [ )j" + re ("(?i)(\\\\bdog\\\\b)") + " ] } } ] }"; };
    // Each field has its own clause under the outer $and, so the word has to occur in both.
    EXPECT_EQ (filterJson (q), wrap (onField ("filename") + ", " + onField ("description")));
    EXPECT_EQ (LocalSearchFilter::getSearchFields (q), juce::StringArray ({ "filename", "description" }));
}

TEST_F (ShapeFixture, SearchFieldsAreOverwrittenFromTheStartAndOperatorNamesAreRefused)
{
    SearchQuery q;
    // Fills the positions with a, b, c.
    q.filters.push_back (SearchFilter (SearchFilter::Kind::searchFields, {}, { "a", "b", "c" }, "allSources", ""));
    // "$where", the dotted name and the empty one are skipped without using up a position. "x" is
    // therefore written to the first position, and b and c stay from the filter before.
    q.filters.push_back (SearchFilter (SearchFilter::Kind::searchFields, {}, { "$where", "x", "d.e", "" }, "allSources", ""));
    EXPECT_EQ (LocalSearchFilter::getSearchFields (q), juce::StringArray ({ "x", "b", "c" }));
}

TEST_F (ShapeFixture, TheTextScoreIsNeverACondition)
{
    // Turned on so that the filter is built under the option most likely to bring the score into
    // it.
    Options::setBool (OptionKeys::ScoreTextSearchResults, true);
    for (auto text : { "\"dog\"", "\"dog\" \"cat\"", "dog", "-\"dog\"" })
        EXPECT_EQ (filterJson (parse (text)).find ("$meta"), std::string::npos) << text;
}

TEST_F (ShapeFixture, TheThesaurusWidensPlainWords)
{
    Options::setBool (OptionKeys::ThesaurusEnabled, true);
    // The exact word still goes to $text; the synonyms are added to the search, and "subsonic"
    // stands for them in the check.
    const auto json = filterJson (parse ("\"boom\""));
    EXPECT_NE (json.find ("$text"), std::string::npos);
    EXPECT_NE (json.find ("subsonic"), std::string::npos) << json;
}

TEST_F (ShapeFixture, OutsideTextStaysInsideItsStrings)
{
    // Quotes, braces, operators and broken UTF-8 in terms and filter values
    // only ever become string content.
    auto q = parse ("\"a\\\" } , { $where\" {\"$gt\": 1} ^$.*");
    // Pasted into JSON as text, this value would close its string, array and object and open a new
    // condition.
    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, {}, { juce::String ("x\"}], {\"$ne\": 1") }, "allSources", ""));
    // Ends in a lead byte without its continuation, which is not valid UTF-8.
    juce::String broken (juce::CharPointer_UTF8 ("bad\xc3"));
    q.filters.push_back (SearchFilter (SearchFilter::Kind::transaction, {}, { broken }, "allSources", ""));

    LocalSearchFilter::Settings s;
    s.userId = "u1";
    const auto filter = LocalSearchFilter::build (q, s);
    // Had any of the texts broken out of its string, the number of clauses or the nesting read
    // below would differ.
    const auto clauses = filter["$and"].getArrayElements();
    // ownership, collections, transaction, pattern
    ASSERT_EQ (clauses.size(), 4u) << filter.toLegacyJson();
    // The value must come back character for character, which shows that it was neither cut nor
    // interpreted.
    EXPECT_EQ (clauses[1].getDocument()["userLib"].getDocument()["$in"].getArrayElements()[0].getString(), "x\"}], {\"$ne\": 1");
    // Fails on any string that is not valid UTF-8, so the broken value must have been repaired
    // while the filter was built.
    EXPECT_TRUE (bson_validate (filter.get(), BSON_VALIDATE_UTF8, nullptr));
}
