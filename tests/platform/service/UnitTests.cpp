// Pieces of the service that need no running process: the collection hash
// and the reading of the search text.

#include "CollectionHash.h"
#include "QueryMatcher.h"

#include <gtest/gtest.h>

using service::CollectionHash;
using service::QueryMatcher;

// A single character hashes to its own code: "|" to 124 and é to 0xE9, or 233. The first value is
// negative, so results are signed.
TEST (CollectionHash, MatchesTheApplicationsStringHash)
{
    EXPECT_EQ (CollectionHash::hashText ("abc|mongoRootCollection|"), -98812126);
    EXPECT_EQ (CollectionHash::hashText (""), 0);
    EXPECT_EQ (CollectionHash::hashText ("|"), 124);
    // Code points, not bytes: "é" (U+00E9, two bytes in UTF-8) counts once.
    EXPECT_EQ (CollectionHash::hashText ("\xC3\xA9"), 0xE9);
}

// Each part is followed by "|", and the root is added unless the path already ends with it. An
// empty part ends the path: { "n", "", "x" } drops "x" and goes straight to the root.
TEST (CollectionHash, PathsEndWithTheRoot)
{
    EXPECT_EQ (CollectionHash::pathFor ({ "abc", "mongoRootCollection" }), "abc|mongoRootCollection|");
    EXPECT_EQ (CollectionHash::pathFor ({ "n", "p", "s" }), "n|p|s|mongoRootCollection|");
    EXPECT_EQ (CollectionHash::pathFor ({ "n", "", "x" }), "n|mongoRootCollection|");
    // The id is the hash of the path text, hence the same number as for "abc|mongoRootCollection|"
    // above.
    EXPECT_EQ (CollectionHash::uniqueIdFor ({ "abc", "mongoRootCollection" }), -98812126);
}

TEST (QueryMatcher, ReadsGroupsLikeTheApplication)
{
    using MT = QueryMatcher::MatchType;
    using F = QueryMatcher::Flag;
    struct Case
    {
        const char* text;
        // One entry per group: its flag, then its alternatives with the way each is to be matched.
        std::vector<std::tuple<F, std::vector<std::pair<std::string, MT>>>> groups;
    };
    // Spaces part groups and commas in brackets part alternatives; a minus excludes the whole
    // group after it, and a closing bracket ends a group even without a space, as in (a,b)c. A
    // star at the end means startsWith, one in front endsWith; in do*g it stays part of the text,
    // with startsWith.
    const std::vector<Case> cases = {
        { "", {} },
        { "dog cat", { { F::required, { { "dog", MT::contains } } }, { F::required, { { "cat", MT::contains } } } } },
        { "-dog", { { F::excluded, { { "dog", MT::contains } } } } },
        { "(dog, cat) bird", { { F::required, { { "dog", MT::contains }, { "cat", MT::contains } } }, { F::required, { { "bird", MT::contains } } } } },
        { "dog -(cat, mouse)", { { F::required, { { "dog", MT::contains } } }, { F::excluded, { { "cat", MT::contains }, { "mouse", MT::contains } } } } },
        { "\"big dog\" cat", { { F::required, { { "big dog", MT::equals } } }, { F::required, { { "cat", MT::contains } } } } },
        { "dog* *dog do*g",
          { { F::required, { { "dog", MT::startsWith } } }, { F::required, { { "dog", MT::endsWith } } }, { F::required, { { "do*g", MT::startsWith } } } } },
        { "(a,b)c", { { F::required, { { "a", MT::contains }, { "b", MT::contains } } }, { F::required, { { "c", MT::contains } } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        QueryMatcher m (c.text);
        // Sizes are asserted before indexing, as a short result would be read past its end.
        ASSERT_EQ (m.groups().size(), c.groups.size());
        for (size_t i = 0; i < c.groups.size(); ++i)
        {
            EXPECT_EQ (m.groups()[i].flag, std::get<0> (c.groups[i]));
            const auto& alts = std::get<1> (c.groups[i]);
            ASSERT_EQ (m.groups()[i].alternatives.size(), alts.size());
            for (size_t k = 0; k < alts.size(); ++k)
            {
                EXPECT_EQ (m.groups()[i].alternatives[k].text, alts[k].first);
                EXPECT_EQ (m.groups()[i].alternatives[k].matchType, alts[k].second);
            }
        }
    }
}

TEST (QueryMatcher, MatchesTexts)
{
    const std::string text = "footsteps, leather boots on gravel | foley | doorway";
    struct Case
    {
        const char* query;
        bool expected;
    };
    // Every required group must match, by one alternative at least, and no excluded one may.
    // "*step" fails because the word is "footsteps", which ends in "steps"; "boots - gravel" would
    // fail, were the minus taken to exclude gravel.
    const std::vector<Case> cases = {
        { "", true },
        { "boots gravel", true },
        { "boots snow", false },
        { "(snow, gravel)", true },
        { "(snow, sand)", false },
        { "-gravel", false },
        { "boots -(snow, sand)", true },
        { "\"leather boots\"", true },
        { "\"boot\"", false }, // quoted: whole words only
        { "boot", true }, // plain: anywhere
        { "foot*", true },
        { "*steps", true },
        { "*step", false },
        { "door*", true },
        { "BOOTS", true },
        { "boots - gravel", true }, // a lone minus restricts nothing
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.query);
        EXPECT_EQ (QueryMatcher (c.query).matches (text), c.expected);
    }
}
