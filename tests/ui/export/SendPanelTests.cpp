/*
 * Checks the send row with its dialogs, and the popup that explains sending, by calling their
 * handlers directly and reading the widgets back. A controller and a panel are joined in one
 * fixture: a new destination is read from the buttons after the message queue has been pumped,
 * while the export callbacks are expected to change the dialogs within the call. The popup is
 * tested without that fixture, for what it stores on closing and for how it keeps and paints its
 * shadow image.
 */
#include "../LookTestHelpers.h"
#include "MouseEventOn.h"
#include "support/DisplayTest.h"
#include "support/TestSupport.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/VeskConstants.h"
#include "export/ExportController.h"
#include "ui/export/ExportComponent.h"
#include "ui/export/SendTipPopup.h"
#include "ui/look/ColourIds.h"
#include "ui/look/ColouredLabel.h"

#include <gtest/gtest.h>

namespace orvanta::test
{
namespace
{
// A button without the property yields 0, since a missing value is a void var and converts to 0,
// so it can't match one of the expected ids.
int buttonColourId (const juce::Component& button) { return (int) button.getProperties()["backgroundOnColourId"]; }

// A controller without a sound loader: sends never begin, which these
// tests do not need; the panel's reactions are driven directly.
class SendPanelTest : public DisplayTest
{
protected:
    SendPanelTest() { looktest::prepareXServerForWindows(); }
    ~SendPanelTest() override
    {
        // A test may end with a dialog still open. Both are closed here, while the panel and the
        // controller still exist; members are destroyed only after this body.
        panel.getProgressDialog().close();
        panel.getDragDialog().close();
    }

