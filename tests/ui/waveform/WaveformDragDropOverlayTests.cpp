/*
 * Follows a drag out of the application from the press on the grab area, through the export of the
 * file, to the reported drop. A fake exporter lets a test decide when the export completes or
 * fails, and the fixture's startExternalDrag keeps the completion callback, so the test also
 * decides when the drop ends. The order matters: a release before the export completes cancels it
 * and deletes the file, while a release during the system drag leaves the file in place.
 */
#include "WaveformTestSupport.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "ui/waveform/WaveformDragDropOverlay.h"

#include "../LookTestHelpers.h"

#include <support/TestSupport.h>

#include <gtest/gtest.h>

using namespace orvanta::test;

namespace
{
class DragOutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Non-owned, because the holder is a member of the fixture and the window must not delete
        // it.
        window.setContentNonOwned (&holder, false);
        holder.setSize (400, 200);
        holder.addAndMakeVisible (overlay);
        overlay.setBounds (0, 50, 400, 150);
        window.setBounds (100, 100, 400, 200);
        window.setVisible (true);
        overlay.startExternalDrag = [this] (const juce::StringArray& files, juce::Component*, std::function<void (int)> done)
        {
            draggedFiles = files;
            ++dragStarts;
            // The callback is kept and not called, so the drag counts as running until the test
            // calls it.
            dropCompletion = std::move (done);
            return true;
        };
    }

    void TearDown() override { window.setVisible (false); }

    // The point lies 2 pixels above the lower edge of the grab area; release() uses the same one,
    // so the mouse has not moved in between.
    void press()
    {
        auto& grab = overlay.getGrabArea();
        const juce::Point<float> p (200.0f, (float) grab.getHeight() - 2.0f);
        overlay.mouseDown (mouseEvent (grab, p, p));
    }
    void release()
    {
        auto& grab = overlay.getGrabArea();
        const juce::Point<float> p (200.0f, (float) grab.getHeight() - 2.0f);
        overlay.mouseUp (mouseEvent (grab, p, p, {}));
    }

    // Before any window: the virtual display needs the window-manager atoms.
    struct PreparedDisplay
    {
        // Members are built in declaration order, so this runs ahead of the window below and has
        // to stay above it.
        PreparedDisplay() { looktest::prepareXServerForWindows(); }
    } preparedDisplay;
    looktest::DefaultLookAndFeel lf;
    FakeExportController exporter { makeTempFolder ("dragout").getChildFile ("Door.wav") };
    juce::DocumentWindow window { "drag", juce::Colours::black, 0 };
    juce::Component holder;
    WaveformDragDropOverlay overlay { exporter, &window };
    juce::StringArray draggedFiles;
    int dragStarts = 0;
    std::function<void (int)> dropCompletion;
};
} // namespace

TEST_F (DragOutTest, PressExportsForTheWaveformAndReleaseBeforeCompletionCancelsAndDeletes)
{
    press();
    EXPECT_EQ (exporter.exportCalls, 1);
    EXPECT_EQ (exporter.lastSource, "Waveform");
    EXPECT_EQ (exporter.lastFlag, 1);
    EXPECT_TRUE (exporter.hasListener (&overlay));
    EXPECT_TRUE (overlay.getProgressIcon().isVisible());
    EXPECT_TRUE (exporter.file.existsAsFile());

    // No complete() came before this, so the release drops an unfinished export: the file goes,
    // and the window shows state 1 with the failure text.
    release();
    EXPECT_FALSE (exporter.file.existsAsFile());
    EXPECT_FALSE (exporter.hasListener (&overlay));
    EXPECT_FALSE (overlay.getProgressIcon().isVisible());
    EXPECT_EQ (overlay.getProgressWindow().getState(), 1);
    EXPECT_EQ (overlay.getProgressWindow().getLabelText(), "Download failed.\n Dropped before download was completed.");
    EXPECT_EQ (dragStarts, 0);
}

