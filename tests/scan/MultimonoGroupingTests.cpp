#include "scan/VeskScanner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// A fresh folder holding empty files of the given names.
juce::File folderWith (const juce::StringArray& names)
{
    auto folder = orvanta::test::testHome().getChildFile ("grouping").getNonexistentChildFile ("folder", "");
    folder.createDirectory();
    for (const auto& n : names)
        folder.getChildFile (n).create();
    return folder;
}

// The groups of a folder as file names, each group in its order, the groups
// sorted by their first member (the order of groups follows the listing).
std::vector<juce::StringArray> groupNames (const juce::File& folder)
{
    std::vector<juce::StringArray> result;
    for (const auto& g : VeskScanner::FolderEntry (folder.getFullPathName()).getGroups())
    {
        juce::StringArray names;
        for (const auto& p : g)
            names.add (juce::File (p).getFileName());
        result.push_back (names);
    }
    std::sort (result.begin(), result.end(), [] (const auto& a, const auto& b) { return a[0] < b[0]; });
    return result;
}
} // namespace

TEST (MultimonoGrouping, GroupsAreOrderedByChannel)
{
    struct Case
    {
        juce::StringArray files;
        std::vector<juce::StringArray> groups;
    };
    const Case cases[] = {
        { { "Take1.R.wav", "Take1.L.wav" }, { { "Take1.L.wav", "Take1.R.wav" } } },
        { { "Take1.Ls.wav", "Take1.C.wav", "Take1.LFE.wav", "Take1.Rs.wav", "Take1.R.wav", "Take1.L.wav" },
          { { "Take1.L.wav", "Take1.R.wav", "Take1.C.wav", "Take1.LFE.wav", "Take1.Ls.wav", "Take1.Rs.wav" } } },
        { { "Take1.A2.wav", "Take1.A1.wav", "Take1.A10.wav" }, { { "Take1.A1.wav", "Take1.A2.wav", "Take1.A10.wav" } } },
        { { "Take1.l.wav", "Take1.a1.wav" }, { { "Take1.a1.wav" }, { "Take1.l.wav" } } },
        { { "Take1.A0.wav", "Take1.Ab.wav" }, { { "Take1.A0.wav" }, { "Take1.Ab.wav" } } },
        { { "Solo.L.wav", "plain" }, { { "Solo.L.wav" }, { "plain" } } },
        { { "Take1.L", "Take1.R" }, { { "Take1.L", "Take1.R" } } },
        { { "Take1_L.wav", "Take1_R.wav" }, { { "Take1_L.wav" }, { "Take1_R.wav" } } },
        { { "Take1.L.wav", "Take1.R.wav", "Take10.L.wav", "Take10.R.wav" }, { { "Take1.L.wav", "Take1.R.wav" }, { "Take10.L.wav", "Take10.R.wav" } } },
    };
    for (const auto& c : cases)
    {
        const auto folder = folderWith (c.files);
        EXPECT_EQ (groupNames (folder), c.groups) << c.files.joinIntoString (" ");
        folder.deleteRecursively();
    }
}

TEST (MultimonoGrouping, MembershipNeedsTheSameBasePathNotAPrefix)
{
    const juce::File folder ("/x");
    juce::String base, suffix;
    ASSERT_TRUE (VeskScanner::parseChannelFile (folder.getChildFile ("Take1.L.wav"), {}, &base, &suffix));
    EXPECT_EQ (base, "/x/Take1");
    EXPECT_EQ (suffix, "L");
    EXPECT_TRUE (VeskScanner::parseChannelFile (folder.getChildFile ("Take1.R.aif"), base));
    EXPECT_FALSE (VeskScanner::parseChannelFile (folder.getChildFile ("Take10.R.wav"), base));
    EXPECT_FALSE (VeskScanner::parseChannelFile (folder.getChildFile ("Take1x.R.wav"), base));

    // Whatever the listing order, the shorter base never takes the longer one's files.
    const auto f = folderWith ({ "Take10.L.wav", "Take1.R.wav", "Take10.R.wav", "Take1.L.wav" });
    const auto siblings = VeskScanner::findMultimonoSiblings (f.getChildFile ("Take1.R.wav"));
    EXPECT_EQ (siblings, juce::StringArray (f.getChildFile ("Take1.L.wav").getFullPathName(), f.getChildFile ("Take1.R.wav").getFullPathName()));
    f.deleteRecursively();
}

TEST (MultimonoGrouping, SuffixesAndRanks)
{
    struct Case
    {
        const char* text;
        bool channel;
        int rank;
    };
    const Case cases[] = {
        { "L", true, 1 },
        { "R", true, 2 },
        { "C", true, 3 },
        { "LFE", true, 4 },
        { "Ls", true, 5 },
        { "Rs", true, 6 },
        { "A7", true, 7 },
        { "a12", true, 12 },
        { "A0", false, 0 },
        { "Ab", false, 0 },
        { "A", false, VeskScanner::notAChannel },
        { "l", false, VeskScanner::notAChannel },
        { "wav", false, VeskScanner::notAChannel },
        { "", false, VeskScanner::notAChannel },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (VeskScanner::isChannelSuffix (c.text), c.channel) << c.text;
        EXPECT_EQ (VeskScanner::getChannelRank (c.text), c.rank) << c.text;
    }
    EXPECT_EQ (VeskScanner::compareChannelFiles (juce::File ("/x/a.R.wav"), juce::File ("/x/a.L.wav")), 1);
    EXPECT_EQ (VeskScanner::compareChannelFiles (juce::File ("/x/a.L.wav"), juce::File ("/x/a.R.wav")), -1);
    EXPECT_EQ (VeskScanner::compareChannelFiles (juce::File ("/x/a.wav"), juce::File ("/x/b.wav")), 0);
}

TEST (MultimonoGrouping, SiblingsOfAnOrdinaryFileAreEmpty)
{
    const auto f = folderWith ({ "plain.wav", "Take1.L.wav" });
    EXPECT_TRUE (VeskScanner::findMultimonoSiblings (f.getChildFile ("plain.wav")).isEmpty());
    EXPECT_EQ (VeskScanner::findMultimonoSiblings (f.getChildFile ("Take1.L.wav")).size(), 1);
    f.deleteRecursively();
}
