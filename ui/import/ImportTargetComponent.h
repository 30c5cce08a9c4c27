#pragma once

#include "ui/look/ColouredButton.h"
#include "ui/look/DragTarget.h"
#include "ui/look/MultilineLabel.h"
#include "ui/look/TransparentFileDragAndDropTarget.h"

#include <functional>
#include <memory>

// The import panel's drop area: a drop picture, a hint and "Browse...".
// Every drag event is also forwarded to the window's drag handler.
class ImportTargetComponent : public juce::Component, public juce::Button::Listener, public TransparentFileDragAndDropTarget
{
public:
    ImportTargetComponent();
    ~ImportTargetComponent() override;

    std::function<void (const juce::StringArray&)> onFilesSelected = [] (const juce::StringArray&) {};

    // The window's drag handler; found up the parent chain when not set.
    void setDragHandler (juce::FileDragAndDropTarget* handler) { dragHandler = handler; }

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    juce::FileDragAndDropTarget* getDragAndDropTarget() override;
    void fileDragEnterForwarded (const juce::StringArray& files, int x, int y) override;
    void fileDragExitForwarded (const juce::StringArray& files) override;
    void filesDroppedForwarded (const juce::StringArray& files, int x, int y) override;

    void buttonClicked (juce::Button* button) override;
    void resized() override;

    DragTarget& getDragTarget() { return dragTarget; }
    MultilineLabel& getLabel() { return label; }
    ColouredButton& getBrowseButton() { return browseButton; }

private:
    DragTarget dragTarget;
    MultilineLabel label;
    ColouredButton browseButton;
    juce::FileDragAndDropTarget* dragHandler = nullptr;
    std::unique_ptr<juce::FileChooser> chooser;
};