TEST_F (DragOutTest, CompletionStartsTheSystemDragAndTheDropReportsSuccess)
{
    press();
    exporter.complete();
    EXPECT_EQ (dragStarts, 1);
    EXPECT_EQ (draggedFiles, juce::StringArray (exporter.file.getFullPathName()));
    EXPECT_TRUE (overlay.isExternalDragActive());
    EXPECT_FALSE (exporter.hasListener (&overlay));

    // The button is released over the other application: no cancel yet.
    const int cancelsBefore = exporter.cancelCalls;
    release();
    EXPECT_EQ (exporter.cancelCalls, cancelsBefore);
    EXPECT_TRUE (exporter.file.existsAsFile());

    // A second start while the drag runs does nothing.
    overlay.performExternalDragDropOfFiles();
    EXPECT_EQ (dragStarts, 1);

    // Calling an empty std::function would throw, so the test stops here if no callback was handed
    // over.
    ASSERT_TRUE (dropCompletion != nullptr);
    dropCompletion (0);
    EXPECT_FALSE (overlay.isExternalDragActive());
    // Even a successful drop calls cancel on the exporter once; the window still ends in state 2,
    // so a cancel call alone is no sign of failure.
    EXPECT_EQ (exporter.cancelCalls, cancelsBefore + 1);
    EXPECT_EQ (overlay.getProgressWindow().getState(), 2);
    EXPECT_EQ (overlay.getProgressWindow().getLabelText(), "Download successful!");
}

TEST_F (DragOutTest, FailureShowsTheFailedWindowAndDeletesThePartialFile)
{
    press();
    exporter.fail();
    EXPECT_FALSE (exporter.file.existsAsFile());
    EXPECT_EQ (overlay.getProgressWindow().getState(), 1);
    EXPECT_FALSE (exporter.hasListener (&overlay));
}

TEST_F (DragOutTest, EscapeCancelsOnlyARunningExport)
{
    // Without an export the key is reported as unhandled, so JUCE can offer it to other
    // components.
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    press();
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (exporter.isExporting());
    EXPECT_EQ (overlay.getProgressWindow().getState(), 1);
}

TEST_F (DragOutTest, ABriefPassOverTheHandleDoesNotExpandIt)
{
    auto& grab = overlay.getGrabArea();
    overlay.mouseEnter (mouseEvent (grab, { 10.0f, 5.0f }, { 10.0f, 5.0f }, {}));
    overlay.mouseExit (mouseEvent (grab, { 10.0f, -50.0f }, { 10.0f, -50.0f }, {}));
    // Enter and exit arrive without the message loop running in between; this wait gives a delayed
    // expansion the chance to show.
    pumpFor (200);
    EXPECT_FALSE (overlay.isHovering());
}

TEST_F (DragOutTest, TheSystemDragStartsUnderTheVirtualDisplay)
{
    // JUCE's own drag: it needs the overlay on a window, as here.
    bool started = false;
    overlay.startExternalDrag = [&] (const juce::StringArray& files, juce::Component* source, std::function<void (int)>)
    {
        // No callback is passed, so this test covers the start of the drag and not its end.
        started = juce::DragAndDropContainer::performExternalDragDropOfFiles (files, true, source, nullptr);
        return started;
    };
    pumpUntil ([&] { return window.isShowing(); }, 2000);
    press();
    exporter.complete();
    EXPECT_TRUE (overlay.isExternalDragActive());
    EXPECT_TRUE (started);
}

TEST_F (DragOutTest, WithAutoHideTheMainWindowFadesOutDuringTheDragAndComesBack)
{
    Options::setBool (OptionKeys::AutoHideDuringDragDrop, true);
    press();
    exporter.complete();
    ASSERT_TRUE (overlay.isExternalDragActive());
    EXPECT_TRUE (pumpUntil ([&] { return ! window.isVisible(); }, 3000));

    ASSERT_TRUE (dropCompletion != nullptr);
    dropCompletion (0);
    // Checked without running the message loop: the completion itself brings the window back, with
    // its opacity restored as well as its visibility.
    EXPECT_TRUE (window.isVisible());
    EXPECT_FLOAT_EQ (window.getAlpha(), 1.0f);
    EXPECT_EQ (overlay.getProgressWindow().getLabelText(), "Download successful!");
    // The option is set through a static call and is not tied to this fixture, so it is switched
    // off for the tests that follow.
    Options::setBool (OptionKeys::AutoHideDuringDragDrop, false);
}
