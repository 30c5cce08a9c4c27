#include "app/VeskLayout.h"

namespace
{
using Rect = VeskLayout::Rect;

// A child of the given size centred on its slice when the slice is larger
// (half the difference rounded down); a smaller slice keeps the child's
// place and cuts it to the slice.
Rect fitIn (Rect slice, int width, int height)
{
    const auto w = juce::jmin (width, slice.getWidth()), h = juce::jmin (height, slice.getHeight());
    return { slice.getX() + (slice.getWidth() - w) / 2, slice.getY() + (slice.getHeight() - h) / 2, w, h };
}

int nonNegative (int v) { return juce::jmax (0, v); }
} // namespace

VeskLayout VeskLayout::compute (const State& s)
{
    VeskLayout l;
    const int w = s.width, h = s.height, L = s.leftDockWidth, R = s.rightDockWidth, H = s.waveformHeight;
    const int bandHeight = nonNegative (h - H - 64);

    // Header: the search field and the three toggle buttons form a group 534
    // wide centred in the full width; the account corner and the help button
    // sit at the right.
    l.placemat = { 8, 0, nonNegative (w - 16), headerHeight };
    const int c = (int) std::floor ((w - 534) / 2.0);
    l.searchField = { c, 12, 410, 32 };
    l.collectionsButton = { c + 418, 11, 34, 34 };
    l.fileInfoButton = { c + 459, 11, 34, 34 };
    l.importButton = { c + 500, 11, 34, 34 };
    {
        Rect cluster (28, 0, nonNegative (w - 56), headerHeight);
        cluster.removeFromLeft (309);
        l.accountPanel = fitIn (cluster.removeFromRight (34), 34, 34);
        cluster.removeFromRight (7);
        l.helpInfoButton = fitIn (cluster.removeFromRight (34), 34, 34);
    }

    // The middle band.
    const int resultsX = 8 + (s.leftExpanded ? L + 8 : 0);
    const int resultsWidth = w - 31 - (s.leftExpanded ? L : -8) - (s.rightExpanded ? R : -8);
    l.results = { resultsX, headerHeight, nonNegative (resultsWidth), bandHeight };

    l.importPanel = { 8, headerHeight, nonNegative (w - 16), nonNegative (h - headerHeight) };
    const int importHeight = l.importPanel.getHeight();
    const auto dockHeight = [&] (bool holdsCollections) { return holdsCollections && s.importPanelVisible ? nonNegative (importHeight - 8) : bandHeight; };

    l.leftDock = s.leftExpanded ? Rect (8, headerHeight, L, dockHeight (s.leftHoldsCollections)) : Rect (-L, headerHeight, L, bandHeight);
    l.leftSeparator = { s.leftExpanded ? 8 + L : 8, headerHeight, s.leftExpanded ? 8 : 0, bandHeight };
    l.rightDock = s.rightExpanded ? Rect (w - 7 - R, headerHeight, R, dockHeight (s.rightHoldsCollections)) : Rect (w + 1, headerHeight, R, bandHeight);
    l.rightSeparator = { s.rightExpanded ? w - 15 - R : w - 7, headerHeight, s.rightExpanded ? 8 : 0, bandHeight };

    if (s.leftExpanded && s.leftHoldsCollections)
    {
        const int shift = juce::jmin (l.leftDock.getWidth(), l.importPanel.getWidth());
        l.importPanel = l.importPanel.withTrimmedLeft (shift).withX (l.leftDock.getRight());
    }
    else if (s.rightExpanded && s.rightHoldsCollections)
    {
        l.importPanel.setWidth (nonNegative (l.importPanel.getWidth() - juce::jmin (l.importPanel.getWidth(), l.rightDock.getWidth() - 1)));
    }

    // The lower section.
    const int M = meterWidth (s.meterChannels);
    const int S = s.channelPickerWidth;
    l.waveform = { 8, h - H + 48, nonNegative (w - 16 - M), nonNegative (H - 112) };
    l.waveformSeparator = { 8, h - H - 8, nonNegative (w - 16), 8 };
    l.levelMeter = { w - 8 - M, h - H + 48, M, nonNegative (H - 112) };
    l.transport = { 8, h - H, juce::jlimit (0, 128, w - 16), 48 };
    l.clipEditor = { 176, h - H, nonNegative (w - 196), 48 };

    // The channel row runs from x 24 to w − 8: label, picker, icon, "Mono",
    // and the send panel at the right end.
    Rect row (24, h - 64, nonNegative (w - 32), 32);
    l.channelLabel = row.removeFromLeft (60);
    row.removeFromLeft (8);
    l.channelPicker = fitIn (row.removeFromLeft (S), S, 20).withY (h - 58).withHeight (20);
    row.removeFromLeft (8);
    l.sumToMonoIcon = fitIn (row.removeFromLeft (20), 20, 10);
    row.removeFromLeft (8);
    l.sumToMonoButton = fitIn (row.removeFromLeft (47), 47, 20);
    l.sendPanel = { w - 294, h - 64, 286, 32 };
    l.sendTipPopup = { w - 358, h - 264, 350, 200 };
    l.statusBar = { 8, h - statusBarHeight, nonNegative (w - 16), statusBarHeight };
    l.audioMissingLabel = { 8, h - H, nonNegative (w - 16), H };

    l.lowerPanel = { 8, h - H, nonNegative (w - 16), nonNegative (H - 32) };
    l.transportStrip = { 8, h - H, nonNegative (w - 16), juce::jlimit (0, 48, H - 32) };
    return l;
}
