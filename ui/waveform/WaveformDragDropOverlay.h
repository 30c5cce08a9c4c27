#pragma once

#include "ui/look/PropertyAnimation.h"
#include "ui/look/SettableHelpInfoClient.h"
#include "ui/waveform/DragExportController.h"
#include "ui/waveform/WaveformDownloadProgressIcon.h"
#include "ui/waveform/WaveformDragProgressWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The strip along the bottom of the waveform, as wide as the selection, from
// which the clip is dragged out: a press exports the clip through the export
// controller, and once the file exists it is handed to the system's
// drag-and-drop while the button is still down. Releasing earlier cancels.
class WaveformDragDropOverlay : public juce::Component, public DragExportController::Listener, public SettableHelpInfoClient
{
public:
    WaveformDragDropOverlay (DragExportController& controller, juce::ResizableWindow* window);
    ~WaveformDragDropOverlay() override;

    void setSelectionWidth (int width) { selectionWidth = width; }
    int getSelectionWidth() const { return selectionWidth; }
    void setHasSelection (bool has);
    bool getHasSelection() const { return hasSelection; }
    void setActivationHeight (int height) { activationHeight = height; }
    int getActivationHeight() const { return activationHeight; }

    void performExternalDragDropOfFiles();
    void cleanUpExportFile();

    // Starts the system drag of the files and calls the completion with the
    // drop result; true when the drag started. JUCE's drag by default.
    std::function<bool (const juce::StringArray&, juce::Component*, std::function<void (int)>)> startExternalDrag;

    bool isHovering() const { return hovering; }
    bool isExternalDragActive() const { return externalDragActive; }
    juce::Component& getGrabArea() { return grabArea; }
    WaveformDownloadProgressIcon& getProgressIcon() { return progressIcon; }
    WaveformDragProgressWindow& getProgressWindow() { return progressWindow; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void exportStarted (bool isCloudExport) override;
    void exportProgressUpdated (float totalProgress, float downloadProgress) override;
    void exportFailedWithError (int error, int code) override;
    void exportCompleted (juce::StringArray exportedFiles) override;
    void soundWillBeExported (bool highQualityDownload) override;
    void exportCanceled() override;

private:
    void restoreMainWindow();
    void dropCompleted (int result);

    juce::Component grabArea;
    float handleHeight = 8.0f;
    float pillSize = 6.0f;
    float restingAlpha = 1.0f;
    float expandedAlpha = 0.0f;
    int selectionWidth = 0;
    bool hasSelection = false;
    int activationHeight = 40;
    std::unique_ptr<juce::Drawable> dragIcon;
    std::unique_ptr<juce::Drawable> dragBubble;
    WaveformDownloadProgressIcon progressIcon;
    WaveformDragProgressWindow progressWindow;
    bool hovering = false;
    bool externalDragActive = false;
    PropertyAnimation expandAnimation { 0.0, 1.0, 100, 3 };
    PropertyAnimation shrinkAnimation { 0.0, 1.0, 100, 3 };
    PropertyAnimation mainWindowFade { 0.0, 1.0, 500, 3 };
    DragExportController& exportController;
    juce::ResizableWindow* mainWindow;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDragDropOverlay)
};
