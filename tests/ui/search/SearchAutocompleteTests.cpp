// Typed text reaching the autocomplete lookups through the search field,
// against the stand-in server: one lookup at a time with only the newest
// text waiting, an emptied box, tokens equal to the text.

#include "SearchFieldTestSupport.h"

#include "ui/search/SearchAutocomplete.h"

using namespace orvanta::test;

namespace
{
class SearchAutocompleteTest : public SearchFieldTest
{
protected:
    void SetUp() override
    {
        SearchFieldTest::SetUp();
        if (IsSkipped())
            return;
        addTokens ("t1", { "a", "ab", "abc", "abd" });
        addTokens ("t2", { "xab", "Abc", "a.c", "aXc" });
        autocomplete = std::make_unique<SearchAutocomplete> (*db, *field);
    }

    void TearDown() override
    {
        autocomplete.reset();
        SearchFieldTest::TearDown();
    }

    // Text typed into the box: its change notice arrives from the message loop.
    void type (const juce::String& text)
    {
        field->getEditor().setText (text, juce::sendNotification);
        ASSERT_TRUE (pumpPostedMessages());
    }

    bool settled() { return ! db->getAutocomplete().isBusy() && ! db->getAutocomplete().hasPending(); }

    std::unique_ptr<SearchAutocomplete> autocomplete;
};
} // namespace

TEST_F (SearchAutocompleteTest, ABurstRunsTheFirstTextAndThenOnlyTheLast)
{
    // Three keystrokes whose notices arrive while the first lookup runs.
    autocomplete->textChanged ("a");
    autocomplete->textChanged ("ab");
    autocomplete->textChanged ("abc");
    ASSERT_TRUE (pumpUntil ([&] { return announced.lists.size() >= 2 && settled(); }, 15000));
    ASSERT_TRUE (pumpPostedMessages());

    ASSERT_EQ (announced.lists.size(), 2u) << "\"ab\" never ran";
    EXPECT_EQ (announced.lists[0], juce::StringArray ({ "a", "a.c", "aXc", "ab", "abc", "abd" }));
    EXPECT_EQ (announced.lists[1], juce::StringArray ({ "abc" }));
    EXPECT_EQ (field->getSuggestionList().getSuggestions(), juce::StringArray ({ "abc" }));
}

TEST_F (SearchAutocompleteTest, AnEmptiedBoxClearsAtOnceAndDropsTheLateResult)
{
    autocomplete->textChanged ("ab");
    ASSERT_TRUE (db->getAutocomplete().isBusy());
    autocomplete->textChanged ("");
    EXPECT_TRUE (db->getAutocompleteResults().isEmpty());

    ASSERT_TRUE (pumpUntil ([&] { return settled(); }, 15000));
    ASSERT_TRUE (pumpPostedMessages());
    EXPECT_TRUE (db->getAutocompleteResults().isEmpty()) << "the lookup for \"ab\" ended after the box was emptied";
    EXPECT_EQ (field->getSuggestionList().getNumRows(), 0);
    EXPECT_TRUE (field->areSuggestionsShowing());

    // The next text starts a lookup of its own.
    const auto before = announced.lists.size();
    autocomplete->textChanged ("abd");
    ASSERT_TRUE (pumpUntil ([&] { return announced.lists.size() > before && settled(); }, 15000));
    EXPECT_EQ (db->getAutocompleteResults(), juce::StringArray ({ "abd" }));
}

TEST_F (SearchAutocompleteTest, ProposedAreTokensBeginningWithTheTextItselfIncluded)
{
    struct Case
    {
        const char* text;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "ab", { "ab", "abc", "abd" } }, // a token equal to the text; "xab" only contains it
        { "Ab", { "Abc" } }, // letter case counts
        { "a.", { "a.c" } }, // "." is the character, not any character
        { "zz", {} },
    };
    for (const auto& c : cases)
    {
        const auto before = announced.lists.size();
        type (c.text);
        ASSERT_TRUE (pumpUntil ([&] { return announced.lists.size() > before && settled(); }, 15000)) << c.text;
        EXPECT_EQ (db->getAutocompleteResults(), c.expected) << c.text;
    }
}

TEST_F (SearchAutocompleteTest, WalkingTheListAsksForNoNewSuggestions)
{
    type ("ab");
    ASSERT_TRUE (pumpUntil ([&] { return ! announced.lists.empty() && settled(); }, 15000));
    const auto heard = announced.lists.size();

    field->keyPressed (juce::KeyPress (juce::KeyPress::downKey), &field->getEditor());
    field->keyPressed (juce::KeyPress (juce::KeyPress::downKey), &field->getEditor());
    EXPECT_EQ (field->getText(), "abc");
    ASSERT_TRUE (pumpPostedMessages()); // the change notices of the copies
    EXPECT_FALSE (db->getAutocomplete().isBusy());
    EXPECT_EQ (announced.lists.size(), heard);
    EXPECT_EQ (field->getSuggestionList().getNumRows(), 3);

    // Typing on from the copy asks again.
    type ("abcd");
    EXPECT_TRUE (pumpUntil ([&] { return announced.lists.size() > heard && settled(); }, 15000));
}
