// The results header (sorting clicks, sort icons) and the column view popup.

#include "ResultsTestSupport.h"
#include "ui/results/ColumnViewPopup.h"
#include "ui/results/VeskTableHeaderComponent.h"

using namespace orvanta::test;

namespace
{
// The using declaration makes columnClicked public here, so a test can send a click with chosen
// modifier keys and no mouse event.
struct SortClicks : VeskTableHeaderComponent
{
    using VeskTableHeaderComponent::VeskTableHeaderComponent;
    using VeskTableHeaderComponent::columnClicked;
};
} // namespace

TEST (ResultsHeader, ClicksSortForwardsThenBackwardsAndColumnOneNeverSorts)
{
    ResultsRig rig;
    SortClicks header (*rig.results);
    using Flags = juce::TableHeaderComponent::ColumnPropertyFlags;
    // Columns 1 and 4 are given flags without sortableColumn; column 3 gets it through
    // defaultFlags.
    header.addColumn ({}, 1, 30, 30, -1, Flags::visible | Flags::resizable);
    header.addColumn ("File Name", 3, 100, 20, -1, Flags::defaultFlags);
    header.addColumn ("Plain", 4, 100, 20, -1, Flags::visible | Flags::resizable);

    const auto none = juce::ModifierKeys();
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    EXPECT_EQ (header.getSortIcon (3), header.getSortableHoverIcon());
    // A first click on an unsorted column sorts forwards; each further left click on the same
    // column flips the direction.
    header.columnClicked (3, none);
    EXPECT_EQ (header.getSortColumnId(), 3);
    EXPECT_TRUE (header.isSortedForwards());
    EXPECT_EQ (header.getSortIcon (3), header.getSortAscendingIcon());
    EXPECT_EQ (header.getSortIcon (4), header.getSortableHoverIcon());

    header.columnClicked (3, none);
    EXPECT_FALSE (header.isSortedForwards());
    EXPECT_EQ (header.getSortIcon (3), header.getSortDescendingIcon());
    header.columnClicked (3, none);
    EXPECT_TRUE (header.isSortedForwards());

    // The order is forwards before this click, so a right click that toggled it would show up as
    // backwards.
    header.columnClicked (3, right);
    EXPECT_TRUE (header.isSortedForwards());
    header.columnClicked (4, none); // not sortable
    EXPECT_EQ (header.getSortColumnId(), 3);
    header.columnClicked (1, none); // opens the popup instead
    EXPECT_EQ (header.getSortColumnId(), 3);

    // The icon comparisons above would also hold if every icon were null, so each one is checked
    // here.
    EXPECT_NE (header.getSortAscendingIcon(), nullptr);
    EXPECT_NE (header.getSortDescendingIcon(), nullptr);
    EXPECT_NE (header.getSortableHoverIcon(), nullptr);
}

TEST (ColumnViewPopup, FortyColumnsFlowIntoFourColumnsOfNine)
{
    ResultsRig rig;
    VeskTableHeaderComponent header (*rig.results);
    header.addColumn ({}, 1, 30, 30, -1, juce::TableHeaderComponent::visible);
    // Ids start at 100, clear of the id 1 used by the unnamed column.
    for (int i = 0; i < 40; ++i)
        header.addColumn ("Column " + juce::String (i), 100 + i, 80, 20, -1, juce::TableHeaderComponent::defaultFlags);

    ColumnViewPopup popup;
    popup.setHeader (&header);
    // Nine rows of 25 pixels from y = 38 end at 263, inside the height of 277; a tenth would end
    // at 288.
    popup.setSize (645, 277);
    ASSERT_EQ (popup.getNumItems(), 40); // the unnamed column has no box

    // The widths fill the 645 pixels less a margin of 16 on both sides: 3 * 164 + 121 = 613. The
    // last column takes what is left.
    const int widths[] = { 164, 164, 164, 121 };
    for (int i = 0; i < 40; ++i)
    {
        const auto b = popup.getItem (i)->getBounds();
        SCOPED_TRACE (i);
        if (i < 36)
        {
            // Boxes run down a column before moving right. Box 35 is in column 3, row 8, so it
            // sits at x = 16 + 492 = 508 and y = 38 + 200 = 238.
            const auto column = i / 9;
            EXPECT_EQ (b.getWidth(), widths[column]);
            EXPECT_EQ (b.getX(), 16 + 164 * column);
            EXPECT_EQ (b.getY(), 38 + 25 * (i % 9));
            EXPECT_EQ (b.getHeight(), 25);
        }
        else
        {
            // The four boxes past the 36 places still exist and count as items, but get no width.
            EXPECT_EQ (b.getWidth(), 0);
        }
    }
    EXPECT_EQ (popup.title.getBounds(), juce::Rectangle<int> (16, 16, 613, 16));
}

TEST (ColumnViewPopup, TicksFollowTheHeaderAndUntickingHidesAtOnce)
{
    ResultsRig rig;
    VeskTableHeaderComponent header (*rig.results);
    header.addColumn ("Shown", 10, 80, 20, -1, juce::TableHeaderComponent::defaultFlags);
    header.addColumn ("Hidden", 11, 80, 20, -1, juce::TableHeaderComponent::defaultFlags);
    // Hidden before the popup is given the header, so the first ticks have two different states to
    // pick up.
    header.setColumnVisible (11, false);

    ColumnViewPopup popup;
    popup.setHeader (&header);
    ASSERT_EQ (popup.getNumItems(), 2);
    EXPECT_TRUE (popup.getItem (0)->checkBox.getToggleState());
    EXPECT_FALSE (popup.getItem (1)->checkBox.getToggleState());

    popup.getItem (0)->checkBox.triggerClick();
    popup.getItem (1)->checkBox.triggerClick();
    // triggerClick posts a message instead of clicking at once, so the message loop has to run
    // before the header shows a change.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (header.isColumnVisible (10));
    EXPECT_TRUE (header.isColumnVisible (11));

    // The popup's visibility drives the header's icon state.
    popup.setVisible (true);
    EXPECT_TRUE (header.isPopupShowing());
    popup.setVisible (false);
    EXPECT_FALSE (header.isPopupShowing());

    VeskTableHeaderComponent unnamed (*rig.results);
    unnamed.addColumn ({}, 1, 30, 30, -1, juce::TableHeaderComponent::visible);
    // A second setHeader replaces the boxes of the first, taking the count from 2 to 0. The resize
    // that follows lays out a popup with no boxes.
    popup.setHeader (&unnamed);
    popup.setSize (645, 277);
    EXPECT_EQ (popup.getNumItems(), 0);
}
