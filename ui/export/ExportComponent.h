#pragma once

#include "export/ExportController.h"
#include "ui/export/ExportDragAndDropContent.h"
#include "ui/export/LocationSelectPopup.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/ExportButton.h"
#include "ui/look/MessageDialog.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The "Send to" strip of the main window: the destination button (which
// opens the destination options popup) and the Send button. A send started
// here is followed with a progress dialog until it completes, fails or is
// cancelled; for "Drag & Drop" the finished file is then offered in a drag
// dialog. The panel listens to the controller only during a send it asked
// for. Message thread only.
class ExportComponent :
    public juce::Component,
    public juce::Button::Listener,
    public juce::ChangeListener,
    public ExportController::Listener,
    public SettableHelpInfoClient
{
public:
    explicit ExportComponent (ExportController& controller);
    ~ExportComponent() override;

    // What the Send button and the Send command do: follow, then send.
    void startSend();

    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void exportStarted (bool downloading) override;
    void exportProgressUpdated (float totalProgress, float downloadProgress) override;
    void exportFailedWithError (int error, int code) override;
    void exportCompleted (juce::Array<juce::File> exportedFiles) override;
    void exportCanceled() override;
    void sendAvailabilityChanged (bool enabled) override;

    // The colour id of a destination's button, 0 for an unknown name.
    static int colourIdFor (const juce::String& destinationName);

    static constexpr int completeDismissDelayMs = 2000;

    ColouredLabel& getLabel() { return label; }
    ColouredButton& getSendButton() { return sendButton; }
    ExportButton& getDestinationButton() { return destinationButton; }
    LocationSelectPopup& getPopup() { return popup; }
    MessageDialog& getProgressDialog() { return progressDialog; }
    MessageDialog& getDragDialog() { return dragDialog; }
    ExportDragAndDropContent& getDragContent() { return dragContent; }
    bool isSendEnabled() const { return sendEnabled; }

private:
    void updateDestinationButton();
    void openPopup();

    ExportController& controller;
    ColouredLabel label;
    ColouredButton sendButton;
    ExportButton destinationButton { false };
    LocationSelectPopup popup;
    MessageDialog progressDialog;
    ExportDragAndDropContent dragContent;
    MessageDialog dragDialog;
    bool sendEnabled = true;

    // Dismisses the progress dialog a moment after a completed send; owned
    // here, so that nothing is left pending when the component goes.
    struct DismissTimer : juce::Timer
    {
        explicit DismissTimer (MessageDialog& d)
            : dialog (d)
        {
        }
        void timerCallback() override
        {
            stopTimer();
            dialog.dismiss();
        }
        MessageDialog& dialog;
    };
    DismissTimer dismissTimer { progressDialog };

    JUCE_DECLARE_NON_COPYABLE (ExportComponent)
};
