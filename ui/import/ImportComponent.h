#pragma once

#include "core/CollectionInfo.h"
#include "ui/import/ImportCollectionsAccess.h"
#include "ui/import/ImportFilesComponent.h"
#include "ui/import/ImportTargetComponent.h"
#include "ui/look/ColouredButton.h"
#include "ui/look/SettableHelpInfoClient.h"

#include <functional>

// The import panel: a drop area, then the question where the dropped or
// chosen files go. It only collects the choice; the owner's callbacks start
// the import. Message thread only.
class ImportComponent : public juce::Component, public juce::Button::Listener, public juce::ChangeListener, public SettableHelpInfoClient
{
public:
    explicit ImportComponent (ImportCollectionsAccess& collections);
    ~ImportComponent() override;

    std::function<void (const CollectionInfo&, const juce::StringArray&)> onImportToExisting = [] (const CollectionInfo&, const juce::StringArray&) {};
    std::function<void (const juce::String&, const juce::StringArray&)> onImportToNew = [] (const juce::String&, const juce::StringArray&) {};
    std::function<void (const juce::StringArray&)> onImportAutoDetect = [] (const juce::StringArray&) {};
    std::function<void (const juce::File&)> onImportToWatchedFolder = [] (const juce::File&) {};
    std::function<void()> onClose = [] {};

    // Files dropped on or chosen in the drop area: shows the question.
    void handleFiles (const juce::StringArray& files);

    void importToExistingCallback (const CollectionInfo& collection);
    void importToNewCallback (const juce::String& name);
    void importToAutoDetectCallback();
    void importToWatchedFolderCallback();

    // The collection to preselect for the current files (0 for none).
    juce::int64 findPreselection();

    void refreshCollections();

    const juce::StringArray& getFiles() const { return files; }
    ImportFilesComponent& getFilesComponent() { return filesComponent; }
    ImportTargetComponent& getTargetComponent() { return targetComponent; }
    ColouredButton& getCloseButton() { return closeButton; }

    bool keyPressed (const juce::KeyPress& key) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    ImportCollectionsAccess& collections;
    ImportFilesComponent filesComponent;
    ImportTargetComponent targetComponent;
    ColouredButton closeButton;
    juce::StringArray files;
};
