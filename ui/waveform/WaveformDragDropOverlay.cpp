/*
 * Turns a press on the strip along the bottom edge into an export, and then into a drag of the
 * exported file to other programs. Hovering only animates the look; mouseDown subscribes to the
 * export controller and starts the export, whose notices drive the badge. exportCompleted hands
 * over to the external drag, which ends in dropCompleted, while Escape or an early release cancels
 * the export. externalDragActive separates the two phases: while it is set, mouseUp leaves
 * everything alone.
 */
#include "ui/waveform/WaveformDragDropOverlay.h"

#include "core/OptionKeys.h"
#include "core/Options.h"
#include "core/VeskLogger.h"
#include "ui/look/ColourIds.h"
#include "ui/look/IconImage.h"

#include <cmath>

namespace
{
void logInfo (const juce::String& text) { VeskLogger::getInstance().logInfo ({}, text); }
juce::String flagText (bool b) { return b ? "TRUE" : "FALSE"; }
} // namespace

WaveformDragDropOverlay::WaveformDragDropOverlay (DragExportController& controller, juce::ResizableWindow* window)
    : exportController (controller)
    , mainWindow (window)
{
    dragIcon = IconImage ("icons/Waveform_Drag_Icon.svg").createCopy();
    dragBubble = IconImage ("icons/Waveform_Drag_Bubble.svg").createCopy();

    // As x goes from 0 to 1, the handle grows from 8 to H - 8 pixels and the pill from 6 to 24.
    // With H = 100 and x = 0.5, the handle is 8 + 84 * 0.5 = 50 and the pill 15. The two alphas
    // add up to 1, so one look fades into the other.
    expandAnimation.setter = [this] (const juce::var& v)
    {
        const auto x = (float) (double) v;
        const auto H = (float) getHeight();
        handleHeight = 8.0f + (H - 16.0f) * x;
        pillSize = 6.0f + 18.0f * x;
        restingAlpha = 1.0f - x;
        expandedAlpha = x;
        repaint();
    };
    // The expansion run backwards: x = 0 gives the values it ended with, and x = 1 returns to a
    // handle of 8 and a pill of 6.
    shrinkAnimation.setter = [this] (const juce::var& v)
    {
        const auto x = (float) (double) v;
        const auto H = (float) getHeight();
        handleHeight = (H - 8.0f) + (16.0f - H) * x;
        pillSize = 24.0f - 18.0f * x;
        restingAlpha = x;
        expandedAlpha = 1.0f - x;
        repaint();
    };
    mainWindowFade.setter = [this] (const juce::var& v)
    {
        if (mainWindow == nullptr)
            return;
        mainWindow->setAlpha (1.0f - (float) (double) v);
        if ((double) v >= 1.0)
            mainWindow->setVisible (false);
    };

    // JUCE's completion callback carries no outcome, so done receives 0 whatever became of the
    // files.
    startExternalDrag = [] (const juce::StringArray& files, juce::Component* source, std::function<void (int)> done)
    { return juce::DragAndDropContainer::performExternalDragDropOfFiles (files, true, source, [done] { done (0); }); };

    // The overlay itself lets clicks through to what lies beneath it, while its children still
    // receive them; the grab area's events come back here through the listener.
    setInterceptsMouseClicks (false, true);
    grabArea.addMouseListener (this, true);
    addAndMakeVisible (grabArea);
    addChildComponent (progressIcon);
}

WaveformDragDropOverlay::~WaveformDragDropOverlay()
{
    *alive = false;
    exportController.removeListener (this);
    grabArea.removeMouseListener (this);
    progressIcon.hide();
}

void WaveformDragDropOverlay::setHasSelection (bool has)
{
    hasSelection = has;
    repaint();
}

void WaveformDragDropOverlay::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent != &grabArea || hovering)
        return;
    std::weak_ptr<bool> weak = alive;
    // The delay filters out a pointer that merely crosses the strip: after 120 ms it must still be
    // there. A pending call cannot be withdrawn, so the weak pointer is tested before any member
    // is read, and hovering turns a second pending call into a no-op.
    juce::Timer::callAfterDelay (120,
                                 [this, weak]
                                 {
        if (weak.expired() || hovering || ! grabArea.isMouseOver (false))
            return;
        if (shrinkAnimation.isRunning())
            shrinkAnimation.stop();
        hovering = true;
        grabArea.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        resized();
        expandAnimation.start();
    });
}

void WaveformDragDropOverlay::mouseExit (const juce::MouseEvent&)
{
    if (! hovering || grabArea.isMouseOver (false))
        return;
    if (expandAnimation.isRunning())
        expandAnimation.stop();
    hovering = false;
    grabArea.setMouseCursor (juce::MouseCursor::NormalCursor);
    shrinkAnimation.start();
}

void WaveformDragDropOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Focus must be wanted before it can be grabbed; with it, keyPressed can see Escape during the
    // export.
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
    externalDragActive = false;

    if (e.eventComponent != &grabArea && ! grabArea.isParentOf (e.eventComponent))
        return;

    // Subscribing and placing the badge come before exportTo, so that a notice sent from within
    // that call finds both ready.
    exportController.addListener (this);
    const auto destination = exportController.getExportTarget ("Waveform");
    progressIcon.showAt (e);
    exportController.exportTo ("Waveform", exportController.isHighQualityDownload (destination), 1);
}

void WaveformDragDropOverlay::mouseDrag (const juce::MouseEvent& e) { progressIcon.followMouse (e); }

void WaveformDragDropOverlay::mouseUp (const juce::MouseEvent&)
{
    // Once the external drag has begun, dropCompleted does the tidying. Before that, letting go
    // abandons the export, even after a plain click.
    if (externalDragActive)
        return;
    setWantsKeyboardFocus (false);
    progressIcon.hide();
    exportController.cancelExport();
}

bool WaveformDragDropOverlay::keyPressed (const juce::KeyPress& key)
{
    // The key is consumed only while an export runs; otherwise it passes on to other handlers.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && exportController.isExporting())
    {
        exportController.cancelExport();
        return true;
    }
    return false;
}

void WaveformDragDropOverlay::resized()
{
    const int h = juce::jmin (activationHeight, getHeight());
    grabArea.setBounds (0, getHeight() - h, getWidth(), h);
    // Amounts larger than the badge mean that the whole of it must stay inside its parent while it
    // is dragged.
    const int all = std::numeric_limits<int>::max();
    progressIcon.getConstrainer().setMinimumOnscreenAmounts (all, all, all, all);
}

void WaveformDragDropOverlay::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int H = getHeight();
    const int x = (int) std::floor ((W - selectionWidth) / 2.0);
    const auto accent = findColour (::ColourIds::dragOverlayAccent);
    // b is the lower edge of the space still unpainted and moves up as layers are stacked. At rest
    // with H = 100 it starts at 92, the strip covers 84 to 92, and the selection tint fills the
    // top 83 rows, leaving one row free between them.
    int b = H - juce::jmin (8, H);

    if (expandedAlpha > 0.0f)
    {
        const int h = juce::jmin (b, (int) handleHeight);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 13), 0.0f, (float) (b - h), accent.withAlpha ((juce::uint8) 76),
                                                 0.0f, (float) b, false));
        g.fillRect (x, b - h, selectionWidth, h);
        b -= h;
    }
    if (restingAlpha > 0.0f)
    {
        const int h = juce::jmin (b, 8);
        g.setColour (accent.withAlpha (juce::jlimit (0.0f, 1.0f, restingAlpha * 0.15f)));
        g.fillRect (x, b - h, selectionWidth, h);
        b -= h;
        if (hasSelection)
        {
            g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, restingAlpha * 0.05f)));
            g.fillRect (x, 0, selectionWidth, b - juce::jmin (1, b));
        }
    }

    const int d = (int) pillSize;
    // The pill is centred in the bottom 24 pixels, so it grows about a fixed point: with H = 100
    // its centre is at 88 for a size of 6 as well as 24.
    const int band = juce::jmin (24, H);
    const juce::Rectangle<float> pill ((float) ((W - d) / 2.0), (float) (H - band) + (float) (band - d) / 2.0f, (float) d, (float) d);
    g.setColour (findColour (::ColourIds::selectedText));
    g.fillRoundedRectangle (pill, (float) H * 0.5f);

    if (expandedAlpha > 0.0f)
    {
        // The icon grows with the pill, from 0 at size 6 to 14.4, drawn as 14, at size 24; below
        // one pixel it is skipped.
        const float u = (pillSize - 6.0f) * 0.8f;
        if (u >= 1.0f && dragIcon != nullptr)
            dragIcon->drawWithin (g, juce::Rectangle<float> ((float) (int) u, (float) (int) u).withCentre (pill.getCentre()), juce::RectanglePlacement::centred,
                                  expandedAlpha);
        const int bx = (int) std::floor ((W - 80) / 2.0);
        if (dragBubble != nullptr)
            dragBubble->drawWithin (g, juce::Rectangle<int> (bx, H - 57, 80, 28).toFloat(), juce::RectanglePlacement::centred, expandedAlpha);
        g.setFont (14.0f);
        g.setColour (juce::Colours::white.withAlpha (expandedAlpha * 0.7f));
        g.drawFittedText ("Drag & Drop", bx, H - 57, 80, 22, juce::Justification::centred, 1);
    }
}

