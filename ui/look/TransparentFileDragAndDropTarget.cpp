/*
 * Relays the four file drag events to another target and then calls a hook of its own for each.
 * The other target is asked for anew at every event, so it may change or be null in the middle of
 * a drag. Whether a drag is of interest is not relayed; the implementing class has to answer that
 * itself.
 */
#include "ui/look/TransparentFileDragAndDropTarget.h"

TransparentFileDragAndDropTarget::~TransparentFileDragAndDropTarget() = default;

void TransparentFileDragAndDropTarget::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    if (auto* target = getDragAndDropTarget())
        target->fileDragEnter (files, x, y);
    fileDragEnterForwarded (files, x, y);
}

void TransparentFileDragAndDropTarget::fileDragMove (const juce::StringArray& files, int x, int y)
{
    if (auto* target = getDragAndDropTarget())
        target->fileDragMove (files, x, y);
    fileDragMoveForwarded (files, x, y);
}

void TransparentFileDragAndDropTarget::fileDragExit (const juce::StringArray& files)
{
    if (auto* target = getDragAndDropTarget())
        target->fileDragExit (files);
    fileDragExitForwarded (files);
}

void TransparentFileDragAndDropTarget::filesDropped (const juce::StringArray& files, int x, int y)
{
    // The hook below runs even without a target, and after the target has handled the drop.
    if (auto* target = getDragAndDropTarget())
        target->filesDropped (files, x, y);
    filesDroppedForwarded (files, x, y);
}

// Empty defaults, so a class overrides only the hooks it needs.
void TransparentFileDragAndDropTarget::fileDragEnterForwarded (const juce::StringArray&, int, int) {}
void TransparentFileDragAndDropTarget::fileDragMoveForwarded (const juce::StringArray&, int, int) {}
void TransparentFileDragAndDropTarget::fileDragExitForwarded (const juce::StringArray&) {}
void TransparentFileDragAndDropTarget::filesDroppedForwarded (const juce::StringArray&, int, int) {}
