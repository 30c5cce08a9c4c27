/*
 * Checks the help texts that Tooltip::getHelpText returns for a number. Ids 0 to 21 have a text,
 * and ids outside that range give an empty string. The long page texts hold a title and a body
 * split by "|", so the tests look at their start, end, line breaks and tabs.
 */
#include "ui/look/Tooltip.h"

#include <gtest/gtest.h>

TEST (Tooltip, ShortTextsById)
{
    const char* const expected[] = { "Lock Filter",   "Search Box", "Database Selector", "View Presets", "Randomizer", "Show Browser",     "Show Inspector",
                                     "Play",          "Loop",       "Reverse",           "Speed",        "Gain",       "Channel Selector", "Sum to Mono",
                                     "Show User Info" };
    // The position in the array is the id, so the 15 entries cover ids 0 to 14 and their order
    // matters.
    for (int id = 0; id < (int) std::size (expected); ++id)
        EXPECT_EQ (Tooltip::getHelpText (id), expected[id]) << id;
    EXPECT_EQ (Tooltip::getHelpText (18), "Choose how to handle Orvanta software updates.");
    EXPECT_TRUE (Tooltip::getHelpText (15).startsWith ("Targets this collection as a shortcut for adding sounds."));
}

TEST (Tooltip, OutsideTheTableIsEmpty)
{
    // -1 and 22 lie directly outside the range on either side, 1000 far beyond it.
    for (int id : { -1, 22, 1000 })
        EXPECT_TRUE (Tooltip::getHelpText (id).isEmpty()) << id;
}

TEST (Tooltip, PageTextsKeepTitleSeparatorAndLayout)
{
    for (int id : { 16, 17, 19, 20, 21 })
        EXPECT_TRUE (Tooltip::getHelpText (id).startsWith ("How does it work?|")) << id;

    const auto search = Tooltip::getHelpText (17);
    EXPECT_TRUE (search.startsWith ("How does it work?|\n\nUse Thesaurus:"));
    EXPECT_TRUE (search.contains ("search term \"whoosh\" will also include"));
    EXPECT_TRUE (search.endsWith ("better visibility/accessibility.\n\n"));

    const auto exportPage = Tooltip::getHelpText (19);
    EXPECT_TRUE (exportPage.startsWith ("How does it work?|\n\nFocus DAW Window after export:"));
    EXPECT_TRUE (exportPage.contains ("operations.\n\nFocus file/folder after export:"));
    EXPECT_TRUE (exportPage.endsWith ("maintaining the folder hierarchy.\n"));

    const auto advanced = Tooltip::getHelpText (21);
    // This page has a heading between the separator and the first blank line, where the search and
    // export pages start with the blank line.
    EXPECT_TRUE (advanced.startsWith ("How does it work?|Advanced Options:\n\nOffline Mode:"));
    EXPECT_TRUE (advanced.contains ("connections.  Note: that cloud based collections"));
    EXPECT_TRUE (advanced.contains ("\n  *\tCoreGraphics:\t(Macintosh Only)\t-Default on Macintosh\n"));
    EXPECT_TRUE (advanced.endsWith ("(Windows and Macintosh)\t-Default on Windows\n"));
    // Counted from behind the "|", "Advanced Options:" has 17 characters, so the first blank line
    // is found at 17.
    EXPECT_EQ (advanced.fromFirstOccurrenceOf ("|", false, false).indexOf ("\n\n"), 17);

    int paragraphs = 0;
    // Goes on 2 characters after each match, so that one blank line is not counted twice. The
    // count is of the breaks between paragraphs.
    for (int i = advanced.indexOf ("\n\n"); i >= 0; i = advanced.indexOf (i + 2, "\n\n"))
        ++paragraphs;
    EXPECT_EQ (paragraphs, 7);

    EXPECT_TRUE (Tooltip::getHelpText (16).contains ("\nNote: Enabling the 'Follow System Output Device'"));
    EXPECT_TRUE (Tooltip::getHelpText (20).endsWith ("can point to the same map (alias)."));
}
