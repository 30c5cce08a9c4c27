#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A file drop target that passes every drag event on to another target
// (the real drop area) and then lets the implementing class react to it as
// well through the hooks.
class TransparentFileDragAndDropTarget : public juce::FileDragAndDropTarget
{
public:
    ~TransparentFileDragAndDropTarget() override;

    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The target every event is forwarded to (null: none).
    virtual juce::FileDragAndDropTarget* getDragAndDropTarget() = 0;

    virtual void fileDragEnterForwarded (const juce::StringArray& files, int x, int y);
    virtual void fileDragMoveForwarded (const juce::StringArray& files, int x, int y);
    virtual void fileDragExitForwarded (const juce::StringArray& files);
    virtual void filesDroppedForwarded (const juce::StringArray& files, int x, int y);
};
