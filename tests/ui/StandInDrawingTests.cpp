/*
 * Draws tree rows, the drop overlay, waveform and thumbnail messages and some standard widgets
 * into off-screen images, then checks the bounds of the ink and single pixels. The drawing code
 * asks abstract view classes for its facts, so small subclasses here answer from plain fields that
 * a test changes between two draws. Each test holds its own DefaultLookAndFeel, sets strong
 * colours on it or on the component, and calls the draw method directly, so no window or message
 * loop takes part.
 */
#include "LookTestHelpers.h"

#include "ui/look/CollectionDropTargetView.h"
#include "ui/look/CollectionTreeRowView.h"
#include "ui/look/WaveformMessageView.h"

#include <gtest/gtest.h>

using looktest::DefaultLookAndFeel;

namespace
{
// The height comes from the component itself, so a row needs setSize or setBounds before it is
// drawn. The other answers come from the fields below and take effect at the next draw.
struct Row : CollectionTreeRowView
{
    int getRoundedCorners (bool forDrop) const override { return forDrop ? dropMask : mask; }
    bool hasTreeItem() const override { return hasItem; }
    int getItemDepth() const override { return depth; }
    int getItemHeight() const override { return getHeight(); }
    bool isItemSelected() const override { return selected; }
    bool isItemExpanded() const override { return expanded; }
    bool itemHasCollapsedDescendants() const override { return collapsedBelow; }
    int getItemTotalVisibleHeight() const override { return totalHeight; }
    bool isRowMouseOver() const override { return over; }

    // 15 has the four low bits set and gives rounded corners, 0 gives square ones. The drop shape
    // has its own mask, so changing mask alone leaves it as it was.
    int mask = 15, dropMask = 15, depth = 2, totalHeight = 30;
    bool hasItem = true, selected = false, expanded = false, collapsedBelow = false, over = false;
};

struct Overlay : CollectionDropTargetView
{
    int getRootItemTotalVisibleHeight() const override { return rootHeight; }
    int getTreeHeight() const override { return getHeight(); }
    // 500 is more than the 300 pixels the test gives the overlay, so the tree's height is the
    // smaller value until the test lowers this one.
    int rootHeight = 500;
};

struct Waveform : WaveformMessageView
{
    juce::String getMessageTitle() const override { return "HHHH"; }
    juce::String getMessageText() const override { return "HHHH"; }
};

bool isColour (juce::Colour c, juce::uint32 argb) { return looktest::near (c, juce::Colour (argb), 3); }
} // namespace

TEST (TreeItemBackground, ByDepthSelectionHoverAndCollapsedDot)
{
    DefaultLookAndFeel scoped;
    Row row;
    row.setSize (100, 30);
    // Captures by reference and paints a new image on each call, so every change to row or to the
    // look-and-feel shows in the next draw.
    const auto draw = [&] { return looktest::paintWith (100, 30, [&] (juce::Graphics& g) { scoped.lf.drawTreeItemBackground (g, row, 4); }); };

    row.depth = 1;
    row.selected = true;
    // Depth 1 draws nothing even when selected. The next check raises the depth but takes the item
    // away, so each condition is seen to stop the drawing by itself.
    EXPECT_TRUE (looktest::anyInkBounds (draw()).isEmpty());
    row.depth = 2;
    row.hasItem = false;
    EXPECT_TRUE (looktest::anyInkBounds (draw()).isEmpty());
    row.hasItem = true;

    auto image = draw();
    // In a row of 100 x 30 the shape leaves 1 pixel free at the top and 3 at the right: x runs
    // from 0 to 97, y from 1 to 30.
    EXPECT_EQ (looktest::anyInkBounds (image), juce::Rectangle<int> (0, 1, 97, 29));
    EXPECT_EQ (image.getPixelAt (50, 15).getARGB(), 0xFF3C454Au); // headerBackground
    EXPECT_LT (image.getPixelAt (0, 1).getAlpha(), 128); // rounded corner

    row.selected = false;
    row.over = true;
    row.mask = 0;
    image = draw();
    // With the selection off, hovering alone must still give a background, in a different colour
    // from the selected one.
    EXPECT_EQ (image.getPixelAt (50, 15).getARGB(), 0xFF222D34u); // raisedBackground
    EXPECT_GE (image.getPixelAt (0, 1).getAlpha(), 250); // square corners

    row.over = false;
    row.collapsedBelow = true;
    scoped.lf.setColour (ColourIds::selectedItem, juce::Colour (0xFF00FF00u));
    // Neither selected nor hovered, the row has no background, so the ink is the dot alone: 6 x 6
    // at (8, 12), centred at (11, 15), half way down the 30 pixels.
    EXPECT_EQ (looktest::anyInkBounds (draw()), juce::Rectangle<int> (8, 12, 6, 6));
}

