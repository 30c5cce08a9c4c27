#pragma once

#include "core/CollectionInfo.h"
#include "ui/import/ImportDropDown.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/ColouredLabel.h"
#include "ui/look/RectangleContainer.h"

#include <functional>

// The import panel's question: where the dropped files go. Only collects
// the choice; each choice goes to one of the callbacks.
class ImportFilesComponent : public juce::Component, public juce::Button::Listener, public juce::TextEditor::Listener
{
public:
    ImportFilesComponent();
    ~ImportFilesComponent() override;

    std::function<void (const CollectionInfo&)> onExisting = [] (const CollectionInfo&) {};
    std::function<void (const juce::String&)> onNew = [] (const juce::String&) {};
    std::function<void()> onUpdateOnly = [] {};
    std::function<void()> onWatchedFolder = [] {};
    std::function<void()> onCancel = [] {};

    // Rows shown for the current files (see the import panel).
    void setUpdateOnlyVisible (bool visible);
    void setWatchedFolderEnabled (bool enabled);

    // Gives the chooser this collection tree when it has collections to offer.
    void refreshCollections (const CollectionInfo& collectionTree);
    void selectCollectionByUniqueId (juce::int64 uniqueId);

    static const juce::String defaultCollectionName; // "My Sound Effects"
    static const juce::String watchedFolderTooltip;

    void buttonClicked (juce::Button* button) override;
    void textEditorReturnKeyPressed (juce::TextEditor& editor) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void visibilityChanged() override;
    void resized() override;

    juce::ToggleButton& getExistingToggle() { return existingToggle; }
    juce::ToggleButton& getNewToggle() { return newToggle; }
    juce::ToggleButton& getUpdateOnlyToggle() { return updateOnlyToggle; }
    juce::ToggleButton& getWatchedToggle() { return watchedToggle; }
    ImportDropDown& getChooser() { return collectionChooser; }
    juce::TextEditor& getNameEditor() { return nameEditor; }
    ColouredButton& getImportButton() { return importButton; }
    ColouredButton& getCancelButton() { return cancelButton; }

private:
    ColouredLabel title;
    juce::ToggleButton existingToggle { "An existing collection: " }, newToggle { "A new collection: " }, updateOnlyToggle { "Update existing sounds only" },
        watchedToggle { "Watched folder" };
    ImportDropDown collectionChooser;
    juce::TextEditor nameEditor;
    RectangleContainer separator;
    ColouredButton importButton { "Import" }, cancelButton { "Cancel" };
};
