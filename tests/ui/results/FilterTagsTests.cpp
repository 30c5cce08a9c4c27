// The filter-tag row built from queries: order, labels, connectors, the
// merged collections tag and the close paths.

#include "search/SearchQuery.h"
#include "ui/results/FilterTagKind.h"
#include "ui/results/FilterTagsComponent.h"

#include <gtest/gtest.h>

namespace
{
SearchTerm term (const juce::String& text, SearchTerm::Flag flag, SearchTerm::MatchType match)
{
    SearchTerm t (text, flag, match);
    return t;
}

// A group of alternatives (the group takes its first alternative's text and operators).
SearchTerm group (std::vector<SearchTerm> alternatives)
{
    // The list must hold at least one alternative, since front() is undefined on an empty vector.
    // The first one is copied before the vector is moved into the group.
    auto g = alternatives.front().withoutAlternatives();
    g.alternatives = std::move (alternatives);
    return g;
}

SearchTerm word (const juce::String& text, SearchTerm::Flag flag = SearchTerm::Flag::required, SearchTerm::MatchType match = SearchTerm::MatchType::CONTAINS)
{
    // Even a single word is wrapped as a group with one alternative, so the row gets the same
    // structure for one word as for several.
    return group ({ term (text, flag, match) });
}

SearchFilter filter (SearchFilter::Kind kind, const juce::String& label, juce::StringArray values = { "v" })
{
    SearchFilter f (kind, "field", values, "allSources", label);
    // Each filter gets its own id, which lets a test tell which filters a merged tag stands for.
    f.id = juce::Uuid().toString();
    return f;
}

juce::StringArray segmentTexts (const FilterTag& tag)
{
    juce::StringArray texts;
    for (auto* s : tag.segments)
        texts.add (s->getText());
    return texts;
}
} // namespace

TEST (FilterTags, TagsRunFiltersThenGroupsThenSortWhateverTheQueryOrder)
{
    SearchQuery q;
    // The query is filled out of order on purpose: sort, "dog", filter, "cat". The row has to show
    // filter, "dog", "cat", sort, with the two groups still in query order.
    q.sort = SearchSort ("filename_normalized", true, "sort-id");
    q.groups.push_back (word ("dog"));
    q.filters.push_back (filter (SearchFilter::Kind::transaction, "Import"));
    q.groups.push_back (word ("cat"));

    FilterTagsComponent row;
    int changes = 0;
    row.onTagsChanged = [&changes] { ++changes; };
    row.updateFromQuery (q);

    ASSERT_EQ (row.getNumTags(), 4);
    // Four tags are built but one change is reported, so the callback stands for the whole rebuild
    // and not for each tag.
    EXPECT_EQ (changes, 1);
    const int kinds[] = { Filter, TermGroup, TermGroup, Sort };
    const char* firstTexts[] = { "Import", "dog", "cat", "filename" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (row.getTag (i)->kind, kinds[i]) << i;
        EXPECT_EQ (segmentTexts (*row.getTag (i))[0], firstTexts[i]) << i;
    }
    EXPECT_EQ (row.getTag (3)->getFirstId(), "sort-id");

    // Each rebuild starts from nothing.
    row.updateFromQuery ({});
    EXPECT_TRUE (row.isEmpty());
}

TEST (FilterTags, CollectionFiltersMergeIntoOneMultipleCollectionsTag)
{
    SearchQuery two;
    // The two collections filters are kept apart by another kind, so merging cannot rely on them
    // being neighbours. Three filters become two tags, and the merged one takes the place of the
    // first.
    two.filters.push_back (filter (SearchFilter::Kind::collections, "Doors"));
    two.filters.push_back (filter (SearchFilter::Kind::transaction, "Import"));
    two.filters.push_back (filter (SearchFilter::Kind::collections, "Cars"));

    FilterTagsComponent row;
    row.updateFromQuery (two);
    ASSERT_EQ (row.getNumTags(), 2);
    auto* tag = row.getTag (0);
    EXPECT_EQ (tag->kind, CollectionFilters);
    EXPECT_EQ (segmentTexts (*tag), juce::StringArray ("Multiple Collections"));
    EXPECT_EQ (tag->getIds(), juce::StringArray (two.filters[0].id, two.filters[2].id));

    // Closing its only segment closes the whole tag, handed over alive.
    std::shared_ptr<FilterTag> closed;
    // The callback keeps a shared pointer, so the tag's ids can still be read after the row has
    // dropped it.
    row.onTagClosed = [&closed] (std::shared_ptr<FilterTag> t) { closed = t; };
    tag->segments[0]->closeButton.triggerClick();
    // The click on the close button is delivered by the message loop; before it runs, closed would
    // still be null.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_NE (closed, nullptr);
    EXPECT_EQ (closed->getIds().size(), 2);
    EXPECT_EQ (row.getNumTags(), 1);

    // The plural label does not need two filters: one filter holding two values gets it too.
    SearchQuery oneWithTwoValues;
    oneWithTwoValues.filters.push_back (filter (SearchFilter::Kind::collections, "Doors", { "a", "b" }));
    row.updateFromQuery (oneWithTwoValues);
    EXPECT_EQ (segmentTexts (*row.getTag (0)), juce::StringArray ("Multiple Collections"));
}

