#include "ExpectedTables.h"

#include "ui/look/HelpEntries.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <gtest/gtest.h>

#include <set>

TEST (HelpEntries, HasThirtyFourEntriesInTableOrder)
{
    const auto& all = HelpEntries::getAll();
    ASSERT_EQ (std::size (expected::helpRows), 34u);
    ASSERT_EQ (all.size(), 34u);

    std::set<juce::String> ids;
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& row = expected::helpRows[i];
        EXPECT_EQ (all[i].id, juce::String (row.id));
        EXPECT_EQ (all[i].title, juce::String (row.title)) << row.id;
        EXPECT_TRUE (all[i].text.isNotEmpty()) << row.id;
        ids.insert (all[i].id);
    }
    EXPECT_EQ (ids.size(), 34u);
}

TEST (HelpEntries, TextsAreVerbatim)
{
    for (const auto& row : expected::helpRows)
    {
        const auto* entry = HelpEntries::find (row.id);
        ASSERT_NE (entry, nullptr) << row.id;
        if (row.text == nullptr)
            continue;
        if (juce::String (row.id) == "00004") // the table's text, then an example sentence
            EXPECT_TRUE (entry->text.startsWith (row.text));
        else
            EXPECT_EQ (entry->text, juce::String (row.text)) << row.id;
    }

    // The odd spellings stay as they are.
    EXPECT_TRUE (HelpEntries::find ("03001")->text.contains ("softeware"));
    EXPECT_TRUE (HelpEntries::find ("01003")->text.endsWith ("left and right"));
}

TEST (HelpEntries, SectionAndSearchBarTextsKeepTheirLines)
{
    const auto lines = juce::StringArray::fromLines (HelpEntries::find ("00002")->text);
    ASSERT_GE (lines.size(), 4);
    EXPECT_TRUE (lines[1].isEmpty());
    EXPECT_EQ (lines[2], "My Collections - All the collections tied to your Orvanta account ");
    EXPECT_EQ (lines[3], "System Collections - Collections tied to the current machine that don't sync with your account");

    const auto& search = HelpEntries::find ("05000")->text;
    EXPECT_TRUE (search.contains ("\n\nSEARCH OPERATORS:\n"));
    EXPECT_TRUE (search.contains ("\"dog\" == EQUALS"));
    EXPECT_TRUE (search.endsWith ("implied) AND operator.\n\n"));
    for (const auto& e : HelpEntries::getAll())
        EXPECT_LE (e.text.length(), search.length()) << e.id;
}

TEST (HelpEntries, OnlyTheDefaultEntryHasNoTitle)
{
    for (const auto& e : HelpEntries::getAll())
        EXPECT_EQ (e.title.isEmpty(), e.id == HelpEntries::defaultEntryId) << e.id;

    EXPECT_EQ (HelpEntries::find ("08000")->text, "Hover over elements in the UI to learn about their functionality here.");
    EXPECT_EQ (HelpEntries::find ("99999"), nullptr);
}

TEST (SettableHelpInfoClient, HoldsAndCopiesEntries)
{
    SettableHelpInfoClient client;
    EXPECT_TRUE (client.helpId.isEmpty() && client.helpTitle.isEmpty() && client.helpText.isEmpty());

    client.setHelpEntry ("03004");
    EXPECT_EQ (client.helpId, "03004");
    EXPECT_EQ (client.helpTitle, "Channel Selectors");
    EXPECT_TRUE (client.helpText.startsWith ("Allows you to select which audio channels"));

    client.setHelpTitle ("T");
    client.setHelpText ("X");
    client.setHelpId ("id");
    EXPECT_EQ (client.helpTitle, "T");
    EXPECT_EQ (client.helpText, "X");
    EXPECT_EQ (client.helpId, "id");
}
