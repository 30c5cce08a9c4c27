#pragma once

#include <juce_graphics/juce_graphics.h>

// Where every child of the main component sits, worked out from its size
// and its layout state; VeskComponent::resized and paint apply it. The
// bands: a header of 56 pixels, the results table between the two dock
// areas, the lower section (transport, waveform and meter, the channel and
// send row) and the status bar of 32 pixels.
struct VeskLayout
{
    struct State
    {
        int width = 0, height = 0;
        int leftDockWidth = 300, rightDockWidth = 300, waveformHeight = 330;
        bool leftExpanded = false, rightExpanded = false;
        // Whether each dock area holds the "Collections" panel.
        bool leftHoldsCollections = false, rightHoldsCollections = false;
        bool importPanelVisible = false;
        int meterChannels = 0;
        // The channel picker's width for its buttons (ChannelPicker::getIdealWidth).
        int channelPickerWidth = 0;
    };

    static VeskLayout compute (const State& state);
    // The level meter's width for a number of meter channels.
    static int meterWidth (int channels) { return 40 + 12 * channels; }

    static constexpr int headerHeight = 56;
    static constexpr int statusBarHeight = 32;

    using Rect = juce::Rectangle<int>;
    Rect placemat, searchField, collectionsButton, fileInfoButton, importButton, accountPanel, helpInfoButton;
    Rect results, importPanel, leftDock, leftSeparator, rightDock, rightSeparator;
    Rect waveform, waveformSeparator, levelMeter, transport, clipEditor;
    Rect channelLabel, channelPicker, sumToMonoIcon, sumToMonoButton, sendPanel, sendTipPopup, statusBar, audioMissingLabel;
    // Painted behind the children: the lower panel and the transport strip.
    Rect lowerPanel, transportStrip;
};