TEST (FilterTags, LabelsAndConnectorsSpellTheOperators)
{
    using F = SearchTerm::Flag;
    using M = SearchTerm::MatchType;
    struct Case
    {
        SearchTerm group;
        const char* label; // empty: hidden
        juce::StringArray connectors;
        bool closeButton;
    };
    // CONTAINS is the unspoken match type. An excluded "dog" with CONTAINS gives "NOT", with
    // EQUALS "NOT EQUALS", and a required one with CONTAINS hides the label. The label follows the
    // first alternative and each connector the one after it, so "cat" with ENDSWITH gives "OR
    // ENDSWITH". The tag's own close button goes with groups of several alternatives.
    const Case cases[] = {
        { group ({ term ("dog", F::excluded, M::CONTAINS), term ("cat", F::excluded, M::ENDSWITH) }), "NOT", { "OR ENDSWITH" }, true },
        { word ("dog", F::excluded, M::EQUALS), "NOT EQUALS", {}, false },
        { word ("dog", F::required, M::STARTSWITH), "STARTSWITH", {}, false },
        { word ("dog", F::required, M::EQUALS), "EQUALS", {}, false },
        { word ("dog"), "", {}, false },
        { group ({ term ("a", F::alternative, M::CONTAINS), term ("b", F::alternative, M::CONTAINS), term ("c", F::alternative, M::EQUALS) }),
          "",
          { "OR", "OR EQUALS" },
          true },
    };

    for (const auto& c : cases)
    {
        SearchQuery q;
        q.groups.push_back (c.group);
        FilterTagsComponent row;
        row.updateFromQuery (q);
        ASSERT_EQ (row.getNumTags(), 1);
        auto& tag = *row.getTag (0);
        SCOPED_TRACE (c.label);
        EXPECT_EQ (tag.label.isVisible(), juce::String (c.label).isNotEmpty());
        // The text is compared for a visible label alone; what a hidden label holds is left open.
        if (tag.label.isVisible())
        {
            EXPECT_EQ (tag.label.getText(), c.label);
        }
        juce::StringArray connectors;
        // There is one connector fewer than alternatives: "a", "b" and "c" give "OR" before "b"
        // and "OR EQUALS" before "c".
        for (auto* l : tag.connectors)
            connectors.add (l->getText());
        EXPECT_EQ (connectors, c.connectors);
        EXPECT_EQ (tag.closeButton.isVisible(), c.closeButton);
    }
}

TEST (FilterTags, ClosingASegmentOfAGroupReportsTheGroupAndValue)
{
    using F = SearchTerm::Flag;
    using M = SearchTerm::MatchType;
    SearchQuery q;
    q.groups.push_back (group ({ term ("dog", F::excluded, M::CONTAINS), term ("cat", F::excluded, M::ENDSWITH) }));

    FilterTagsComponent row;
    row.updateFromQuery (q);
    juce::StringArray reported;
    // Joining id and value with a bar lets one comparison check both, and also that a single
    // report came in.
    row.onSegmentClosed = [&reported] (const juce::String& groupId, const juce::String& value) { reported.add (groupId + "|" + value); };
    row.getTag (0)->segments[1]->closeButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (reported, juce::StringArray (q.groups[0].id + "|cat"));

    // A lone required word closes its whole tag.
    SearchQuery single;
    single.groups.push_back (word ("rain"));
    row.updateFromQuery (single);
    int closes = 0;
    row.onTagClosed = [&closes] (std::shared_ptr<FilterTag>) { ++closes; };
    // onSegmentClosed is still set from the first half, yet the close of a lone word arrives
    // through onTagClosed.
    row.getTag (0)->segments[0]->closeButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (row.isEmpty());
}

TEST (FilterTags, WidthsAndLayoutAddUp)
{
    using F = SearchTerm::Flag;
    using M = SearchTerm::MatchType;
    SearchQuery q;
    q.groups.push_back (group ({ term ("dog", F::excluded, M::CONTAINS), term ("cat", F::excluded, M::ENDSWITH) }));
    q.groups.push_back (word ("rain"));

    FilterTagsComponent row;
    // The row has its size before the tags are built, so the bounds read below come from a real
    // layout.
    row.setBounds (0, 0, 800, 36);
    row.updateFromQuery (q);
    auto& first = *row.getTag (0);
    // The fixed part is the label plus 18 and 26. Each segment then adds its ideal width and each
    // connector its own width plus 6; this group has two segments and one connector.
    auto expected = first.labelWidth + 18 + 26;
    for (auto* s : first.segments)
        expected += s->getIdealWidth();
    for (auto w : first.connectorWidths)
        expected += w + 6;
    EXPECT_EQ (first.getIdealWidth(), expected);
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (16, 0, expected, 24));
    // The first tag starts at 16, and a gap of 4 separates it from the next. With a first tag of
    // 200 pixels the second would start at 220.
    EXPECT_EQ (row.getTag (1)->getX(), 16 + expected + 4);
    // The text width is rounded up before the fixed 39 is added, so a part of a pixel cannot clip
    // the word: 20.3 gives 21 + 39 = 60.
    EXPECT_EQ (first.segments[0]->getIdealWidth(), (int) std::ceil (first.segments[0]->label.getFont().getStringWidthFloat ("dog")) + 39);
}
