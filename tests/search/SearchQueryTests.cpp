/*
 * Pins down how a search query behaves as a value: its defaults, deep copies, text and log forms,
 * removal of alternatives and selection of filters. Queries are either parsed from text or built
 * by hand where a test needs a shape or an id that parsing might not give. Results are mostly
 * compared through searchQueryToText(), so a change to that text form shows up in the removal
 * tests too. A group carries its own text and match type beside its alternatives, and several
 * cases check that the two stay in step.
 */
#include "search/SearchQuery.h"
#include "search/SearchTextParser.h"

#include <gtest/gtest.h>

namespace
{
// The group takes its text and match type from the first alternative, and the flag is given to the
// group and to each alternative. An empty list leaves the group's text empty.
SearchTerm makeGroup (SearchTerm::Flag flag, std::initializer_list<std::pair<const char*, SearchTerm::MatchType>> alternatives)
{
    SearchTerm group;
    group.flag = flag;
    for (const auto& [text, type] : alternatives)
    {
        SearchTerm alt (text, flag, type);
        // Must be tested before the push below, as only then does an empty list mean that this is
        // the first alternative.
        if (group.alternatives.empty())
        {
            group.text = alt.text;
            group.matchType = alt.matchType;
        }
        group.alternatives.push_back (alt);
    }
    return group;
}

// Ids are 32 lower-case hexadecimal digits, without hyphens or braces.
bool isId (const juce::String& id) { return id.length() == 32 && id.containsOnly ("0123456789abcdef"); }
} // namespace

TEST (SearchQuery, NewValuesHaveTheirDefaults)
{
    SearchQuery q;
    EXPECT_TRUE (q.groups.empty());
    EXPECT_TRUE (q.filters.empty());
    EXPECT_TRUE (q.sort.field.isEmpty());
    EXPECT_TRUE (q.sort.ascending);
    EXPECT_TRUE (q.sort.id.isEmpty());

    SearchTerm t;
    EXPECT_TRUE (t.text.isEmpty());
    EXPECT_EQ (t.flag, SearchTerm::Flag::required);
    EXPECT_EQ (t.matchType, SearchTerm::MatchType::CONTAINS);
    EXPECT_TRUE (isId (t.id));
    // Two terms made with the same defaults still get different ids, which removal by group id
    // relies on.
    EXPECT_NE (SearchTerm().id, t.id);

    const SearchFilter f (SearchFilter::Kind::transaction, "maintenanceTransaction", { "t1" }, "localDatabaseSource", "Import");
    // The number itself matters, because filtersToString() writes the kind as a number.
    EXPECT_EQ (static_cast<int> (f.kind), 1);
    EXPECT_EQ (f.field, "maintenanceTransaction");
    EXPECT_EQ (f.values, juce::StringArray { "t1" });
    EXPECT_EQ (f.sourceId, "localDatabaseSource");
    EXPECT_EQ (f.label, "Import");
    EXPECT_TRUE (isId (f.id));
}

// Editing the copy's alternatives and filter values must leave the original alone, while ids are
// carried over, so an id taken from one query also finds the group in its copy.
TEST (SearchQuery, CopiesAreDeepAndKeepIds)
{
    auto q = parseSearchText ({}, "(a, b) c");
    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", { "x" }, "allSources", "X"));

    auto copy = q;
    copy.groups[0].alternatives[0].text = "changed";
    copy.filters[0].values.add ("y");
    EXPECT_EQ (q.groups[0].alternatives[0].text, "a");
    EXPECT_EQ (q.filters[0].values.size(), 1);
    EXPECT_EQ (copy.groups[1].id, q.groups[1].id);
}

