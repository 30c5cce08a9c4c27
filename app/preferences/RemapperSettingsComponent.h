#pragma once

#include "app/preferences/PreferencePageComponent.h"
#include "app/preferences/PreferencesActions.h"
#include "ui/look/Checkbox.h"
#include "ui/look/ColouredButton.h"

#include <memory>

// The "Remapper" page: edits the path remapper's table of folder mappings,
// each a source folder ("Current Path", where sound files used to be) mapped
// to a target folder ("Mapped To", where they are now), in a table with
// in-place editing; and the option "RemapperRemapMissingFilesOnly".
//
// Row i shows entry i of the remapper's table; one more row, the add row,
// follows. Selecting a row (its edit button, "ADD NEW", selectMapping) makes
// its two paths editable by a single click, enables its arrow (target =
// source) and shows a folder chooser in its "Mapped To" cell; its last two
// buttons become confirm and cancel. Every edit reaches the remapper at
// once. Cancel puts the entry back as it was when the row was selected;
// confirm stores the table. Only an edit of the selected row's source
// replaces that entry; "ADD NEW" first deselects, so adding never removes
// an entry. The page reaches the table only through the remapper, which
// serialises every access with its updater thread.
class RemapperSettingsComponent : public PreferencePageComponent, public juce::TableListBoxModel, public juce::Button::Listener
{
public:
    class CustomLabel;

    // One path cell: the path text and, in the selected row's "Mapped To"
    // cell, a folder-browse button at its right end.
    class CustomPathComponent : public juce::Component, public juce::Button::Listener
    {
    public:
        explicit CustomPathComponent (RemapperSettingsComponent& page);
        ~CustomPathComponent() override;

        void resized() override;
        void buttonClicked (juce::Button* button) override;

        std::unique_ptr<CustomLabel> label;
        std::unique_ptr<ColouredButton> browseButton;
        int row = 0, column = 0;
        bool isSelectedRow = false, isMappedToColumn = true;

    private:
        void chooserFinished (const juce::File& chosen);

        std::unique_ptr<juce::FileChooser> chooser;
    };

    // The path text: drawn with the part that the row's source and target
    // share dimmed; editable while its row is selected.
    class CustomLabel : public juce::Label
    {
    public:
        explicit CustomLabel (RemapperSettingsComponent& page);

        void paint (juce::Graphics& g) override;
        void textWasEdited() override;
        void textEditorReturnKeyPressed (juce::TextEditor& ed) override;
        // The cell lays the label out; it does not follow the button it is
        // attached to.
        void componentMovedOrResized (juce::Component&, bool, bool) override {}

        // The text laid out as paint draws it for an unselected row.
        juce::AttributedString createPathText() const;

        bool isSelectedRow = false;
        RemapperSettingsComponent* page;
        int row = 0, column = 0;
        juce::Font font;
    };

    explicit RemapperSettingsComponent (const PreferencesActions& actions = {});
    ~RemapperSettingsComponent() override;

    void setupTable();
    void updateFromOptions() override;
    // Follows "RemapperRemapMissingFilesOnly" changed elsewhere.
    void optionChanged (OptionBroadcaster*, const juce::Identifier& key) override;
    void resized() override;

    // Adds the entry, or replaces the target of the entry with that source;
    // an empty target maps the source to itself. Returns the stored source.
    juce::String setMapping (const juce::String& source, const juce::String& target);
    // Selects a row, or none with -1.
    void selectRow (int row);
    // Selects the row whose stored source is exactly this text (none when
    // there is no such row).
    void selectMapping (const juce::String& source);
    // A new entry for the folder, selected: the folder mapped to itself, or
    // the folder + "_1", "_2", ... mapped to it when the folder is a source.
    void addNewMapping (const juce::String& folder);
    // The folder of a file as an entry mapped to itself, selected; what was
    // selected before is deselected first and stays as it is.
    void addMappingFor (const juce::String& filePath);
    // A committed edit of a path cell.
    void commitEdit (int column, int row, const juce::String& text);
    // 1: the row number; 2: the source of the row's entry; 4: its target.
    juce::String getCellText (int column, int row) const;
    // Stores the remapper's table and has the search run again.
    void storeMap();

    int getSelectedRow() const { return selectedRow; }
    bool doesTargetExist() const { return targetExists; }

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int, int, int, int, bool) override {}
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected, juce::Component* existing) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    int getColumnAutoSizeWidth (int columnId) override;
    void buttonClicked (juce::Button* button) override;

    // Column ids.
    enum
    {
        rowNumberColumn = 1,
        sourceColumn = 2,
        arrowColumn = 3,
        targetColumn = 4,
        editColumn = 5,
        deleteColumn = 6
    };

    juce::String selectedKey, selectedTarget;
    juce::TableListBox table;
    Checkbox missingOnlyBox { "Remap sound files only when missing from original location." };
    ColouredButton addNewButton { "ADD NEW" };

private:
    void cellButtonClicked (int column, int row);
    void replaceSelectedSource (int row, const juce::String& newSource);
    void cancelEdit();
    void sendRemapperChanged();

    int selectedRow = -1;
    bool targetExists = false;
    // The entry as it was when its row was selected: what cancel restores.
    juce::String originalKey, originalTarget;
    PreferencesActions actions;

    JUCE_DECLARE_NON_COPYABLE (RemapperSettingsComponent)
};
