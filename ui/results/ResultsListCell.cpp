/*
 * Paints one results cell afresh from the table's data at each repaint. The setters record the
 * row, column, selection and hover state and ask for a repaint; paint then copies what its column
 * needs through the owner's readRow, chooses colour and font from the row's display flags, and
 * either draws a marker column and returns or falls through to the text. The Label base class
 * serves as the component only: its own text and painting are not used.
 */
#include "ui/results/ResultsListCell.h"

#include "core/SoundFieldInfo.h"
#include "core/SoundFields.h"
#include "core/TimeText.h"
#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"
#include "ui/look/ResultsListCellLookAndFeelMethods.h"
#include "ui/results/ResultsColumns.h"
#include "ui/results/ResultsComponent.h"
#include "ui/results/ResultsIconPainter.h"

#include <cmath>
#include <vector>

namespace
{
// The field a column shows, looked up in the schema once per column id.
juce::Identifier fieldOfColumn (int column)
{
    // The table is built on the first call and shared by all cells, so painting does not create an
    // identifier from its name each time. Ids outside 0 to 255 are looked up directly.
    static const auto fields = []
    {
        std::vector<juce::Identifier> table;
        for (int id = 0; id < 256; ++id)
            table.emplace_back (getFieldIdentifierForColumn (id));
        return table;
    }();
    return juce::isPositiveAndBelow (column, (int) fields.size()) ? fields[(size_t) column] : juce::Identifier (getFieldIdentifierForColumn (column));
}
} // namespace

ResultsListCell::ResultsListCell (ResultsComponent& ownerToUse)
    : owner (ownerToUse)
    , iconPainter (ResultsIconPainter::getInstance())
{
    setHelpEntry ("01000");
    setInterceptsMouseClicks (false, false);
}

ResultsListCell::~ResultsListCell() = default;

void ResultsListCell::setSelected (bool isSelected)
{
    if (selected != isSelected)
    {
        selected = isSelected;
        repaint();
    }
}

void ResultsListCell::setHovered (bool isHovered)
{
    if (hovered != isHovered)
    {
        hovered = isHovered;
        repaint();
    }
}

// Repaints even when row and column are unchanged, because the same row number may by now stand
// for another sound.
void ResultsListCell::setRowAndColumn (int newRow, int newColumnId)
{
    row = newRow;
    columnId = newColumnId;
    repaint();
}

void ResultsListCell::setSound() { repaint(); }

void ResultsListCell::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == SoundFields::filePath)
    {
        tree.removeListener (this);
        repaint();
    }
}

juce::String ResultsListCell::getCellText (const VeskSound& sound, int column)
{
    switch (column)
    {
        case ResultsColumns::duration:
            return formatTimecode ((double) sound.getProperty (SoundFields::durationSeconds));
        case ResultsColumns::url:
            // The address appears only for sounds whose publisher is exactly makerName; for others
            // the cell stays empty.
            return sound.getProperty (SoundFields::publisher).toString() == ResultsColumns::makerName ? juce::String (ResultsColumns::makerWebAddress)
                                                                                                      : juce::String();
        case ResultsColumns::timeAdded:
            return juce::Time ((juce::int64) sound.getProperty (SoundFields::timeAdded)).toString (true, true, true, false);
        case ResultsColumns::timeModified:
        {
            const auto modified = (juce::int64) sound.getProperty (SoundFields::timeModified);
            // Zero means no modification time is known; formatted as a time it would show the
            // start of 1970.
            return modified == 0 ? juce::String() : juce::Time (modified).toString (true, true, true, false);
        }
        default:
            break;
    }
    // Columns without a special format show the field's value as the schema lookup names it.
    return propertyToDisplayString (sound.tree, fieldOfColumn (column));
}

