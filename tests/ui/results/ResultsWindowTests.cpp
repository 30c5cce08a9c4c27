// What needs a window: the window drag area, the column view popup placed
// in the main window, and paging keys.

#include "../TestMainWindow.h"
#include "ResultsTestSupport.h"
#include "ui/results/PanelPlacemat.h"
#include "ui/results/VeskTableHeaderComponent.h"
#include "ui/waveform/TransportComponent.h"

using namespace orvanta::test;

namespace
{
// Both positions are relative to the component, which is also the originator. The event carries no
// modifier keys, one click and the dragged flag set.
juce::MouseEvent eventOn (juce::Component& c, juce::Point<float> position, juce::Point<float> downAt)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return { source, position, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), downAt, juce::Time::getCurrentTime(), 1, true };
}

class ResultsWindowTest : public DisplayTest
{
};
} // namespace

TEST_F (ResultsWindowTest, DraggingThePlacematMovesTheWindowByTheDragDistance)
{
    looktest::TestMainWindow window;
    PanelPlacemat placemat;
    // The window does not own the placemat. Being declared later, the placemat is destroyed first.
    window.addAndMakeVisible (placemat);
    placemat.setBounds (0, 0, 200, 40);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto before = peer->getBounds();

    const juce::Point<float> down (10.0f, 10.0f);
    placemat.mouseDown (eventOn (placemat, down, down));
    placemat.mouseDrag (eventOn (placemat, { 40.0f, 0.0f }, down));
    // The distance is the drag position less the mouse-down position: 40 - 10 = 30 across and 0 -
    // 10 = -10 down.
    EXPECT_EQ (peer->getBounds(), before.translated (30, -10));
    // Ends the first drag, so that the next one really comes without a mouse-down.
    placemat.mouseUp (eventOn (placemat, { 40.0f, 0.0f }, down));

    // Without a mouse-down first, a drag moves nothing.
    placemat.mouseDrag (eventOn (placemat, { 90.0f, 90.0f }, down));
    // Had the second drag counted, it would have asked for a move of 80 by 80.
    EXPECT_EQ (peer->getBounds(), before.translated (30, -10));
}

TEST_F (ResultsWindowTest, TheColumnViewPopupOpensBelowTheHeaderInTheMainWindow)
{
    looktest::TestMainWindow window;
    ResultsRig rig;
    window.addAndMakeVisible (*rig.results);
    rig.results->setBounds (0, 0, 800, 600);
    rig.results->recallViewPreset (0);

    rig.results->showColumnViewPopup();
    auto& popup = rig.results->getColumnViewPopup();
    EXPECT_TRUE (popup.isVisible());
    EXPECT_EQ (popup.getWidth(), 645);
    EXPECT_EQ (popup.getHeight(), 277);
    // With a width of 645, an x of at most 151 keeps the right edge at 796 or less, inside the 800
    // wide table.
    EXPECT_LE (popup.getX(), 800 - 649);
    EXPECT_EQ (popup.getY(), 34);
    EXPECT_TRUE (dynamic_cast<VeskTableHeaderComponent&> (rig.results->getTable().getHeader()).isPopupShowing());
    // The argument false counts hidden columns too, because the popup lists those as well.
    EXPECT_EQ (popup.getNumItems(), rig.results->getTable().getHeader().getNumColumns (false) - 1 - 1); // less the location and untitled Target
}

TEST (ResultsKeys, PageKeysSelectWithoutTheTablesOwnScrolling)
{
    ResultsRig rig;
    rig.search();
    rig.answer ("a", 0, 3, true);
    auto& table = rig.results->getTable();
    ASSERT_EQ (table.getSelectedRow(), 0);
    // Moves off row 0, which the answer selected, so that the jump back to it can be seen.
    table.selectRow (2);

    // A list shorter than the view: Page Down selects row 0.
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)));
    EXPECT_EQ (table.getSelectedRow(), 0);
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::pageUpKey)));
    EXPECT_EQ (table.getSelectedRow(), 0);

    // Returning false leaves these keys to other handlers.
    for (auto key : { juce::KeyPress::backspaceKey, juce::KeyPress::returnKey, juce::KeyPress::deleteKey })
        EXPECT_FALSE (table.keyPressed (juce::KeyPress (key)));
    EXPECT_FALSE (rig.results->keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)));
}

TEST (ResultsKeys, PageDownMovesByAPageOnALongList)
{
    ResultsRig rig;
    rig.search();
    rig.answer ("a", 0, 200, true);
    auto& table = rig.results->getTable();
    table.updateContent();
    const auto perPage = table.getViewport()->getViewHeight() / table.getRowHeight();
    // The row lookup takes table coordinates, so the viewport's own offset below the header is
    // added; the -1 picks the last pixel inside the view. It is read before the key press, which
    // may scroll the list.
    const auto last = table.getRowContainingPosition (0, table.getViewport()->getY() + table.getViewport()->getViewHeight() - 1);
    EXPECT_TRUE (table.keyPressed (juce::KeyPress (juce::KeyPress::pageDownKey)));
    EXPECT_EQ (table.getSelectedRow(), last);
    // Guards against a trivial match: if 40 rows fit, the selected row must be 39 or later.
    EXPECT_GT (last, perPage - 2);
}

TEST (ResultsTableAudition, PlayedSoundsAreMarkedForTheRestOfTheRun)
{
    ResultsRig rig;
    TransportComponent transport (&rig.loader);
    rig.results->setTransport (&transport);
    rig.search();
    rig.answer ("a", 0, 50, true);
    ASSERT_EQ (rig.loader.getCurrentSoundUuid(), "a0");

    // Sent synchronously, so the listeners have run before the next line and no message loop is
    // needed.
    transport.playStartBroadcaster.sendSynchronousChangeMessage();
    EXPECT_EQ (rig.results->getAuditionedIds().count ("a0"), 1u);

    // The row's location cell refresh writes the flag; a new search keeps the set.
    delete rig.results->refreshComponentForCell (0, 1, false, nullptr);
    // The lowest bit is the auditioned mark. The refresh is called by hand with no existing
    // component, so whatever it creates belongs to the test, which deletes it.
    EXPECT_NE (rig.results->getDisplayFlags ("a0") & 1, 0);
    rig.search();
    EXPECT_EQ (rig.results->getAuditionedIds().count ("a0"), 1u);
    // Detached while the transport is still alive: it is declared after the rig and so destroyed
    // before it.
    rig.results->setTransport (nullptr);
}
