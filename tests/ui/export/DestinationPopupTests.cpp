/*
 * Checks the popup for choosing an export destination and its settings. A click on a row stores
 * the destination in the global options, and the popup then selects the row and shows the areas
 * that belong to it. The areas write user changes back to the options, in part per destination,
 * and follow changes made elsewhere. Such updates arrive through posted messages, so the tests
 * pump these before they look at the result.
 */
#include "MouseEventOn.h"
#include "support/TestSupport.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/VeskConstants.h"
#include "export/ExportController.h"
#include "ui/export/LocationSelectPopup.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
namespace
{
class DestinationPopupTest : public ::testing::Test
{
protected:
    // Clicks the row with the given name by sending it a mouse-up event; a name that matches no
    // row does nothing. The messages are pumped afterwards so that the areas are up to date when
    // it returns.
    void choose (const juce::String& destination)
    {
        for (int i = 0; i < 5; ++i)
            if (popup.getItem (i).getName() == destination)
                popup.getItem (i).mouseUp (mouseEventOn (popup.getItem (i)));
        pumpPostedMessages();
    }

    ExportController controller { nullptr, nullptr, nullptr };
    // Takes the controller by name, so it must be declared after it; it is then destroyed first as
    // well.
    LocationSelectPopup popup { controller };
};
} // namespace

TEST_F (DestinationPopupTest, ChoosingADestinationSelectsItsRowAndItsAreas)
{
    struct Case
    {
        juce::String destination;
        int colourId;
        // Whether each of the four optional areas is shown for this destination.
        bool length, bin, drag, focus;
    };
    const Case cases[] = {
        { Destinations::reaper, 0x2000132, true, false, false, false },      { Destinations::folderOnDisk, 0x2000133, false, false, false, true },
        { Destinations::dragAndDrop, 0x2000134, false, false, true, false }, { Destinations::adobePremiere, 0x2000130, true, true, false, false },
        { Destinations::proTools, 0x2000131, true, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.destination);
        choose (c.destination);
        EXPECT_EQ (Options::getValue (OptionKeys::ExportTarget), c.destination);
        for (int i = 0; i < 5; ++i)
        {
            auto& item = popup.getItem (i);
            const bool selected = item.getName() == c.destination;
            EXPECT_EQ (item.isSelected(), selected);
            EXPECT_NEAR (item.getAlpha(), selected ? 1.0f : 0.5f, 0.01f) << "alpha is kept in 8 bits";
        }
        EXPECT_EQ (popup.getDestinationColourId(), c.colourId);
        EXPECT_EQ (popup.getDestinationButton().getButtonText(), c.destination);
        EXPECT_EQ (popup.getLengthArea().isVisible(), c.length);
        EXPECT_EQ (popup.getBinArea().isVisible(), c.bin);
        EXPECT_EQ (popup.getDragArea().isVisible(), c.drag);
        EXPECT_EQ (popup.getFocusArea().isVisible(), c.focus);
        // These three areas do not depend on the destination.
        EXPECT_TRUE (popup.getFileArea().isVisible() && popup.getPathArea().isVisible() && popup.getQualityArea().isVisible());
    }
}

TEST_F (DestinationPopupTest, TheLayoutPlacesRowsSeparatorAndButton)
{
    EXPECT_EQ (popup.getWidth(), 485);
    EXPECT_EQ (popup.getHeight(), 360);
    // Rows touch each other: 52 high and 52 apart, from y = 26 down to 26 + 5 * 52 = 286.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (popup.getItem (i).getBounds(), juce::Rectangle<int> (26, 26 + 52 * i, 200, 52));
    const auto button = popup.getDestinationButton().getBounds();
    EXPECT_EQ (button.getRight(), 485 - 16);
    EXPECT_EQ (button.getBottom(), 360 - 16);
    // The left edge is 26 + 216 + 17 = 259 and the right margin 26, which leaves a width of 200.
    EXPECT_EQ (popup.getFileArea().getBounds(), juce::Rectangle<int> (26 + 216 + 17, 26, 485 - 26 - (26 + 216 + 17), 60));
    EXPECT_EQ (popup.getPathArea().getY(), popup.getLengthArea().getBottom()) << "the path area fills what the others leave";
    EXPECT_EQ (popup.getQualityArea().getBottom(), 26 + 360 - 78);
}