void ResultsListCell::paint (juce::Graphics& g)
{
    if (! owner.isUserSignedIn())
        return;

    // What this column needs of the row's record, copied out under the
    // results lock (the Tag and Target columns ask the table by row).
    const auto byRow = columnId == ResultsColumns::tag || columnId == ResultsColumns::target;
    juce::String uuid, text;
    juce::var value;
    auto multimono = false;
    // A false result means there is no record to paint for this row, so the cell stays blank. The
    // callback only copies values, which keeps the time under the lock short; all drawing happens
    // after it.
    if (! owner.readRow (row,
                         [&] (const VeskSound& s)
                         {
        // Taken before the early return, since the display flags further down are looked up by
        // uuid for every column.
        uuid = s.getProperty (SoundFields::veskUUID).toString();
        if (byRow)
            return;
        if (columnId == ResultsColumns::rating)
            value = s.getProperty (SoundFields::ratingLocal);
        else if (columnId == ResultsColumns::popularity)
            value = s.getProperty (SoundFields::popularityLocal);
        else
        {
            text = getCellText (s, columnId);
            multimono = columnId == ResultsColumns::fileName && (bool) s.getProperty (SoundFields::multimono);
        }
        }))
        return;

    const auto h = getHeight();
    const auto w = getWidth();
    // Integer division keeps the 12 pixel box on whole pixels: a width of 31 gives x = 9, not 9.5.
    const juce::Rectangle<float> markerBox ((float) ((w - 12) / 2), (float) ((h - 12) / 2), 12.0f, 12.0f);
    const auto rowFlags = owner.getDisplayFlags (uuid);
    auto* fonts = Fonts::getInstance();

    juce::Colour colour;
    juce::Font textFont;
    // A missing file takes precedence over the auditioned state, and its italic font stays when
    // the row is selected; only the colour then changes to the selected one.
    if ((rowFlags & ResultsColumns::fileMissingFlag) != 0)
    {
        colour = findColour (selected ? ::ColourIds::resultsCellTextAlt : ::ColourIds::resultsCellMissingFileText);
        textFont = fonts->getBaseFontWithStyle ("Italic", juce::Font::plain).withHeight (16.0f);
    }
    else
    {
        colour = findColour (selected                                           ? ::ColourIds::resultsCellTextAlt
                             : (rowFlags & ResultsColumns::auditionedFlag) != 0 ? ::ColourIds::resultsCellTextFlagged
                                                                                : ::ColourIds::resultsCellText);
        textFont = selected ? fonts->getBoldFont16() : fonts->getRegularFont16();
    }
    g.setColour (colour);

    switch (columnId)
    {
        case ResultsColumns::target:
        {
            // Without a target collection there is no membership to show, so not even the faded
            // marker is drawn.
            if (! owner.getTargetCollection().isValid())
                return;
            iconPainter->paintIcon (g, owner.isRowInTargetCollection (row) ? ResultsIconPainter::Target : ResultsIconPainter::TargetFaded, markerBox);
            return;
        }
        case ResultsColumns::tag:
        {
            const auto t = owner.getColourTagIndexAtRow (row);
            // A negative index means no tag and leaves the ring empty. The index is an offset from
            // collectionColourNone, so the tag colour ids must stay consecutive and in index
            // order: index 3 uses collectionColourNone + 3.
            if (t >= 0)
            {
                g.setColour (findColour (::ColourIds::collectionColourNone + t));
                g.fillEllipse (markerBox);
            }
            // The ring of a selected row with a tag of 1 or more wins over hovering; index 0 fills
            // the circle but does not count as a tag here.
            g.setColour (findColour (selected && t >= 1 ? ::ColourIds::resultsCellMarkOn
                                     : hovered          ? ::ColourIds::resultsCellMarkOff
                                                        : ::ColourIds::resultsCellMarkNone));
            g.drawEllipse (markerBox, 1.0f);
            return;
        }
        case ResultsColumns::rating:
        {
            const auto r = (int) value;
            g.setColour (findColour (::ColourIds::dimText));
            for (int i = 0; i < 5; ++i)
            {
                // The boxes start at x = 8, 28, 48, 68 and 88, 16 pixels wide with gaps of 4. A
                // rating of 3 gives three filled stars and two outlines; values above 5 fill all
                // five.
                const juce::Rectangle<float> box ((float) (8 + 20 * i), (float) ((juce::jmax (0, h - 2) - 16) / 2 + 1), 16.0f, 16.0f);
                iconPainter->paintIcon (g, i < r ? ResultsIconPainter::FavouriteFilled : ResultsIconPainter::FavouriteOutline, box);
            }
            return;
        }
        case ResultsColumns::popularity:
        {
            // The maximum is read from this component's own properties, so it must be set there
            // before painting. If it is absent or zero, the fraction is 0 and no bar is drawn.
            const auto m = (double) (juce::int64) getProperties()["maxPopularity"];
            const auto p = value.toString().getLargeIntValue();
            const auto f = m > 0 ? (double) p / m : 0.0;
            if (f > 0)
            {
                // The inset is 30% of the height on all sides. A 100 by 24 cell gives an inset of
                // 7 and a frame of 86 by 10; a popularity of 50 with a maximum of 200 fills
                // floor(86 * 0.25) = 21 pixels. The fraction is capped at 1 so that the fill stays
                // inside the frame.
                const auto i = (int) (0.3 * h);
                const auto bw = juce::jmax (0, w - 2 * i);
                const auto bh = juce::jmax (0, h - 2 * i);
                g.drawRect (i, i, bw, bh, 1);
                g.fillRect (i, i, (int) std::floor (bw * juce::jmin (1.0, f)), bh);
            }
            return;
        }
        default:
            break;
    }

    auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) (w - 1), (float) (h - 1));
    if (multimono)
    {
        const auto k = (float) (h - 1);
        if (iconPainter != nullptr)
        {
            // The image is used directly here, not through paintIcon, so the loading on first use
            // has to be triggered by hand.
            if (! iconPainter->iconsLoaded)
                iconPainter->loadIcons();
            if (iconPainter->multimonoImage.isValid())
            {
                g.setOpacity (0.4f);
                // The marker sits in a 30 pixel box at the right edge, inset by a fifth of k on
                // each side. With h = 26, k is 25 and the image area is 20 by 15 at x = w - 26, y
                // = 5.
                g.drawImageWithin (iconPainter->multimonoImage, juce::roundToInt ((float) w - 31.0f + 0.2f * k), juce::roundToInt (0.2f * k),
                                   juce::roundToInt (30.0f - 0.4f * k), juce::roundToInt (0.6f * k), juce::RectanglePlacement::centred);
                g.setOpacity (1.0f);
                // The opacity calls change the context's current fill, so the text colour is set
                // again before the text is drawn.
                g.setColour (colour);
            }
        }
        area.setWidth ((float) (w - 5));
    }

    g.setFont (textFont);
    // A look-and-feel that implements the results methods draws the text itself; any other gets
    // plain left-aligned text in the colour already set on the context.
    if (auto* methods = dynamic_cast<ResultsListCellLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawResultsCell (g, text, area, colour);
    else
        g.drawText (text, area, juce::Justification::centredLeft, true);
}
