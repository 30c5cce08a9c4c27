/*
 * Adds hover tracking, paging and a drop position to the JUCE table. Mouse and drag positions are
 * turned into rows by getRowAtPoint, which the other methods share. The hovered row and column are
 * remembered so that the old cells can be reset before new ones are marked, and dropInsertRow
 * holds the insertion position, or -1 when there is none.
 */
#include "ui/results/ResultsTableListBox.h"

#include "ui/results/ResultsListCell.h"

namespace
{
constexpr int tagColumn = 89;
}

ResultsTableListBox::ResultsTableListBox (juce::TableListBoxModel* tableModel)
    : juce::TableListBox ({}, tableModel)
{
    setExplicitFocusOrder (2000);
    // Listening to nested children as well is what brings in the enter and exit events of the rows
    // inside the viewport.
    addMouseListener (this, true);
}

ResultsTableListBox::~ResultsTableListBox() { removeMouseListener (this); }

int ResultsTableListBox::getRowAtPoint (juce::Point<int> position)
{
    auto* view = getViewport();
    if (view == nullptr || position.x < 0 || position.x >= getWidth() || getRowHeight() <= 0)
        return -1;

    // Converts to content coordinates: with the viewport at y = 28, scrolled by 100, and rows of
    // 20, a point at y = 50 becomes 122 and gives row 6.
    const auto y = position.y + view->getViewPositionY() - view->getY();
    // Must come before the division, which rounds towards zero and would turn -5 into row 0.
    if (y < 0)
        return -1;
    const auto row = y / getRowHeight();
    return row < getNumRows() ? row : -1;
}

void ResultsTableListBox::setHovered (bool hovered)
{
    if (hoveredRow < 0)
        return;
    // Marks the Tag cell of the row too, wherever in the row the mouse is. Cells that currently
    // have no component are skipped.
    for (auto column : { hoveredColumnId, tagColumn })
        if (auto* cell = dynamic_cast<ResultsListCell*> (getCellComponent (column, hoveredRow)))
            cell->setHovered (hovered);
}

void ResultsTableListBox::mouseEnter (const juce::MouseEvent& e)
{
    const auto position = e.getEventRelativeTo (this).getPosition();
    // Clears the old cells while hoveredRow and hoveredColumnId still point to them.
    setHovered (false);
    hoveredRow = getRowAtPoint (position);
    hoveredColumnId = getHeader().getColumnIdAtX (position.x);
    setHovered (true);
}

void ResultsTableListBox::mouseExit (const juce::MouseEvent&) { setHovered (false); }

bool ResultsTableListBox::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    // Returning false passes the key on to the parent components.
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::returnKey || code == juce::KeyPress::deleteKey)
        return false;

    if (code != juce::KeyPress::pageUpKey && code != juce::KeyPress::pageDownKey)
        return juce::TableListBox::keyPressed (key);

    auto* view = getViewport();
    const auto rowStep = juce::jmax (1, getRowHeight());
    const auto viewHeight = view != nullptr ? view->getMaximumVisibleHeight() : 0;
    const auto perPage = viewHeight / rowStep;
    const auto bottomY = view != nullptr ? view->getY() + viewHeight - 1 : -1;
    const auto last = getRowAtPoint ({ 0, bottomY });

    const auto up = code == juce::KeyPress::pageUpKey;
    // Page Down goes to the row at the bottom edge. Page Up goes two pages back from it: with 20
    // rows per page and row 59 at the bottom, the target is row 19, just above the visible rows 40
    // to 59.
    const auto target = up ? juce::jmax (0, last - 2 * perPage) : juce::jmin (juce::jmax (0, last), getNumRows() - 1);
    const auto anchor = getLastRowSelected();

    // Shift extends from the last selected row, provided it is still selected. Both calls are told
    // not to scroll, since the view is positioned below.
    if (key.getModifiers().isShiftDown() && anchor >= 0 && isRowSelected (anchor))
        selectRangeOfRows (anchor, up ? last - 2 * perPage : last, true);
    else if (target >= 0)
        selectRow (target, true, true);

    if (view != nullptr)
        view->setViewPosition (view->getViewPositionX(), juce::jmax (0, target * rowStep + view->getY() - rowStep));
    return true;
}

void ResultsTableListBox::updateDropRow (juce::Point<int> position)
{
    const auto row = getRowAtPoint (position);
    if (row < 0)
        dropInsertRow = -1;
    else
    {
        const auto rowTop = getRowPosition (row, true).getY();
        // Past the middle of a row the insertion point moves below it: for row 4 with its top at
        // 108 and a height of 20, y = 115 gives 4 and y = 120 gives 5. The result can therefore
        // equal the number of rows.
        dropInsertRow = row + ((position.y - rowTop) > getRowHeight() / 2 ? 1 : 0);
    }
    updateContent();
    repaint();
}

void ResultsTableListBox::itemDragEnter (const SourceDetails& details) { updateDropRow (details.localPosition.toInt()); }
void ResultsTableListBox::itemDragMove (const SourceDetails& details) { updateDropRow (details.localPosition.toInt()); }

void ResultsTableListBox::itemDragExit (const SourceDetails&)
{
    dropInsertRow = -1;
    repaint();
}

void ResultsTableListBox::itemDropped (const SourceDetails&)
{
    // JUCE need not send itemDragExit after a drop, so the indicator is cleared here as well.
    dropInsertRow = -1;
    repaint();
}
