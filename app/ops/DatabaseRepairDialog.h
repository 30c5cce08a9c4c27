#pragma once

#include "ui/look/Checkbox.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The content of the "Repair Database" dialog: the warning, the two passes
// to run and one button for the state it is in: "Start Repair" (ready),
// "Finished!" (succeeded) or "Shutdown" (failed). Message thread.
class DatabaseRepairDialog : public juce::Component, public juce::Button::Listener
{
public:
    DatabaseRepairDialog();
    ~DatabaseRepairDialog() override;

    void buttonClicked (juce::Button* button) override;
    void resized() override;

    void showSuccess();
    void showFailure();

    bool repairsUserCollections() const { return myCollections->getToggleState(); }
    bool repairsSystemCollections() const { return systemCollections->getToggleState(); }

    juce::String backupPath;
    std::function<void()> onStartRepair = [] {};
    std::function<void()> onFinished = [] {};
    std::function<void()> onShutdown = [] {};

    // The parts, for the main component and tests.
    ColouredLabel& getMessageLabel() { return *messageLabel; }
    Checkbox& getMyCollectionsToggle() { return *myCollections; }
    Checkbox& getSystemCollectionsToggle() { return *systemCollections; }
    ColouredButton& getStartButton() { return *startButton; }
    ColouredButton& getFinishedButton() { return *finishedButton; }
    ColouredButton& getShutdownButton() { return *shutdownButton; }

private:
    std::unique_ptr<ColouredLabel> messageLabel;
    std::unique_ptr<Checkbox> myCollections, systemCollections;
    std::unique_ptr<ColouredButton> startButton, finishedButton, shutdownButton;

    JUCE_DECLARE_NON_COPYABLE (DatabaseRepairDialog)
};
