/*
 * Collects paths from two sources, files dropped on it and the Browse dialog, and hands both to
 * onFilesSelected. Forwarded drag events switch the picture's highlight, and getDragAndDropTarget
 * supplies the window's handler for them.
 */
#include "ui/import/ImportTargetComponent.h"

#include "ui/import/ImportFileDragHandler.h"

#include <cmath>

ImportTargetComponent::ImportTargetComponent()
    : browseButton ("Browse...")
{
    label.setText ("Drag and drop files or folders here, or directly to a collection.");
    label.setFont (juce::Font (24.0f));
    label.setJustification (juce::Justification::centred);
    label.setMaxLines (2);
    browseButton.addListener (this);
    for (auto* child : std::initializer_list<juce::Component*> { &dragTarget, &label, &browseButton })
        addAndMakeVisible (child);
}

ImportTargetComponent::~ImportTargetComponent() { browseButton.removeListener (this); }

// A handler that was set wins. Otherwise the search goes outwards through the direct children of
// each ancestor. The result is not stored, so a change of parent is picked up; null means none was
// found.
juce::FileDragAndDropTarget* ImportTargetComponent::getDragAndDropTarget()
{
    if (dragHandler != nullptr)
        return dragHandler;
    // The handler is a child of the main component, an ancestor of this area.
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        for (auto* child : parent->getChildren())
            if (auto* handler = dynamic_cast<ImportFileDragHandler*> (child))
                return handler;
    return nullptr;
}

void ImportTargetComponent::fileDragEnterForwarded (const juce::StringArray&, int, int) { dragTarget.setHighlighted (true); }

void ImportTargetComponent::fileDragExitForwarded (const juce::StringArray&) { dragTarget.setHighlighted (false); }

void ImportTargetComponent::filesDroppedForwarded (const juce::StringArray& files, int, int)
{
    onFilesSelected (files);
    dragTarget.setHighlighted (false);
}

void ImportTargetComponent::buttonClicked (juce::Button* button)
{
    if (button != &browseButton)
        return;
    // Held in a member because the dialog runs asynchronously and the chooser must stay alive
    // until it closes.
    chooser = std::make_unique<juce::FileChooser> ("Select files or folders to import", juce::File(), "*");
    const int chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                             | juce::FileBrowserComponent::canSelectDirectories | juce::FileBrowserComponent::canSelectMultipleItems;
    chooser->launchAsync (chooserFlags,
                          [this] (const juce::FileChooser& fc)
                          {
        juce::StringArray paths;
        for (const auto& file : fc.getResults())
            paths.add (file.getFullPathName());
        // A cancelled dialog gives no results and is not reported.
        if (! paths.isEmpty())
            onFilesSelected (paths);
    });
}

void ImportTargetComponent::resized()
{
    // The block is 440 high: picture to 317, label from 337 to 397, button from 412 to 440. floor
    // also rounds downwards for negative offsets: a width of 300 gives -8.5, hence -9.
    const int a = (int) std::floor ((getWidth() - 317) / 2.0);
    const int b = (int) std::floor ((getHeight() - 440) / 2.0);
    dragTarget.setBounds (a, b, 317, 317);
    label.setBounds (a, b + 337, 317, 60);
    browseButton.setBounds (a + 108, b + 412, 100, 28);
}