TEST (SearchQuery, TextForm)
{
    struct Case
    {
        SearchQuery query;
        const char* expected;
    };
    std::vector<Case> cases;
    cases.push_back ({ {}, "" });

    SearchQuery excludedExact;
    excludedExact.groups.push_back (makeGroup (SearchTerm::Flag::excluded, { { "dog", SearchTerm::MatchType::EQUALS } }));
    cases.push_back ({ excludedExact, "-\"dog\"" });

    SearchQuery excludedAlternatives;
    excludedAlternatives.groups.push_back (
        makeGroup (SearchTerm::Flag::excluded, { { "a", SearchTerm::MatchType::CONTAINS }, { "b", SearchTerm::MatchType::STARTSWITH } }));
    cases.push_back ({ excludedAlternatives, "-(a,b*)" });

    SearchQuery decorations;
    decorations.groups.push_back (makeGroup (SearchTerm::Flag::required, { { "dog", SearchTerm::MatchType::STARTSWITH } }));
    decorations.groups.push_back (makeGroup (SearchTerm::Flag::required, { { "cat", SearchTerm::MatchType::ENDSWITH } }));
    decorations.groups.push_back (makeGroup (SearchTerm::Flag::required, { { "big cow", SearchTerm::MatchType::EQUALS } }));
    // An empty exact term is still written, as a bare pair of quotes, so the group doesn't vanish
    // from the text.
    decorations.groups.push_back (makeGroup (SearchTerm::Flag::required, { { "", SearchTerm::MatchType::EQUALS } }));
    // The text already begins with a quote, and the writer doesn't double it: "half with its one
    // leading quote comes out as "half" with one on each side.
    decorations.groups.push_back (makeGroup (SearchTerm::Flag::required, { { "\"half", SearchTerm::MatchType::EQUALS } }));
    cases.push_back ({ decorations, "dog* *cat \"big cow\" \"\" \"half\"" });

    // The alternatives' own flags are not written, only the group's.
    SearchQuery mixedFlags;
    // The second alternative gets a flag that differs from its group's. If it were written, the
    // expected text would not be a plain (a,"b").
    auto g = makeGroup (SearchTerm::Flag::required, { { "a", SearchTerm::MatchType::CONTAINS }, { "b", SearchTerm::MatchType::EQUALS } });
    g.alternatives[1].flag = SearchTerm::Flag::alternative;
    mixedFlags.groups.push_back (g);
    cases.push_back ({ mixedFlags, "(a,\"b\")" });

    // A group without alternatives writes its own text.
    SearchQuery bare;
    bare.groups.push_back (SearchTerm ("lonely", SearchTerm::Flag::excluded, SearchTerm::MatchType::CONTAINS));
    cases.push_back ({ bare, "-lonely" });

    for (const auto& c : cases)
        EXPECT_EQ (searchQueryToText (c.query), c.expected);
}

// Both bracketed groups contain "a", so the first removal also shows that the id picks the group
// and that the other "a" stays.
TEST (SearchQuery, RemoveAlternative)
{
    auto q = parseSearchText ({}, "(a, b*, c) (a, d) e");
    const auto firstId = q.groups[0].id;
    const auto secondId = q.groups[1].id;

    q.removeAlternative (firstId, "a");
    EXPECT_EQ (searchQueryToText (q), "(b*,c) (a,d) e");
    // With "a" gone the group takes over the text and match type of the new first alternative,
    // here "b" with STARTSWITH.
    EXPECT_EQ (q.groups[0].text, "b");
    EXPECT_EQ (q.groups[0].matchType, SearchTerm::MatchType::STARTSWITH);

    q.removeAlternative (firstId, "c");
    // A single remaining alternative is written without brackets, so (b*,c) becomes b*.
    EXPECT_EQ (searchQueryToText (q), "b* (a,d) e");

    // Nothing happens for an unknown group, text or letter case.
    q.removeAlternative ("nope", "a");
    // The group holds a lower-case "d", so this shows that the text is compared with its case.
    q.removeAlternative (secondId, "D");
    EXPECT_EQ (searchQueryToText (q), "b* (a,d) e");

    // A group whose alternatives are all gone keeps its own text.
    q.removeAlternative (firstId, "b");
    EXPECT_TRUE (q.groups[0].alternatives.empty());
    // The text is unchanged although the alternatives are gone: it now comes from the group's own
    // "b" and STARTSWITH.
    EXPECT_EQ (searchQueryToText (q), "b* (a,d) e");

    q.removeAlternative (secondId, "a");
    EXPECT_EQ (searchQueryToText (q), "b* d e");
}