TEST_F (DestinationPopupTest, SampleRateAndBitDepthMapToTheirStoredTexts)
{
    struct Case
    {
        const char* stored;
        int id;
    };
    // An unlisted rate such as 22050, or an empty text, selects id 3, the same as 48000.
    for (const auto& c : { Case { "Original", 1 }, Case { "44100", 2 }, Case { "48000", 3 }, Case { "88200", 4 }, Case { "96000", 5 }, Case { "192000", 6 },
                           Case { "22050", 3 }, Case { "", 3 } })
        EXPECT_EQ (LocationFileArea::sampleRateIdFor (c.stored), c.id) << c.stored;
    // 32 has no entry of its own and falls to id 3, the same as 24.
    for (const auto& c : { Case { "Original", 1 }, Case { "16", 2 }, Case { "24", 3 }, Case { "32", 3 } })
        EXPECT_EQ (LocationFileArea::bitDepthIdFor (c.stored), c.id) << c.stored;

    choose (Destinations::reaper);
    auto& box = popup.getFileArea().getSampleRateBox();
    // The synchronous notification runs the handler inside this call, so the option can be read on
    // the next line.
    box.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (Options::getTransferSampleRate (ExportDestination::reaper), "Original");
    box.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (Options::getTransferSampleRate (ExportDestination::reaper), "96000");
    EXPECT_EQ (Options::getTransferSampleRate (ExportDestination::proTools), "48000") << "only the current destination";
}

TEST_F (DestinationPopupTest, TheHandleEditorStoresOnFocusLossAndEscapeRestores)
{
    choose (Destinations::reaper);
    auto& area = popup.getLengthArea();
    // Ticking the handle box turns the whole-file option off, which in turn enables the editor.
    area.getHandleBox().setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (Options::isWholeFileEnabled (ExportDestination::reaper));
    EXPECT_TRUE (area.getEditor().isEnabled());
    EXPECT_EQ (area.getEditor().getText(), "10");

    area.getEditor().setText ("2.5");
    // Typing alone stores nothing here; the loss of focus is what parses the text and saves it.
    // The handler is called directly, so no real keyboard focus is needed.
    area.textEditorFocusLost (area.getEditor());
    EXPECT_EQ (Options::getHandleSize (ExportDestination::reaper), 2.5);
    area.refresh();
    EXPECT_EQ (area.getEditor().getText(), "2.5");

    area.getEditor().setText ("7");
    // Escape drops the unsaved 7 and brings back the stored 2.5.
    area.textEditorEscapeKeyPressed (area.getEditor());
    EXPECT_EQ (area.getEditor().getText(), "2.5");

    area.getEditor().setText ("not a number");
    area.textEditorFocusLost (area.getEditor());
    // Text that is not a number is stored as 0 and does not keep the previous 2.5.
    EXPECT_EQ (Options::getHandleSize (ExportDestination::reaper), 0.0);

    area.getWholeFileBox().setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (area.getEditor().isEnabled());
    EXPECT_NEAR (area.getEditor().getAlpha(), 0.5f, 0.01f);
}

TEST_F (DestinationPopupTest, PathsShowAsBreadcrumbs)
{
    // The leading slash is dropped and the others become separators, so the root alone gives an
    // empty text. A path with backslashes is left as it is.
    EXPECT_EQ (LocationPathArea::displayTextFor ("/Users/a/Music"), "Users > a > Music");
    EXPECT_EQ (LocationPathArea::displayTextFor ("C:\\Users\\a"), "C:\\Users\\a");
    EXPECT_EQ (LocationPathArea::displayTextFor ("/"), "");
    // Whole numbers are shown without a decimal part.
    EXPECT_EQ (LocationLengthArea::formatHandleSize (10.0), "10");
    EXPECT_EQ (LocationLengthArea::formatHandleSize (2.5), "2.5");
}

TEST_F (DestinationPopupTest, OptionsChangedElsewhereReachTheAreas)
{
    choose (Destinations::folderOnDisk);
    Options::setBool (OptionKeys::focusFolderAfterExport, false);
    // The areas learn of the change through a message, so it must be handled before the checkbox
    // is read.
    pumpPostedMessages();
    EXPECT_FALSE (popup.getFocusArea().getCheckbox().getToggleState());
    Options::setBool (OptionKeys::AutoHideDuringDragDrop, true);
    Options::setValue (OptionKeys::DragActivationSize, "LARGE");
    pumpPostedMessages();
    // The drag area is hidden for this destination but must follow the options all the same.
    EXPECT_TRUE (popup.getDragArea().getHideBox().getToggleState());
    EXPECT_EQ (popup.getDragArea().getSizeBox().getSelectedId(), 3) << "any letter case";
    Options::setValue (OptionKeys::DragActivationSize, "huge");
    pumpPostedMessages();
    EXPECT_EQ (popup.getDragArea().getSizeBox().getSelectedId(), 2) << "unknown values select Normal";
}
} // namespace orvanta::test
