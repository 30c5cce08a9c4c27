/*
 * Declares a popup that is reused for different targets: the owner assigns the callbacks for the
 * current target, then calls show(). The callbacks stay in place until they are assigned again.
 */
#pragma once

#include "core/CollectionInfoFields.h"
#include "ui/look/Checkbox.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/MultilineLabel.h"
#include "ui/look/PseudoModalPresenter.h"
#include "ui/look/RectangleContainer.h"

#include <functional>

// The role chooser of the sharing page: Admin, Editor or Viewer with their
// explanations, "Transfer Ownership" with a confirmation, "Remove Access".
class SharingPermissionsPopup : public juce::Component, public juce::Button::Listener
{
public:
    SharingPermissionsPopup();
    ~SharingPermissionsPopup() override;

    // The callbacks are invoked without a check, so they start as empty lambdas and should be
    // reset to one rather than to nullptr, because calling an empty std::function throws.
    std::function<void()> onTransferOwnership = [] {};
    std::function<void()> onRemoveAccess = [] {};
    std::function<void (CollectionInfoFields::AccessPermission)> onAccessChosen = [] (CollectionInfoFields::AccessPermission) {};

    // Levels 1 to 3 tick Viewer, Editor or Admin. forTeamDefault hides the ownership transfer.
    void show (int level, bool forTeamDefault);
    void dismiss();
    // The level last passed to show(); choosing another box does not change it.
    int getShownLevel() const noexcept { return level; }

    Checkbox& getBox (int level);
    ColouredButton& getTransferButton() { return transferButton; }
    ColouredButton& getRemoveButton() { return removeButton; }
    ColouredButton& getConfirmTransferButton() { return confirmTransfer; }
    ColouredButton& getCancelTransferButton() { return cancelTransfer; }
    juce::Component& getConfirmPanel() { return confirmPanel; }

    void buttonClicked (juce::Button*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    PseudoModalPresenter presenter;
    int level = 0;
    juce::Component roleBox;
    Checkbox adminBox { "Admin" }, editorBox { "Editor" }, viewerBox { "Viewer" };
    MultilineLabel adminText, editorText, viewerText;
    RectangleContainer line1, line2, line3;
    ColouredButton transferButton { "Transfer Ownership" };
    juce::Component confirmPanel;
    MultilineLabel confirmTitle, confirmText;
    ColouredButton confirmTransfer { "TRANSFER" }, cancelTransfer { "CANCEL" };
    ColouredButton removeButton { "Remove Access" };

    JUCE_DECLARE_NON_COPYABLE (SharingPermissionsPopup)
};