void WaveformDragDropOverlay::exportStarted (bool isCloudExport)
{
    logInfo ("WaveformDragDropOverlay::exportStarted: isCloudExport = " + flagText (isCloudExport));
    progressIcon.setVisible (true);
}

void WaveformDragDropOverlay::soundWillBeExported (bool highQualityDownload)
{
    logInfo ("WaveformDragDropOverlay::soundWillBeExported: highQualityDownload = " + flagText (highQualityDownload));
}

void WaveformDragDropOverlay::exportProgressUpdated (float totalProgress, float downloadProgress)
{
    progressIcon.setProgress (totalProgress);
    progressWindow.setProgress (totalProgress);
    logInfo ("WaveformDragDropOverlay::exportProgressUpdated: totalProgress = " + juce::String (totalProgress)
             + ", downloadProgress = " + juce::String (downloadProgress));
}

void WaveformDragDropOverlay::exportCompleted (juce::StringArray exportedFiles)
{
    logInfo ("WaveformDragDropOverlay::exportCompleted: exportedFiles.size() = " + juce::String (exportedFiles.size()));
    for (auto& path : exportedFiles)
    {
        // juce::File expects an absolute path, so that is tested before a File is built.
        const bool exists = path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).existsAsFile();
        logInfo ("-- WaveformDragDropOverlay::exportCompleted: file = " + path
                 + (exists ? " (" + juce::String (juce::File (path).getSize()) + " bytes)" : juce::String (" ERROR: does not exist")));
    }
    // Unsubscribing comes before the drag, because a cancel notice arising from cancelExport in
    // dropCompleted would otherwise run exportCanceled, which deletes the exported file.
    exportController.removeListener (this);
    if (progressIcon.isVisible())
        progressIcon.hide();
    logInfo ("WaveformDragDropOverlay starting external drag");
    performExternalDragDropOfFiles();
}

void WaveformDragDropOverlay::exportFailedWithError (int error, int code)
{
    logInfo ("WaveformDragDropOverlay::exportFailedWithError: error = " + juce::String (error) + ", code = " + juce::String (code));
    progressIcon.hide();
    progressWindow.show();
    progressWindow.setState (1);
    exportController.removeListener (this);
    cleanUpExportFile();
    restoreMainWindow();
}

void WaveformDragDropOverlay::exportCanceled()
{
    logInfo ("WaveformDragDropOverlay::exportCanceled");
    restoreMainWindow();
    cleanUpExportFile();
    progressIcon.hide();
    progressWindow.show();
    progressWindow.setState (1);
    exportController.removeListener (this);
}

// Does nothing for an empty or relative path or a missing file, so it can also be called when the
// export ended before writing anything.
void WaveformDragDropOverlay::cleanUpExportFile()
{
    const auto path = exportController.getExportFilePath();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
        return;
    VeskLogger::getInstance().logInfo ("WaveformDragDropOverlay::cleanUpExportFile:", "deleting file " + path);
    juce::File (path).deleteFile();
}

void WaveformDragDropOverlay::restoreMainWindow()
{
    // The fade is stopped first, since its next step would lower the alpha again or hide the
    // window.
    if (mainWindowFade.isRunning())
        mainWindowFade.stop();
    if (mainWindow != nullptr)
    {
        mainWindow->setVisible (true);
        mainWindow->setAlpha (1.0f);
    }
}

void WaveformDragDropOverlay::performExternalDragDropOfFiles()
{
    setWantsKeyboardFocus (false);
    if (externalDragActive)
        return;
    // Set before the drag starts, so that a mouseUp arriving while it runs does not cancel the
    // export and a second call returns early.
    externalDragActive = true;

    if (Options::getBool (OptionKeys::AutoHideDuringDragDrop, false))
        mainWindowFade.start();

    logInfo ("WaveformDragDropOverlay::performExternalDragDropOfFiles");
    std::weak_ptr<bool> weak = alive;
    startExternalDrag (juce::StringArray (exportController.getExportFilePath()), this,
                       [this, weak] (int result)
                       {
        // The drag may outlive the overlay, so its result is dropped once the overlay is gone.
        if (! weak.expired())
            dropCompleted (result);
    });
}

void WaveformDragDropOverlay::dropCompleted (int result)
{
    logInfo ("WaveformDragDropOverlay::performExternalDragDropOfFiles callback, result = " + juce::String (result));
    externalDragActive = false;
    if (mainWindow != nullptr && ! mainWindow->isVisible())
        restoreMainWindow();
    exportController.cancelExport();
    progressWindow.show();
    progressWindow.setState (2);
    repaint();
}
