/*
 * Lays out the "Send to" row and carries a send from the click to its end. The component follows
 * the controller's changes for its whole life, to keep the destination button current, but listens
 * to export events just from startSend until the export completes, fails or is cancelled. During a
 * send the progress dialog shows the percentage. Afterwards a drag-and-drop target opens a second
 * dialog holding the files, while other targets leave a completion message until a timer runs.
 */
#include "ui/export/ExportComponent.h"

#include "core/VeskConstants.h"
#include "ui/look/Fonts.h"

ExportComponent::ExportComponent (ExportController& c)
    : controller (c)
    , label ("Send to", 0x2000057)
    , popup (c)
{
    SettableHelpInfoClient::setHelpId ("04000");
    SettableHelpInfoClient::setHelpTitle ("Send To Menu");
    SettableHelpInfoClient::setHelpText (
        "Use this menu to set the export preferences. You can select a destination software, audio properties, and various other settings. When "
        "ready to export use the green arrow Send Button in order to export your file.");

    if (auto* fonts = Fonts::getInstance())
        label.setFont (fonts->getBaseFontWithStyle ("Regular", 0).withHeight (15.0f));

    sendButton.setIcon ("icons/Window_Popout_Icon.svg", true);
    sendButton.getProperties().set ("iconHeight", 16);
    sendButton.setClickingTogglesState (false);
    // Clicks do not toggle the button, so it keeps this "on" state.
    sendButton.setToggleState (true, juce::dontSendNotification);
    sendButton.setDescription ("Send");

    MessageDialog::Options dragOptions;
    dragOptions.title = "Drag and drop your clip";
    // The dialog gets the address of dragContent once; later sends change the files inside it and
    // need no new options.
    dragOptions.content = &dragContent;
    dragOptions.presentation = MessageDialog::Presentation::pseudoModal;
    dragDialog.setOptions (dragOptions);

    for (auto* child : std::initializer_list<juce::Component*> { &label, &sendButton, &destinationButton })
        addAndMakeVisible (child);
    sendButton.addListener (this);
    destinationButton.addListener (this);
    controller.addChangeListener (this);
    updateDestinationButton();
}

ExportComponent::~ExportComponent()
{
    // Covers destruction in the middle of a send, when the export registration is still in place.
    controller.removeListener (this);
    controller.removeChangeListener (this);
    sendButton.removeListener (this);
    destinationButton.removeListener (this);
}

// Names are compared exactly, and an unknown one gives 0, which makes updateDestinationButton keep
// the background it had.
int ExportComponent::colourIdFor (const juce::String& name)
{
    if (name == Destinations::adobePremiere)
        return 0x2000130;
    if (name == Destinations::proTools)
        return 0x2000131;
    if (name == Destinations::reaper)
        return 0x2000132;
    if (name == Destinations::folderOnDisk)
        return 0x2000133;
    if (name == Destinations::dragAndDrop)
        return 0x2000134;
    return 0;
}

void ExportComponent::updateDestinationButton()
{
    const auto name = controller.getExportTarget ({});
    if (const int colourId = colourIdFor (name))
        destinationButton.setBackgroundColourId (colourId);
    destinationButton.setButtonText (name);
    // The new name changes the button's best width, so the whole row moves.
    resized();
}

void ExportComponent::resized()
{
    // The button's best width is measured in the font of its height.
    destinationButton.setSize (destinationButton.getWidth(), 20);
    auto row = getLocalBounds();
    // Cuts each slot from the right end of the row, so when space runs out the label shrinks
    // first, then the destination button. In a row 300 wide, the margin of 16 puts the send button
    // at 246 to 284.
    const auto place = [&row] (juce::Component& c, int width, int height)
    {
        const int w = juce::jmin (width, juce::jmax (0, row.getWidth()));
        auto slot = row.removeFromRight (w);
        c.setBounds (slot.withSizeKeepingCentre (w, juce::jmin (height, slot.getHeight())));
    };
    row.removeFromRight (juce::jmin (16, row.getWidth()));
    place (sendButton, 38, 20);
    row.removeFromRight (juce::jmin (8, row.getWidth()));
    place (destinationButton, destinationButton.getBestWidth() + 30, 20);
    row.removeFromRight (juce::jmin (8, row.getWidth()));
    place (label, 46, 15);
}

