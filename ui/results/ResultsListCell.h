#pragma once

#include "core/VeskSound.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ResultsComponent;
class ResultsIconPainter;

// The component of one results cell (every column but the location
// column): text columns, the Target and Tag markers, the rating stars and
// the popularity bar. The cell finds its sound by row number each time it
// paints (a copy taken under the results lock) and keeps no reference into
// the result list. Clicks pass through to the row.
class ResultsListCell : public juce::Label, public SettableHelpInfoClient, public juce::ValueTree::Listener
{
public:
    explicit ResultsListCell (ResultsComponent& owner);
    ~ResultsListCell() override;

    void setSelected (bool isSelected);
    void setHovered (bool isHovered);
    void setRowAndColumn (int newRow, int newColumnId);
    // The row's sound changed: repaint.
    void setSound();

    bool isSelected() const noexcept { return selected; }
    bool isHovered() const noexcept { return hovered; }
    int getRow() const noexcept { return row; }
    int getColumnId() const noexcept { return columnId; }

    // The text of a text column for a sound.
    static juce::String getCellText (const VeskSound& sound, int columnId);

    void paint (juce::Graphics& g) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

private:
    ResultsComponent& owner;
    ResultsIconPainter* iconPainter;
    bool selected = false, hovered = false;
    int row = -1, columnId = 0;

    JUCE_DECLARE_NON_COPYABLE (ResultsListCell)
};
