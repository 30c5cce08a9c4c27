#pragma once

#include "ui/import/TransparentFileDragAndDropListener.h"

// The main component's one window-wide file-drag listener: the main
// component and the import panel's drop area forward their drag events to
// it (TransparentFileDragAndDropTarget); it shows the import panel when
// files are first dragged over the window and hides it when they leave the
// window without a drop.
class ImportFileDragHandler : public juce::Component, public TransparentFileDragAndDropListener
{
public:
    // Adds a component over which the drag still counts as inside the
    // window (once; not owned).
    void addListener (juce::Component* component);

    const juce::Array<juce::Component*>& getRegisteredComponents() const { return registeredComponents; }
};
