// Autocomplete lookups on a test server: literal prefixes, one lookup at a
// time with the newest prefix waiting, and stale results dropped.

#include "CollectionStoreFixture.h"

#include "core/OptionKeys.h"
#include "core/Options.h"

using namespace orvanta::test;

namespace
{
// Runs autocomplete lookups over three sounds with known tokens. A request starts a lookup in the
// background, or waits as the pending prefix if one is running; tests pump until the lookup is no
// longer busy and then read the results. A pending prefix is started only by a call to
// runPendingAutocomplete.
class AutocompleteTest : public CollectionStoreTest
{
protected:
    void SetUp() override
    {
        CollectionStoreTest::SetUp();
        // A skip in the base SetUp returns only from that method. Without this check the inserts
        // below would use a database object that was never made.
        if (IsSkipped())
            return;
        addTokens ("t1", { "door", "doorbell", "indoor", "Door" });
        // "door" is in two sounds to show that a suggestion is listed once, and "axb(c" would
        // match "a.b(" if the dot were taken as a pattern.
        addTokens ("t2", { "door", "dog", "a.b(c", "axb(c", "a+" });
        addTokens ("t3", { "abc", "abcd", "ab", "a" });
    }

    void addTokens (const std::string& id, std::initializer_list<const char*> tokens)
    {
        driver::DocumentBuilder b;
        b.append ("veskUUID", id).append ("userId", "user1").append ("filePath", "/s/" + id + ".wav").openArray ("searchableTokens");
        for (auto* t : tokens)
            b.push (std::string (t));
        b.close();
        sounds().insertOne (b.build());
    }

    juce::StringArray lookUp (const juce::String& prefix)
    {
        // Call this only when no lookup is running; otherwise the prefix would just wait, and the
        // results would belong to the earlier one.
        db->requestAutocomplete (prefix);
        EXPECT_TRUE (pumpUntil ([this] { return ! db->getAutocomplete().isBusy(); }, 10000));
        return db->getAutocompleteResults();
    }
};
} // namespace

TEST_F (AutocompleteTest, SuggestionsAreTokensThatBeginWithTheLiteralPrefix)
{
    struct Case
    {
        const char* prefix;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "door", { "door", "doorbell" } }, // "indoor" only contains it, "Door" differs in case
        { "Do", { "Door" } },
        { "a.b(", { "a.b(c" } }, // metacharacters are literal text
        { "a+", { "a+" } },
        { "a.b(c[", {} }, // an unbalanced pattern is still only text
        { "zz", {} },
    };
    for (auto& c : cases)
        EXPECT_EQ (lookUp (c.prefix), c.expected) << c.prefix;
}

TEST_F (AutocompleteTest, ABurstRunsTheFirstPrefixAndThenOnlyTheLast)
{
    // "a" starts at once, "ab" waits, and "abc" takes its place, so "ab" is never looked up.
    db->requestAutocomplete ("a");
    db->requestAutocomplete ("ab");
    db->requestAutocomplete ("abc");
    ASSERT_TRUE (pumpUntil ([this] { return ! db->getAutocomplete().isBusy(); }, 10000));
    // The results are those for "a", sorted by character code: "+" comes before ".", and both come
    // before letters.
    EXPECT_EQ (db->getAutocompleteResults(), juce::StringArray ({ "a", "a+", "a.b(c", "ab", "abc", "abcd", "axb(c" }));
    ASSERT_TRUE (db->getAutocomplete().hasPending());

    db->runPendingAutocomplete();
    EXPECT_FALSE (db->getAutocomplete().hasPending());
    ASSERT_TRUE (pumpUntil ([this] { return ! db->getAutocomplete().isBusy(); }, 10000));
    // A lookup of "ab" would also have listed "ab" itself, so these two entries show that the last
    // prefix ran.
    EXPECT_EQ (db->getAutocompleteResults(), juce::StringArray ({ "abc", "abcd" }));

    // Nothing waits any more: the pump starts nothing.
    db->runPendingAutocomplete();
    EXPECT_FALSE (db->getAutocomplete().isBusy());
}

TEST_F (AutocompleteTest, AnEmptyPrefixClearsAtOnceAndDropsTheRunningLookup)
{
    ASSERT_FALSE (lookUp ("door").isEmpty());
    // The lookup for "dog" is still under way when the empty prefix arrives. Its result must not
    // appear later, so the list is checked again once the lookup has ended.
    db->requestAutocomplete ("dog");
    db->requestAutocomplete ({});
    EXPECT_TRUE (db->getAutocompleteResults().isEmpty());
    ASSERT_TRUE (pumpUntil ([this] { return ! db->getAutocomplete().isBusy(); }, 10000));
    EXPECT_TRUE (db->getAutocompleteResults().isEmpty());

    EXPECT_EQ (lookUp ("dog"), juce::StringArray ({ "dog" }));
}

TEST_F (AutocompleteTest, TheOptionSwitchesLookupsOffAndOnWithoutARestart)
{
    const auto shown = lookUp ("door");
    Options::setBool (OptionKeys::AutocompleteEnabled, false);
    // The change of the option reaches the object through the message loop, so it has to be pumped
    // for before the next request.
    ASSERT_TRUE (pumpUntil ([this] { return ! db->isAutocompleteEnabled(); }, 5000));

    db->requestAutocomplete ("dog");
    EXPECT_FALSE (db->getAutocomplete().isBusy());
    // While lookups are off even an empty prefix is ignored, so the earlier results stay.
    db->requestAutocomplete ({});
    EXPECT_EQ (db->getAutocompleteResults(), shown);

    Options::setBool (OptionKeys::AutocompleteEnabled, true);
    ASSERT_TRUE (pumpUntil ([this] { return db->isAutocompleteEnabled(); }, 5000));
    EXPECT_EQ (lookUp ("dog"), juce::StringArray ({ "dog" }));
}