// Two groups share an id, and the first of them has no "x". The removal must pass over it and
// reach the second, so a group matches only if both its id and one of its texts fit. Stopping at
// the first equal id would leave (a,y) (x,y) instead of (a,y) y.
TEST (SearchQuery, RemoveAlternativeTakesTheFirstMatchingGroup)
{
    SearchQuery q;
    auto g1 = makeGroup (SearchTerm::Flag::required, { { "x", SearchTerm::MatchType::CONTAINS }, { "y", SearchTerm::MatchType::CONTAINS } });
    auto g2 = g1; // same id, as after copying a tag
    g2.alternatives[0].text = "a";
    g2.text = "a";
    q.groups = { g2, g1 };
    q.removeAlternative (g1.id, "x");
    EXPECT_EQ (searchQueryToText (q), "(a,y) y");
}

// Each filter's label is its position, so a joined string such as "1245" shows at a glance which
// filters were kept and in what order.
TEST (SearchQuery, FiltersBySourceKindAndCollections)
{
    SearchQuery q;
    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", { "c1" }, "allSources", "1"));
    q.filters.push_back (SearchFilter (SearchFilter::Kind::transaction, "maintenanceTransaction", { "t" }, "localDatabaseSource", "2"));
    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", { "c2" }, "cloudLibraryA", "3"));
    q.filters.push_back (SearchFilter (SearchFilter::Kind::searchFields, "", { "filename" }, "localDatabaseSource", "4"));
    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "collectionId", { "c3" }, "localDatabaseSource", "5"));

    auto labels = [] (const std::vector<SearchFilter>& filters)
    {
        juce::StringArray s;
        for (const auto& f : filters)
            s.add (f.label);
        return s.joinIntoString ("");
    };

    // Copied first, because forSource() drops filters from the query it is called on as well as
    // returning it; the next two checks see the same result from both. Filters for "allSources"
    // are kept for either source, so number 1 appears in both lists.
    auto local = q;
    EXPECT_EQ (labels (local.forSource ("localDatabaseSource").filters), "1245");
    EXPECT_EQ (labels (local.filters), "1245");
    auto cloud = q;
    EXPECT_EQ (labels (cloud.forSource ("cloudLibraryA").filters), "13");

    // Collection filters are picked by kind alone, whatever their source, and the query keeps its
    // other filters.
    EXPECT_EQ (labels (q.getCollectionFilters()), "135");

    auto removed = q;
    removed.removeFiltersOfKind (SearchFilter::Kind::collections);
    EXPECT_EQ (labels (removed.filters), "24");
    removed.removeFiltersOfKind (SearchFilter::Kind::transaction);
    removed.removeFiltersOfKind (SearchFilter::Kind::searchFields);
    EXPECT_TRUE (removed.filters.empty());
}

// Fixes the exact log text: kind, field, values and source id, each filter closed by a semicolon
// and a line feed. The label is left out.
TEST (SearchQuery, FiltersLogForm)
{
    SearchQuery q;
    EXPECT_EQ (q.filtersToString(), "");

    q.filters.push_back (SearchFilter (SearchFilter::Kind::collections, "userLib", { "a1", "b2" }, "allSources", "Tag"));
    // Values that are empty or only white space are skipped, so this filter logs an empty list.
    // Each value that is written is followed by a comma and a space, the last one too, which gives
    // "[a1, b2, ]".
    q.filters.push_back (SearchFilter (SearchFilter::Kind::transaction, "maintenanceTransaction", { " ", "", "\t" }, "localDatabaseSource", "Import"));
    q.filters.push_back (SearchFilter (SearchFilter::Kind::searchFields, "", { "", "filename" }, "localDatabaseSource", ""));

    EXPECT_EQ (q.filtersToString(), "{ 2, userLib, [a1, b2, ], allSources};\n"
                                    "{ 1, maintenanceTransaction, [], localDatabaseSource};\n"
                                    "{ 0, , [filename, ], localDatabaseSource};\n");
}
