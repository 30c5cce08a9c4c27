// One row of the file-info panel: its height for a width, how its value
// wraps, its name colour and what its double-clicks ask for.

#include "ui/look/ColourIds.h"
#include "ui/metadata/MetadataEntry.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent clickAt (juce::Component& c, juce::Point<float> position, int clicks)
{
    // The event and its mouse-down share one time and one position, which makes it a click in
    // place rather than a drag.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, clicks, false);
}

struct Row
{
    explicit Row (const juce::String& value, bool textual = true, bool filePath = false, bool chunk = false)
    {
        // The order changes here: setup takes chunk, textual, filePath, while the constructor
        // takes textual, filePath, chunk. All three are bool, so a swap would still compile.
        entry.setup (0, 7, "Description", value, chunk, textual, filePath);
        // Both callbacks capture this, so a Row has to stay at the address where it was built.
        entry.onClicked = [this] (MetadataEntry*) { ++clicks; };
        entry.onEditRequested = [this] (MetadataEntry*) { ++editRequests; };
    }

    MetadataEntry entry { nullptr };
    int clicks = 0;
    int editRequests = 0;
};
} // namespace

TEST (MetadataEntry, EachLineOfTheValueTakesSeventeenPixelsPlusThree)
{
    struct Case
    {
        const char* value;
        int lines;
    };
    const Case cases[] = {
        { "", 1 }, // an empty value still reserves its line
        { "Door", 1 },       { "Door\nslam", 2 },      { "Door\r\nslam", 2 }, // CR LF is one break
        { "Door\rslam", 2 }, { "one\ntwo\nthree", 3 },
    };
    for (const auto& c : cases)
    {
        Row row (c.value);
        // One line gives 17 + 3 = 20 pixels, two give 37, three give 54. The preferred height adds
        // 16 for the name line: 36, 53 and 70.
        EXPECT_EQ (row.entry.getValueHeight (300), 17 * c.lines + 3) << c.value;
        EXPECT_EQ (row.entry.getPreferredHeight (300), row.entry.getValueHeight (300) + 16) << c.value;
    }
}

TEST (MetadataEntry, NarrowRowsHaveNoValueHeightAndLongTextWraps)
{
    Row row ("A description long enough to need several lines in a narrow row");
    // The limit lies between 4 and 5 pixels: at 5 the value gets at least one line, 20 pixels, and
    // the row at least 20 + 16 = 36.
    EXPECT_EQ (row.entry.getValueHeight (4), 0);
    EXPECT_GE (row.entry.getValueHeight (5), 20);
    EXPECT_GE (row.entry.getPreferredHeight (5), 36);

    const int wide = row.entry.getValueHeight (5000);
    const int narrow = row.entry.getValueHeight (120);
    EXPECT_EQ (wide, 20);
    EXPECT_GT (narrow, wide);
    // Taking off the fixed 3 pixels has to leave a multiple of 17, as in 54 - 3 = 51 = 3 * 17.
    EXPECT_EQ ((narrow - 3) % 17, 0) << "whole lines";

    // A word wider than the row is broken inside.
    Row word ("Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
    EXPECT_GT (word.entry.getValueHeight (80), 20);
}

TEST (MetadataEntry, ADoubleClickOnTheValueOfAnEditableFieldAsksForTheEditor)
{
    Row textual ("Door");
    // At one line the row is 36 pixels high: the name fills the top 16, so y = 5 falls on the name
    // and y = 20 on the value.
    textual.entry.setSize (200, textual.entry.getPreferredHeight (200));
    textual.entry.mouseDoubleClick (clickAt (textual.entry, { 50.0f, 5.0f }, 2));
    EXPECT_EQ (textual.editRequests, 0) << "the name line";
    textual.entry.mouseDoubleClick (clickAt (textual.entry, { 50.0f, 20.0f }, 2));
    EXPECT_EQ (textual.editRequests, 1) << "the value";

    // The same spot is double-clicked, but with textual false, so no request may come.
    Row fixed ("48000", false);
    fixed.entry.setSize (200, fixed.entry.getPreferredHeight (200));
    fixed.entry.mouseDoubleClick (clickAt (fixed.entry, { 50.0f, 20.0f }, 2));
    EXPECT_EQ (fixed.editRequests, 0);

    // Only a single click closes the panel's editor.
    textual.entry.mouseUp (clickAt (textual.entry, { 50.0f, 20.0f }, 1));
    textual.entry.mouseUp (clickAt (textual.entry, { 50.0f, 20.0f }, 2));
    // The count of 1 comes from the first release. Neither the release with a click count of 2 nor
    // the earlier double-clicks add to it.
    EXPECT_EQ (textual.clicks, 1);
}

TEST (MetadataEntry, ChunkFieldNamesAreDrawnDarker)
{
    Row plain ("x", true, false, false);
    Row chunk ("x", true, false, true);
    // The colour is set on each row itself, so findColour does not depend on a look-and-feel. Its
    // alpha of 0xcc is below full, which gives the alpha check at the end something to detect.
    for (auto* row : { &plain, &chunk })
        row->entry.setColour (::ColourIds::inactiveContent, juce::Colour (0xcc8090a0));
    const auto normal = plain.entry.findColour (::ColourIds::inactiveContent);
    EXPECT_EQ (plain.entry.getNameColour(), normal);
    // Darkening twice by 0.4 is not the same as once by 0.8: red 128 goes to 91 and then 65, where
    // a single step would give 71.
    EXPECT_EQ (chunk.entry.getNameColour(), normal.darker (0.4f).darker (0.4f));
    EXPECT_EQ (chunk.entry.getNameColour().getAlpha(), normal.getAlpha());
}

TEST (MetadataEntry, SetupDescribesTheRowForAccessibility)
{
    Row row ("Door slam");
    EXPECT_EQ (row.entry.getDescription(), "Description. Door slam");
    EXPECT_EQ (row.entry.getValueText(), "Door slam");
    EXPECT_EQ (row.entry.getColumnId(), 7);
}
