/*
 * Checks the import look by calling its drawing and font methods directly, without a window.
 * Colours are set first, refreshColours then derives the look's own colours from them, and the
 * drawing goes into small images whose pixels are compared. A stub row supplies the state that
 * tree drawing asks for.
 */
#include "LookTestHelpers.h"

#include "ui/look/ImportLookAndFeel.h"

#include <gtest/gtest.h>

using namespace ColourIds;

namespace
{
// Stands in for a real tree row. Its answers are fixed apart from the two flags, which a test
// flips between paints, and the height, which follows the component's size.
struct Row : CollectionTreeRowView
{
    int getRoundedCorners (bool) const override { return 0; }
    bool hasTreeItem() const override { return true; }
    int getItemDepth() const override { return 2; }
    int getItemHeight() const override { return getHeight(); }
    bool isItemSelected() const override { return false; }
    bool isItemExpanded() const override { return expanded; }
    bool itemHasCollapsedDescendants() const override { return false; }
    int getItemTotalVisibleHeight() const override { return getHeight(); }
    bool isRowMouseOver() const override { return over; }

    bool expanded = false, over = false;
};
} // namespace

TEST (ImportLookAndFeel, TreeRowsAreFlatWithALineUnderCollapsedOnes)
{
    ImportLookAndFeel lnf;
    lnf.setColour (panelBackground, juce::Colour (0xFF102030U)); // importTreeItemBackground
    // Must come after setColour: the row background is derived from panelBackground here.
    lnf.refreshColours();

    Row row;
    row.setSize (50, 10);
    auto image = looktest::paintWith (50, 10, [&] (juce::Graphics& g) { lnf.drawTreeItemBackground (g, row, 4); });
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xFF102030U));
    // y = 9 is the last pixel line of the 10 px row, where a collapsed row has its separator.
    EXPECT_NE (image.getPixelAt (25, 9), juce::Colour (0xFF102030U));

    row.expanded = true;
    row.over = true;
    image = looktest::paintWith (50, 10, [&] (juce::Graphics& g) { lnf.drawTreeItemBackground (g, row, 4); });
    // An expanded row has no separator, so its bottom line matches its middle; hovering swaps the
    // fill to the highlight colour.
    EXPECT_EQ (image.getPixelAt (25, 9), image.getPixelAt (25, 5));
    EXPECT_EQ (image.getPixelAt (25, 5), lnf.findColour (importTreeItemHighlight));
}

TEST (ImportLookAndFeel, EditorsAreUnderlinedAndFontsAreLarge)
{
    ImportLookAndFeel lnf;
    lnf.setColour (textB, juce::Colour (0xFFFF0000U));
    lnf.refreshColours();

    juce::TextEditor editor;
    editor.setSize (40, 20);
    auto image = looktest::paintWith (40, 20, [&] (juce::Graphics& g) { lnf.fillTextEditorBackground (g, 40, 20, editor); });
    // Ink on the bottom pixel line alone shows that the editor's area is left unfilled.
    EXPECT_EQ (looktest::anyInkBounds (image), juce::Rectangle<int> (0, 19, 40, 1));
    // An empty editor gets a faint white underline; once it holds text, the underline takes textB.
    EXPECT_EQ (image.getPixelAt (5, 19), juce::Colour (0x4CFFFFFFU));

    editor.setText ("x", false);
    image = looktest::paintWith (40, 20, [&] (juce::Graphics& g) { lnf.fillTextEditorBackground (g, 40, 20, editor); });
    EXPECT_EQ (image.getPixelAt (5, 19), juce::Colour (0xFFFF0000U));

    juce::TextButton button;
    // The font stays at 20 although the button height passed in is only 10, so it isn't scaled to
    // fit.
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 10).getHeight(), 20.0f);
    juce::ComboBox box;
    box.setSize (100, 30);
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 20.0f);
    // The look hands over a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<juce::Label> label (lnf.createComboBoxTextBox (box));
    lnf.positionComboBoxText (box, *label);
    // 14 px are kept free at both sides, 100 - 28 = 72, and 1 px above and below, 30 - 2 = 28.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (14, 1, 72, 28));
}
