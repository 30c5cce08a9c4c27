/*
 * Checks the geometry of the main window without building any component: VeskLayout::compute turns
 * a State of sizes and flags into one rectangle for each part. Most tests start from window1600
 * and some then change a few fields. Exact rectangles fix the numbers, while comparisons of edges
 * fix which parts touch and how wide the gaps are.
 */
#include "app/VeskLayout.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

// Both docks get a width of 300 even when retracted, because the layout still places them, just
// beyond the window's edges. Fields not set here keep State's defaults.
VeskLayout::State window1600 (bool leftExpanded, bool rightExpanded)
{
    VeskLayout::State s;
    s.width = 1600;
    s.height = 900;
    s.leftDockWidth = s.rightDockWidth = 300;
    s.waveformHeight = 330;
    s.leftExpanded = leftExpanded;
    s.rightExpanded = rightExpanded;
    s.meterChannels = 2;
    s.channelPickerWidth = 47;
    return s;
}
} // namespace

TEST (VeskLayout, AWindowOf1600By900WithBothDocksExpanded)
{
    const auto l = VeskLayout::compute (window1600 (true, true));
    // Across: margin 8, dock 300, separator 8, table 969, separator 8, dock 300, ending at 1593.
    // Down: the waveformHeight of 330 covers the lower panel and the status bar, 298 + 32, from
    // 570 to 900.
    EXPECT_EQ (l.results, Rect (316, 56, 969, 506));
    EXPECT_EQ (l.leftDock, Rect (8, 56, 300, 506));
    EXPECT_EQ (l.rightDock, Rect (1293, 56, 300, 506));
    EXPECT_EQ (l.lowerPanel, Rect (8, 570, 1584, 298));
    EXPECT_EQ (l.statusBar, Rect (8, 868, 1584, 32));
    EXPECT_EQ (l.searchField.getX(), 533);

    // The separators sit in the gaps between the docks and the table.
    EXPECT_EQ (l.leftSeparator.getX(), l.leftDock.getRight());
    EXPECT_EQ (l.leftSeparator.getRight(), l.results.getX());
    EXPECT_EQ (l.rightSeparator.getRight(), l.rightDock.getX());
    EXPECT_EQ (l.rightSeparator.getX(), l.results.getRight());
}

TEST (VeskLayout, RetractedDocksLieBeyondTheEdgesAndTheTableWidens)
{
    const auto l = VeskLayout::compute (window1600 (false, false));
    // The table ends at 8 + 1585 = 1593, where the right dock ended when it was expanded.
    EXPECT_EQ (l.results, Rect (8, 56, 1585, 506));
    EXPECT_EQ (l.leftDock.getX(), -300);
    EXPECT_EQ (l.rightDock.getX(), 1601);
    EXPECT_EQ (l.leftSeparator.getWidth(), 0);
    EXPECT_EQ (l.rightSeparator.getWidth(), 0);
}

TEST (VeskLayout, TheHeaderGroupIsCentredAndTheAccountCornerSitsAtTheRight)
{
    const auto l = VeskLayout::compute (window1600 (true, true));
    // Search field, a gap of 8, then three buttons 7 apart: 534 wide in all.
    EXPECT_EQ (l.collectionsButton.getX() - l.searchField.getRight(), 8);
    EXPECT_EQ (l.fileInfoButton.getX() - l.collectionsButton.getRight(), 7);
    EXPECT_EQ (l.importButton.getX() - l.fileInfoButton.getRight(), 7);
    EXPECT_EQ (l.importButton.getRight() - l.searchField.getX(), 534);
    // A group 534 wide leaves 1600 - 534 = 1066, so 533 on either side.
    EXPECT_EQ (l.searchField.getX(), 1600 - l.importButton.getRight()); // centred
    EXPECT_EQ (l.accountPanel, Rect (1538, 11, 34, 34));
    EXPECT_EQ (l.accountPanel.getX() - l.helpInfoButton.getRight(), 7);
}

TEST (VeskLayout, TheLowerSectionStacksTransportWaveformAndTheChannelRow)
{
    const auto l = VeskLayout::compute (window1600 (true, true));
    EXPECT_EQ (l.transport, Rect (8, 570, 128, 48));
    EXPECT_EQ (l.waveform.getY(), l.transport.getBottom());
    EXPECT_EQ (l.waveform.getRight(), l.levelMeter.getX());
    EXPECT_EQ (l.levelMeter.getWidth(), VeskLayout::meterWidth (2));
    EXPECT_EQ (l.levelMeter.getRight(), 1600 - 8);
    EXPECT_EQ (l.waveformSeparator.getBottom(), l.lowerPanel.getY());
    EXPECT_EQ (l.channelLabel, Rect (24, 836, 60, 32));
    // The row's gaps are 8: the label ends at 84, the picker runs from 92 to 139, the icon from
    // 147 to 167, and the button starts at 175. Picker and button have 6 above and below them in
    // the row's 32, the icon 11.
    EXPECT_EQ (l.channelPicker, Rect (92, 842, 47, 20));
    EXPECT_EQ (l.sumToMonoIcon, Rect (147, 847, 20, 10));
    EXPECT_EQ (l.sumToMonoButton, Rect (175, 842, 47, 20));
    EXPECT_EQ (l.sendPanel.getRight(), 1600 - 8);
    EXPECT_EQ (l.waveform.getBottom(), l.channelLabel.getY());
    EXPECT_EQ (l.channelLabel.getBottom(), l.statusBar.getY());
}

TEST (VeskLayout, TheMeterWidthFollowsTheChannelCount)
{
    // The three widths fit 40 plus 12 for each channel: 40 + 6 * 12 = 112.
    EXPECT_EQ (VeskLayout::meterWidth (1), 52); // mono
    EXPECT_EQ (VeskLayout::meterWidth (6), 112);
    EXPECT_EQ (VeskLayout::meterWidth (0), 40);
}

TEST (VeskLayout, DuringAnImportTheCollectionsDockReachesDownAndThePanelStartsBesideIt)
{
    auto s = window1600 (true, true);
    s.importPanelVisible = true;
    s.leftHoldsCollections = true;
    const auto l = VeskLayout::compute (s);
    // The dock starts at 56 and stops 8 above the window's bottom: 900 - 56 - 8 = 836.
    EXPECT_EQ (l.leftDock.getHeight(), 900 - 64);
    EXPECT_EQ (l.leftDock.getBottom(), 900 - 8);
    EXPECT_EQ (l.importPanel.getX(), 8 + 300);
    EXPECT_EQ (l.importPanel.getRight(), 1600 - 8);
    EXPECT_EQ (l.rightDock.getHeight(), 506); // the other dock keeps the band's height

    s.leftHoldsCollections = false;
    s.rightHoldsCollections = true;
    const auto r = VeskLayout::compute (s);
    EXPECT_EQ (r.importPanel.getX(), 8);
    // The panel ends where the right dock begins, 8 + 1285 = 1293.
    EXPECT_EQ (r.importPanel.getWidth(), 1584 - 299);
    EXPECT_EQ (r.rightDock.getHeight(), 900 - 64);
}

TEST (VeskLayout, ATinyWindowGivesNoNegativeSizes)
{
    VeskLayout::State s;
    s.width = 10;
    s.height = 10;
    // Margins of 8 on both sides of a width of 10 would leave -6, so the sizes need a floor of 0.
    const auto l = VeskLayout::compute (s);
    for (auto r : { l.results, l.waveform, l.statusBar, l.importPanel, l.clipEditor, l.levelMeter })
    {
        EXPECT_GE (r.getWidth(), 0);
        EXPECT_GE (r.getHeight(), 0);
    }
}
