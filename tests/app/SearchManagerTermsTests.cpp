/*
 * Checks how a search query is flattened into a plain list of terms with flags, and that a
 * SearchManagerTerms object is the current term source exactly while it lives.
 */
#include "app/SearchManagerTerms.h"

#include <gtest/gtest.h>

TEST (SearchManagerTerms, EveryAlternativeOfEveryGroupWithItsFlag)
{
    SearchQuery query;
    SearchTerm door ("door", SearchTerm::Flag::required, SearchTerm::MatchType::CONTAINS);
    SearchTerm wood ("wood", SearchTerm::Flag::excluded, SearchTerm::MatchType::CONTAINS);
    SearchTerm creak ("creak", SearchTerm::Flag::required, SearchTerm::MatchType::CONTAINS);
    // The alternatives include the term itself, so this group gives two entries, creak and then
    // squeak. With one each from door and wood, that makes the four expected below, in the order
    // of the groups.
    creak.alternatives = { creak.withoutAlternatives(), SearchTerm ("squeak", SearchTerm::Flag::alternative, SearchTerm::MatchType::CONTAINS) };
    query.groups = { door, wood, creak };

    const auto terms = SearchManagerTerms::termsOf (query);
    ASSERT_EQ (terms.size(), 4u);
    EXPECT_EQ (terms[0].text, "door");
    EXPECT_EQ (terms[0].flag, SearchTermSource::required);
    EXPECT_EQ (terms[1].flag, SearchTermSource::excluded);
    EXPECT_EQ (terms[2].text, "creak");
    EXPECT_EQ (terms[3].text, "squeak");
    EXPECT_EQ (terms[3].flag, SearchTermSource::alternative);
}

TEST (SearchManagerTerms, IsTheCurrentSourceWhileItLives)
{
    VeskSearchManager manager;
    {
        // The inner scope destroys the object before the last check, which expects no source to
        // remain.
        SearchManagerTerms terms (manager);
        EXPECT_EQ (SearchTermSource::getCurrent(), &terms);
        EXPECT_TRUE (terms.getSearchTerms().empty()) << "an empty query marks nothing";
    }
    EXPECT_EQ (SearchTermSource::getCurrent(), nullptr);
}