TEST (DropTargetOverlay, HighlightsTheRowAndDrawsTheMarker)
{
    DefaultLookAndFeel scoped;
    scoped.lf.setColour (ColourIds::dropTargetHighlight, juce::Colour (0xFF00FF00u));
    scoped.lf.setColour (ColourIds::dropTargetHighlightAlt, juce::Colour (0xFFFF0000u));

    Overlay overlay;
    overlay.setSize (200, 300);
    Row under, target;
    overlay.addAndMakeVisible (under);
    overlay.addAndMakeVisible (target);
    // The rows lie apart, at y 40 to 70 and y 100 to 130, so a pixel tells which of them was
    // highlighted.
    under.setBounds (0, 40, 200, 30);
    target.setBounds (0, 100, 200, 30);

    CollectionDropState state;
    state.rowUnderPointer = &under;
    state.useHighlightColour = true;

    // The state is captured by reference and the target row and depth are passed in, so the cases
    // below change state step by step. Fields set for one case stay set for the next.
    const auto draw = [&] (CollectionTreeRowView* t, int depth)
    { return looktest::paintWith (200, 300, [&] (juce::Graphics& g) { scoped.lf.drawDropTargetOverlay (g, overlay, t, state, 30, depth); }); };

    // A drop onto the row under the pointer: translucent fill, full outline.
    auto image = draw (nullptr, 0);
    // (100, 55) is the middle of the row under the pointer and shows the fill, with alpha 0x1A.
    // (100, 41) lies just inside its top edge and shows the opaque outline.
    EXPECT_TRUE (isColour (image.getPixelAt (100, 55), 0x1A00FF00u));
    EXPECT_TRUE (isColour (image.getPixelAt (100, 41), 0xFF00FF00u));
    // The marker: a dot centred at x = 18 on the row's bottom edge.
    EXPECT_TRUE (isColour (image.getPixelAt (18, 70), 0xFF00FF00u));

    // An insertion between rows, below a target row of depth 3.
    state.targetRowIndex = 2;
    // Switching the flag off selects the alternative colour, so green has to give way to red in
    // the shape and in the marker.
    state.useHighlightColour = false;
    image = draw (&target, 3);
    EXPECT_TRUE (isColour (image.getPixelAt (100, 115), 0x03FF0000u));
    EXPECT_TRUE (isColour (image.getPixelAt (100, 102), 0xFFFF0000u));
    // The marker moves right by 22 pixels per depth: depth 0 gave x = 18, depth 3 gives 3 * 22 +
    // 18 = 84. It still sits at y = 70, the bottom edge of the row under the pointer, not at the
    // target's bottom, 130. The pixel at x = 150 shows that a line runs on to the right of the
    // dot.
    EXPECT_TRUE (isColour (image.getPixelAt (3 * 22 + 18, 70), 0xFFFF0000u));
    EXPECT_TRUE (isColour (image.getPixelAt (150, 70), 0xFFFF0000u));

    // After the last row: the marker sits at the smaller of the root's height and the tree's.
    state.dropAfterLast = true;
    // Now the root's height is the smaller one: min (250, 300) = 250. With depth 0 the dot is back
    // at x = 18.
    overlay.rootHeight = 250;
    image = draw (nullptr, 0);
    EXPECT_TRUE (isColour (image.getPixelAt (18, 250), 0xFFFF0000u));
    EXPECT_EQ (image.getPixelAt (100, 115).getAlpha(), 0); // no target shape below depth 3
}

