/*
 * Checks the table of help texts and the small holder that widgets use to carry one entry. The
 * table tests walk getAll for rules that hold for the whole list and use find for single entries,
 * whose wording is compared exactly. The last test fills a SettableHelpInfoClient by id and then
 * overwrites its fields one at a time.
 */
#include "ui/look/HelpEntries.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <gtest/gtest.h>

#include <set>

TEST (HelpEntries, IdsAreFiveDigitsUniqueAndFindable)
{
    // Two digits for the panel, three for the item, 000 the panel itself.
    std::set<juce::String> ids, panels;
    for (const auto& e : HelpEntries::getAll())
    {
        SCOPED_TRACE (e.id);
        EXPECT_EQ (e.id.length(), 5);
        EXPECT_TRUE (e.id.containsOnly ("0123456789"));
        // insert reports false for an id that is already in the set, so a duplicate fails here.
        EXPECT_TRUE (ids.insert (e.id).second);
        EXPECT_TRUE (e.text.isNotEmpty());
        ASSERT_NE (HelpEntries::find (e.id), nullptr);
        // Comparing titles shows that find returned this entry and not another one.
        EXPECT_EQ (HelpEntries::find (e.id)->title, e.title);
        // "01000" adds panel "01", while "01003" is an item and adds nothing.
        if (e.id.endsWith ("000"))
            panels.insert (e.id.substring (0, 2));
    }
    EXPECT_EQ (ids.count (HelpEntries::defaultEntryId), 1u);
    EXPECT_GT (panels.size(), 1u);
}

TEST (HelpEntries, TextsAreVerbatim)
{
    const std::pair<const char*, const char*> titles[] = { { "00000", "Collections Panel" },
                                                           { "00004", "Search All Button" },
                                                           { "03004", "Channel Selectors" },
                                                           { "07000", "Import Panel" } };
    for (auto [id, title] : titles)
    {
        ASSERT_NE (HelpEntries::find (id), nullptr) << id;
        EXPECT_EQ (HelpEntries::find (id)->title, juce::String (title)) << id;
    }
    EXPECT_EQ (HelpEntries::find ("00006")->text, "Creates a new collection as a child of the current collection or section header.");
    EXPECT_TRUE (HelpEntries::find ("00004")->text.startsWith ("The Search All Button is used to quickly enable all collections for searching."));

    // The odd spellings stay as they are.
    EXPECT_TRUE (HelpEntries::find ("03001")->text.contains ("softeware"));
    EXPECT_TRUE (HelpEntries::find ("01003")->text.endsWith ("left and right"));
}

TEST (HelpEntries, SectionAndSearchBarTextsKeepTheirLines)
{
    const auto lines = juce::StringArray::fromLines (HelpEntries::find ("00002")->text);
    ASSERT_GE (lines.size(), 4);
    EXPECT_TRUE (lines[1].isEmpty());
    // The space at the end belongs to the text.
    EXPECT_EQ (lines[2], "My Collections - All the collections tied to your Orvanta account ");
    EXPECT_EQ (lines[3], "System Collections - Collections tied to the current machine that don't sync with your account");

    const auto& search = HelpEntries::find ("05000")->text;
    EXPECT_TRUE (search.contains ("\n\nSEARCH OPERATORS:\n"));
    EXPECT_TRUE (search.contains ("\"dog\" == EQUALS"));
    EXPECT_TRUE (search.endsWith ("implied) AND operator.\n\n"));
    // The search bar text is the longest one. The loop also compares it with itself, hence "less
    // or equal".
    for (const auto& e : HelpEntries::getAll())
        EXPECT_LE (e.text.length(), search.length()) << e.id;
}

TEST (HelpEntries, OnlyTheDefaultEntryHasNoTitle)
{
    // Works in both directions: the default entry must have no title, and the others must have
    // one.
    for (const auto& e : HelpEntries::getAll())
        EXPECT_EQ (e.title.isEmpty(), e.id == HelpEntries::defaultEntryId) << e.id;

    EXPECT_EQ (HelpEntries::find ("08000")->text, "Hover over elements in the UI to learn about their functionality here.");
    // An unknown id gives null, so callers have to check before they use the result.
    EXPECT_EQ (HelpEntries::find ("99999"), nullptr);
}

TEST (SettableHelpInfoClient, HoldsAndCopiesEntries)
{
    SettableHelpInfoClient client;
    EXPECT_TRUE (client.helpId.isEmpty() && client.helpTitle.isEmpty() && client.helpText.isEmpty());

    // Looks the entry up by id and copies its id, title and text into the client.
    client.setHelpEntry ("03004");
    EXPECT_EQ (client.helpId, "03004");
    EXPECT_EQ (client.helpTitle, "Channel Selectors");
    EXPECT_TRUE (client.helpText.startsWith ("Allows you to select which audio channels"));

    client.setHelpTitle ("T");
    client.setHelpText ("X");
    // Sets the id alone without a lookup: "id" names no entry, yet "T" and "X" stay as they are.
    client.setHelpId ("id");
    EXPECT_EQ (client.helpTitle, "T");
    EXPECT_EQ (client.helpText, "X");
    EXPECT_EQ (client.helpId, "id");
}
