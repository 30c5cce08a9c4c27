/*
 * Reduces forwarded drag events to one state, dragActive: the first enter sets it, and a drop or a
 * real exit clears it.
 */
#include "ui/import/TransparentFileDragAndDropListener.h"

void TransparentFileDragAndDropListener::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    if (! dragActive)
        onDragEnter (files, x, y);
    dragActive = true;
}

void TransparentFileDragAndDropListener::fileDragExit (const juce::StringArray&)
{
    // Moving from one registered area into another is no exit.
    const auto pointer = getPointerPosition();
    // The pointer is in desktop coordinates, so it is converted to each component's own before the
    // test.
    for (auto* component : registeredComponents)
        if (component != nullptr && component->contains (component->getLocalPoint (nullptr, pointer)))
            return;

    if (dragActive)
    {
        dragActive = false;
        onDragExit();
    }
}

// A drop ends the drag without calling onDragExit.
void TransparentFileDragAndDropListener::filesDropped (const juce::StringArray&, int, int) { dragActive = false; }

juce::Point<int> TransparentFileDragAndDropListener::getPointerPosition() const
{
    return juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
}
