#pragma once

#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The table of the results list: it tracks the hovered cell (the Tag
// column's ring shows it), draws the drop indicator while something is
// dragged over it, and pages with Page Up and Page Down. Backspace, Return
// and Delete are left to the application's commands.
class ResultsTableListBox : public juce::TableListBox, public juce::DragAndDropTarget, public SettableHelpInfoClient
{
public:
    explicit ResultsTableListBox (juce::TableListBoxModel* tableModel);
    ~ResultsTableListBox() override;

    // The row under a point in table coordinates (-1 beyond the last row or
    // outside the table's width).
    int getRowAtPoint (juce::Point<int> position);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    bool isInterestedInDragSource (const SourceDetails&) override { return true; }
    void itemDragEnter (const SourceDetails& details) override;
    void itemDragMove (const SourceDetails& details) override;
    void itemDragExit (const SourceDetails& details) override;
    void itemDropped (const SourceDetails& details) override;
    bool shouldDrawDragImageWhenOver() override { return true; }

    int dropInsertRow = -1;
    int rowRightInset = 16;
    int hoveredColumnId = -1;
    int hoveredRow = -1;

private:
    void setHovered (bool hovered);
    void updateDropRow (juce::Point<int> position);

    JUCE_DECLARE_NON_COPYABLE (ResultsTableListBox)
};