void ExportComponent::buttonClicked (juce::Button* button)
{
    if (button == &sendButton)
        startSend();
    else if (button == &destinationButton)
        openPopup();
}

void ExportComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &controller)
        updateDestinationButton();
}

void ExportComponent::startSend()
{
    // Registered before send, so that a controller that reports the start from inside the call is
    // heard.
    controller.addListener (this);
    controller.send();
}

void ExportComponent::openPopup()
{
    // Storing the flag unchanged makes every follower of the controller refresh.
    controller.setAutoFindPath (controller.isAutoFindPath ({}));

    auto* window = findParentComponentOfClass<juce::TopLevelWindow>();
    // Inside a window the position is relative to that window; without one it is in screen
    // coordinates.
    const auto corner =
        window != nullptr ? window->getLocalPoint (&destinationButton, juce::Point<int>()) : destinationButton.localPointToGlobal (juce::Point<int>());
    popup.getFileArea().refresh();
    // The popup is placed from the button's lower right corner: a button 100 wide and 20 high at
    // 600, 400 gives x = 600 + 100 - 469 = 231 and y = 400 + 20 - 344 = 76.
    popup.getPresenter().show (&popup,
                               { corner.x + destinationButton.getWidth() - 469, corner.y + destinationButton.getHeight() - 344, LocationSelectPopup::popupWidth,
                                 LocationSelectPopup::popupHeight },
                               false);
}

void ExportComponent::exportStarted (bool)
{
    MessageDialog::Options options;
    options.title = "Send clip to " + controller.getExportTarget ({});
    options.progressText = "Preparing your clip...";
    options.primaryButtonText = "Cancel";
    options.onPrimary = [this] { controller.cancelExport(); };
    // The options are set again for each send, because the title names the current target. The
    // detail goes back to 0% so that the last send's figure does not show.
    progressDialog.setOptions (options);
    progressDialog.setProgressDetail ("0%", 0.0f);
    progressDialog.show (400, 183);
}

void ExportComponent::exportProgressUpdated (float totalProgress, float)
{
    // Values outside 0 to 1 are ignored, not clamped, so the dialog keeps its last figure. 0.426
    // shows as "43%".
    if (totalProgress < 0.0f || totalProgress > 1.0f)
        return;
    progressDialog.setProgressDetail (juce::String (juce::roundToInt (totalProgress * 100.0f)) + "%", totalProgress);
}

void ExportComponent::exportCompleted (juce::Array<juce::File> exportedFiles)
{
    // The export is over, so the registration from startSend ends here, whichever way the target
    // goes on.
    controller.removeListener (this);
    progressDialog.setLoadingText ("Send complete!");

    if (controller.getExportTarget ({}) != Destinations::dragAndDrop)
    {
        // The dialog stays up with its completion text for this delay, and the drag dialog below
        // is not reached.
        dismissTimer.startTimer (completeDismissDelayMs);
        return;
    }

    juce::StringArray paths;
    for (const auto& file : exportedFiles)
        paths.add (file.getFullPathName());
    // The files go in before the dialog opens, so it appears with something to drag.
    dragContent.setFiles (paths);
    progressDialog.close();
    dragDialog.show (308, 208);
}

void ExportComponent::exportFailedWithError (int, int)
{
    // Failure ends the registration as completion does, and closes the progress dialog at once.
    controller.removeListener (this);
    progressDialog.close();
}

void ExportComponent::exportCanceled() { controller.removeListener (this); }

void ExportComponent::sendAvailabilityChanged (bool enabled)
{
    // Repeated reports of the same state stop here. The destination button is left enabled, so
    // another target can still be chosen while sending is unavailable.
    if (enabled == sendEnabled)
        return;
    sendEnabled = enabled;
    sendButton.setEnabled (enabled);
    label.setEnabled (enabled);
}