    // Has to stay above the panel, which is constructed with it: members are built in this order
    // and destroyed in reverse, so the panel goes first.
    ExportController controller { nullptr, nullptr, nullptr };
    ExportComponent panel { controller };
};
} // namespace

TEST_F (SendPanelTest, TheDestinationButtonFollowsTheController)
{
    struct Case
    {
        juce::String name;
        int colourId;
    };
    // Pro Tools has to stay last: its colour, 0x2000131, is the one the unknown name after the
    // loop must leave in place.
    for (const auto& c :
         { Case { Destinations::reaper, 0x2000132 }, Case { Destinations::adobePremiere, 0x2000130 }, Case { Destinations::dragAndDrop, 0x2000134 },
           Case { Destinations::folderOnDisk, 0x2000133 }, Case { Destinations::proTools, 0x2000131 } })
    {
        controller.setExportTarget (c.name);
        // Delivers what the change of target posted; the buttons are read only after that.
        pumpPostedMessages();
        EXPECT_EQ (panel.getDestinationButton().getButtonText(), c.name);
        EXPECT_EQ (buttonColourId (panel.getDestinationButton()), c.colourId);
        EXPECT_EQ (buttonColourId (panel.getPopup().getDestinationButton()), c.colourId) << "the popup's button too";
    }
    // The text follows whatever name is set, but the colour changes only for a destination the
    // panel knows.
    controller.setExportTarget ("Somewhere Else");
    pumpPostedMessages();
    EXPECT_EQ (panel.getDestinationButton().getButtonText(), "Somewhere Else");
    EXPECT_EQ (buttonColourId (panel.getDestinationButton()), 0x2000131) << "an unknown name keeps the colour";
}

TEST_F (SendPanelTest, SendAvailabilityGreysTheSendButtonAndLabelOnly)
{
    panel.sendAvailabilityChanged (false);
    EXPECT_FALSE (panel.getSendButton().isEnabled());
    EXPECT_FALSE (panel.getLabel().isEnabled());
    EXPECT_TRUE (panel.getDestinationButton().isEnabled());
    // Enabling the button without telling the panel makes a repeated call detectable: if the panel
    // applied false again, the button would turn grey.
    panel.getSendButton().setEnabled (true);
    panel.sendAvailabilityChanged (false);
    EXPECT_TRUE (panel.getSendButton().isEnabled()) << "the same value changes nothing";
    // The label has been disabled since the first call, so it takes a real change from false to
    // true to enable it.
    panel.sendAvailabilityChanged (true);
    EXPECT_TRUE (panel.getLabel().isEnabled());
}

TEST_F (SendPanelTest, TheProgressDialogShowsPercentagesInRangeOnly)
{
    // No target is chosen here, so the title checked below names the one the controller starts
    // with.
    panel.exportStarted (false);
    auto& dialog = panel.getProgressDialog();
    ASSERT_NE (dialog.getDetailLabel(), nullptr);
    EXPECT_EQ (dialog.getDetailLabel()->getText(), "0%");
    ASSERT_NE (dialog.getPrimaryButton(), nullptr);
    EXPECT_EQ (dialog.getPrimaryButton()->getButtonText(), "Cancel");
    EXPECT_EQ (dialog.getTitleLabel()->getText(), "Send clip to Pro Tools");

    panel.exportProgressUpdated (0.5f, 1.0f);
    EXPECT_EQ (dialog.getDetailLabel()->getText(), "50%");
    // 0.5 is exact both as float and as double, so plain equality works here.
    EXPECT_EQ (dialog.getProgress(), 0.5);
    // Values outside 0 to 1 are ignored, not clamped: 1.2 would otherwise show 100% and -0.1 would
    // show 0%, but the text stays at the last good 50%.
    for (const float outside : { 1.2f, -0.1f })
    {
        panel.exportProgressUpdated (outside, 1.0f);
        EXPECT_EQ (dialog.getDetailLabel()->getText(), "50%");
    }
    // 0.994 is 99.4 percent, and the text drops the fraction.
    panel.exportProgressUpdated (0.994f, 1.0f);
    EXPECT_EQ (dialog.getDetailLabel()->getText(), "99%");
}

TEST_F (SendPanelTest, ACompletedDragAndDropSendOffersTheFileToDrag)
{
    controller.setExportTarget (Destinations::dragAndDrop);
    panel.exportStarted (false);
    // The file need not exist: only its path is compared, and no drag is begun.
    const juce::File file ("/tmp/Clip.wav");
    panel.exportCompleted ({ file });
    EXPECT_EQ (panel.getDragContent().getFiles(), juce::StringArray { file.getFullPathName() });
    EXPECT_FALSE (panel.getProgressDialog().isShowing()) << "closed at once";
    ASSERT_NE (panel.getDragDialog().getPseudoModalPresenter(), nullptr);
    EXPECT_EQ (panel.getDragDialog().getContent(), &panel.getDragContent());
}

TEST_F (SendPanelTest, OtherDestinationsShowSendCompleteBeforeTheDialogFades)
{
    controller.setExportTarget (Destinations::folderOnDisk);
    panel.exportStarted (false);
    panel.exportCompleted ({ juce::File ("/tmp/Clip.wav") });
    ASSERT_NE (panel.getProgressDialog().getLoadingLabel(), nullptr);
    EXPECT_EQ (panel.getProgressDialog().getLoadingLabel()->getText(), "Send complete!");
    EXPECT_TRUE (panel.getDragContent().getFiles().isEmpty());
    // A round of the message queue must not be enough to close the dialog, or the user would
    // hardly see the completion text.
    EXPECT_TRUE (pumpPostedMessages());
    EXPECT_TRUE (panel.getProgressDialog().isShowing()) << "still showing right after completion";
    EXPECT_TRUE (pumpUntil ([this] { return ! panel.getProgressDialog().isShowing(); }, 6000)) << "gone once the delay and the fade are over";
}

TEST_F (SendPanelTest, TheDragHandleStartsADragOnlyWithFiles)
{
    auto& content = panel.getDragContent();
    juce::StringArray dragged;
    // Takes the place of the real drag and records the files it would carry. It holds a reference
    // to the local list, so it must not be called after this test.
    content.startDrag = [&dragged] (const juce::StringArray& files) { dragged = files; };
    content.setSize (308, 150);
    const auto press = [] (juce::Component& on) { return mouseEventOn (on); };
    content.mouseDown (press (content.getHandle()));
    EXPECT_TRUE (dragged.isEmpty()) << "no files, no drag";

    content.setFiles ({ "/tmp/a.wav" });
    // With files set, a press on the content itself starts the drag too, not only one on the
    // handle.
    content.mouseDown (press (content));
    EXPECT_EQ (dragged, juce::StringArray { "/tmp/a.wav" });

    content.mouseEnter (press (content.getHandle()));
    EXPECT_TRUE (content.isHovering());
    // The two exits differ only in the event component that mouseEventOn fills in, and that is
    // what the content has to go by.
    content.mouseExit (press (content));
    EXPECT_TRUE (content.isHovering()) << "only the handle's own exit counts";
    content.mouseExit (press (content.getHandle()));
    EXPECT_FALSE (content.isHovering());
    // The 72 by 97 handle is centred in 308 by 150: (308 - 72) / 2 = 118, and (150 - 97) / 2 =
    // 26.5, cut to 26.
    EXPECT_EQ (content.getHandle().getBounds(), juce::Rectangle<int> (118, 26, 72, 97));
}

TEST_F (SendPanelTest, TheRowLaysOutFromTheRightEdge)
{
    // Worked from the right: the send button ends at 286 - 16 = 270 and starts at 232, so the
    // destination button ends at 224. The label ends 8 pixels before that button, whose width
    // depends on its text.
    panel.setSize (286, 32);
    const auto send = panel.getSendButton().getBounds();
    const auto destination = panel.getDestinationButton().getBounds();
    const auto label = panel.getLabel().getBounds();
    EXPECT_EQ (send.getRight(), 286 - 16);
    EXPECT_EQ (send.getWidth(), 38);
    EXPECT_EQ (destination.getRight(), send.getX() - 8);
    EXPECT_EQ (destination.getWidth(), panel.getDestinationButton().getBestWidth() + 30);
    EXPECT_EQ (label.getRight(), destination.getX() - 8);
    for (const auto& r : { send, destination, label })
        EXPECT_NEAR (r.getCentreY(), 16, 1) << "vertically centred";
}

TEST (SendTipPopup, ClosingStoresThatTheTipWasSeen)
{
    juce::Component parent;
    SendTipPopup tip;
    parent.addAndMakeVisible (tip);
    tip.setSize (350, 200);
    EXPECT_EQ (tip.getFirstText().getText(), "When you're ready to transfer a sound, choose a destination from the list, then hit");
    EXPECT_EQ (tip.getSecondText().getText(), "(or use keyboard shortcut \"S\")\n to initiate the transfer.");
    EXPECT_FALSE (tip.getSendPicture().isEnabled());
    tip.buttonClicked (&tip.getCloseButton());
    EXPECT_FALSE (tip.isVisible());
    EXPECT_EQ (Options::getValue (OptionKeys::SendTipSeen), "1");
}

// The popup lies over the results, so each repaint of the rows beneath paints
// it: its blurred shadow is rendered once for a size, and a paint looks the
// same as drawing the shadow afresh.
TEST (SendTipPopup, TheShadowIsRenderedOncePerSizeAndPaintsAsDrawnAfresh)
{
    SendTipPopup tip;
    tip.setSize (350, 200);
    // A copied juce::Image shares its pixel data, and == compares that sharing, not the pixels.
    // Equality later on therefore means that no new image was made.
    const auto rendered = tip.getShadowImage();
    ASSERT_TRUE (rendered.isValid());
    auto paintOnce = [&]
    {
        juce::Image image (juce::Image::ARGB, tip.getWidth(), tip.getHeight(), true);
        juce::Graphics g (image);
        tip.paint (g);
        return image;
    };
    const auto first = paintOnce(), second = paintOnce();
    EXPECT_TRUE (tip.getShadowImage() == rendered) << "painting renders the shadow again";

    juce::Image fresh (juce::Image::ARGB, tip.getWidth(), tip.getHeight(), true);
    {
        juce::Graphics g (fresh);
        // The shadow is drawn before the fill, which then covers the part of it lying under the
        // popup's body.
        juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 5, {}).drawForPath (g, SendTipPopup::outlineFor (tip.getLocalBounds()));
        g.setColour (tip.findColour (ColourIds::backgroundA));
        g.fillPath (SendTipPopup::outlineFor (tip.getLocalBounds()));
    }
    // Within rounding: the shadow is composited once more through its image.
    auto near = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getAlpha() - b.getAlpha()) <= 2 && std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
               && std::abs (a.getBlue() - b.getBlue()) <= 2;
    };
    // Every third pixel each way is compared, 117 by 67 points at this size, and the first
    // mismatch ends the test with its position.
    for (int y = 0; y < fresh.getHeight(); y += 3)
        for (int x = 0; x < fresh.getWidth(); x += 3)
        {
            ASSERT_TRUE (near (first.getPixelAt (x, y), fresh.getPixelAt (x, y))) << x << ", " << y;
            ASSERT_TRUE (near (second.getPixelAt (x, y), fresh.getPixelAt (x, y))) << x << ", " << y;
        }

    tip.setSize (300, 180);
    // The old image is still held by rendered, so a new one can't reuse its memory and compare
    // equal by chance.
    EXPECT_FALSE (tip.getShadowImage() == rendered);
    EXPECT_EQ (tip.getShadowImage().getWidth(), 300);
}
} // namespace orvanta::test