TEST (WaveformAndThumbnailDrawing, MessagesInTheirColours)
{
    DefaultLookAndFeel scoped;
    Waveform wf;
    wf.setSize (200, 100);
    wf.setColour (ColourIds::waveformMessageText, juce::Colour (0xFFFF0000u));
    wf.setColour (ColourIds::waveformMessageDimText, juce::Colour (0xFF0000FFu));
    const auto image = looktest::paintWith (200, 100, [&] (juce::Graphics& g) { scoped.lf.drawWaveformMessage (g, wf); });
    // Both strings are the same, so only the colour tells the two lines of text apart. The
    // component is 100 high and they meet at its middle: red has to end by y = 50 and blue must
    // not start above it.
    const auto red = looktest::boundsWhere (image, [] (juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 50; });
    const auto blue = looktest::boundsWhere (image, [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() < 50; });
    EXPECT_GE (red.getY(), 28);
    EXPECT_LE (red.getBottom(), 50);
    EXPECT_GE (blue.getY(), 50);
    EXPECT_LE (blue.getBottom(), 70);

    scoped.lf.setColour (ColourIds::thumbnailBackground, juce::Colour (0xFF102030u));
    const auto bg = looktest::paintWith (50, 20, [&] (juce::Graphics& g) { scoped.lf.fillThumbnailBackground (g); });
    // The method is given no size, so the fill has to cover the whole 50 x 20 drawing area by
    // itself.
    EXPECT_EQ (looktest::anyInkBounds (bg), juce::Rectangle<int> (0, 0, 50, 20));
    EXPECT_EQ (bg.getPixelAt (10, 10).getARGB(), 0xFF102030u);

    juce::Component thumb;
    // Set on the component rather than on the look-and-feel, so green text shows that the
    // component's own colour is used.
    thumb.setColour (ColourIds::thumbnailMessageText, juce::Colour (0xFF00FF00u));
    const auto msg = looktest::paintWith (300, 40, [&] (juce::Graphics& g) { scoped.lf.drawNoFileMessage (g, thumb, 0, 0, 300, 40); });
    EXPECT_FALSE (looktest::boundsWhere (msg, [] (juce::Colour c) { return c.getGreen() > 200 && c.getRed() < 50; }).isEmpty());
}

TEST (StandardWidgetDrawing, ComboSliderAndDialogBackground)
{
    DefaultLookAndFeel scoped;
    juce::ComboBox box;
    box.setSize (120, 30);
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF101010u));
    box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xFFFF0000u));
    auto image = looktest::paintWith (120, 30, [&] (juce::Graphics& g) { scoped.lf.drawComboBox (g, 120, 30, false, 0, 0, 0, 0, box); });
    // The background's red is only 0x10, so a red above 100 can come from the arrow alone. The
    // arrow spans about 93 to 107, which puts its centre at x = 100, 20 pixels from the right
    // edge.
    const auto arrow = looktest::boundsWhere (image, [] (juce::Colour c) { return c.getRed() > 100; });
    EXPECT_NEAR (arrow.getX(), 93, 1);
    EXPECT_NEAR (arrow.getRight(), 107, 1);
    // The arrow is switched off through a property on the box itself. The arrow colour stays red,
    // so the absence of red means that nothing was drawn there.
    box.getProperties().set ("drawArrow", false);
    image = looktest::paintWith (120, 30, [&] (juce::Graphics& g) { scoped.lf.drawComboBox (g, 120, 30, false, 0, 0, 0, 0, box); });
    EXPECT_TRUE (looktest::boundsWhere (image, [] (juce::Colour c) { return c.getRed() > 100; }).isEmpty());

    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 200, 30);
    slider.setRange (-1.0, 1.0);
    scoped.lf.setColour (juce::Slider::thumbColourId, juce::Colour (0xFF00FF00u));
    image = looktest::paintWith (200, 30,
                                 [&] (juce::Graphics& g)
                                 { scoped.lf.drawLinearSliderThumb (g, 0, 0, 200, 30, 50.0f, 0, 0, juce::Slider::LinearHorizontal, slider); });
    // The 12 x 12 thumb is centred on the position passed in, 50, and on half the height, 15: 50 -
    // 6 = 44 and 15 - 6 = 9. The slider's value, 0 in a range of -1 to 1, would put it at the
    // middle of the 200 pixels instead.
    EXPECT_EQ (looktest::anyInkBounds (image), juce::Rectangle<int> (44, 9, 12, 12));
    image = looktest::paintWith (200, 30,
                                 [&] (juce::Graphics& g) { scoped.lf.drawLinearSliderThumb (g, 0, 0, 200, 30, 50.0f, 0, 0, juce::Slider::Rotary, slider); });
    // The same call with a rotary style must draw nothing.
    EXPECT_TRUE (looktest::anyInkBounds (image).isEmpty());

    image =
        looktest::paintWith (60, 40, [&] (juce::Graphics& g) { scoped.lf.drawMessageDialogBackground (g, 60, 40, juce::Colours::white, juce::Colours::red); });
    EXPECT_EQ (image.getPixelAt (30, 20).getARGB(), 0xFFFFFFFFu);
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 100); // corner 10
}
