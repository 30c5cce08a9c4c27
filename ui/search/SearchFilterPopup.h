#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SearchField;
class VeskDatabase;

// The drop-down list of autocomplete suggestions under the search field:
// a copy of the database's current suggestions, one per 24 px row. A click
// on a row puts its text into the search box and closes the list. The
// search field decides when the list opens, closes and where it sits.
// Message thread only.
class SearchFilterPopup : public juce::Component, public juce::ListBoxModel
{
public:
    SearchFilterPopup (VeskDatabase& database, SearchField& searchField);
    ~SearchFilterPopup() override;

    // Copies the database's current suggestions into the rows.
    void updateContents();
    // Copies the selected row (the empty text when none) into the search box.
    void copySelectionToSearchField();
    // Select the row after / before the selected one (row 0 when none is
    // selected; before row 0 stays on row 0; past the last row deselects
    // every row), then copy the selection into the search box.
    void selectNextRow();
    void selectPreviousRow();
    // Selects a row (deselecting every row for a number past the last).
    void selectRow (int row);

    // rows × 24 + 2, or 206 once the rows need more than 200 px.
    int getIdealHeight() const;

    const juce::StringArray& getSuggestions() const noexcept { return suggestions; }
    juce::ListBox& getList() noexcept { return list; }

    int getNumRows() override;
    void paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    static constexpr int rowHeight = 24;
    static constexpr int maxRowsHeight = 200;
    static constexpr int scrollingHeight = 206;

private:
    VeskDatabase* database;
    SearchField* searchField;
    juce::StringArray suggestions;
    juce::ListBox list;

    JUCE_DECLARE_NON_COPYABLE (SearchFilterPopup)
};
