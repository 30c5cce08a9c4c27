#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Turns the file-drag events that many components of a window forward to
// it into one enter and one exit for the window as a whole: onDragEnter on
// the first enter, onDragExit once the pointer has left every registered
// component. Message thread only.
class TransparentFileDragAndDropListener : public juce::FileDragAndDropTarget
{
public:
    ~TransparentFileDragAndDropListener() override = default;

    // Never a drop target of its own: it only receives forwarded events.
    bool isInterestedInFileDrag (const juce::StringArray&) override { return false; }
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray&, int, int) override {}
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    bool isDragActive() const { return dragActive; }

    std::function<void (const juce::StringArray&, int, int)> onDragEnter = [] (const juce::StringArray&, int, int) {};
    std::function<void()> onDragExit = [] {};

protected:
    // The main pointer's position on the desktop.
    virtual juce::Point<int> getPointerPosition() const;

    bool dragActive = false;
    juce::Array<juce::Component*> registeredComponents; // not owned
};
