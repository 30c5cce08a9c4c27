/*
 * Serves its own copy of the database's suggestions to a list box as the box's model. Arrow keys
 * and clicks both end in the field's setTextFromSuggestion, so the field knows that the text was
 * copied. The copy changes only in updateContents, so the rows stay as they are until the field
 * calls it.
 */
#include "ui/search/SearchFilterPopup.h"

#include "database/store/VeskDatabase.h"
#include "ui/search/SearchField.h"

SearchFilterPopup::SearchFilterPopup (VeskDatabase& databaseToUse, SearchField& field)
    : database (&databaseToUse)
    , searchField (&field)
    , list (juce::String(), this)
{
    list.setRowHeight (rowHeight);
    list.getViewport()->setSingleStepSizes (20, rowHeight);
    addAndMakeVisible (list);
}

// The list is destroyed after this body has run, so it must let go of its model, which is this
// object, first.
SearchFilterPopup::~SearchFilterPopup() { list.setModel (nullptr); }

void SearchFilterPopup::updateContents()
{
    suggestions = database->getAutocompleteResults();
    list.updateContent();
}

void SearchFilterPopup::copySelectionToSearchField()
{
    const int row = list.getSelectedRow();
    searchField->setTextFromSuggestion (juce::isPositiveAndBelow (row, suggestions.size()) ? suggestions[row] : juce::String());
}

void SearchFilterPopup::selectRow (int row)
{
    if (juce::isPositiveAndBelow (row, suggestions.size()))
    {
        list.selectRow (row);
        list.scrollToEnsureRowIsOnscreen (row);
    }
    else
    {
        list.deselectAllRows();
    }
}

void SearchFilterPopup::selectNextRow()
{
    const int selected = list.getSelectedRow();
    // With three rows and row 2 selected, this passes 3, which selectRow answers by deselecting.
    // The box is then emptied, and the next Down starts again at row 0.
    selectRow (selected < 0 ? 0 : selected + 1);
    copySelectionToSearchField();
}

void SearchFilterPopup::selectPreviousRow()
{
    const int selected = list.getSelectedRow();
    selectRow (selected <= 0 ? 0 : selected - 1);
    copySelectionToSearchField();
}

int SearchFilterPopup::getIdealHeight() const
{
    const int rowsHeight = suggestions.size() * rowHeight;
    // The 2 leaves room for the one-pixel frame on each side. Eight rows need 192 and give 194;
    // nine need 216, so the height stays at 206 and the list scrolls.
    return rowsHeight <= maxRowsHeight ? rowsHeight + 2 : scrollingHeight;
}

int SearchFilterPopup::getNumRows() { return suggestions.size(); }

void SearchFilterPopup::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    g.fillAll (juce::Colour (rowIsSelected ? 0xff555555 : 0xff000000).withAlpha ((juce::uint8) 230));
    // A list box may ask for rows past the end to fill its empty space, so these get the
    // background and no text.
    if (! juce::isPositiveAndBelow (rowNumber, suggestions.size()))
        return;

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (14.0f));
    g.drawText (suggestions[rowNumber], 0, 0, width, height, juce::Justification::centredLeft, true);
}

void SearchFilterPopup::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, suggestions.size()))
        return;

    searchField->setTextFromSuggestion (suggestions[row]);
    searchField->hideSuggestions();
}

void SearchFilterPopup::resized() { list.setBounds (1, 1, juce::jmax (0, getWidth() - 2), juce::jmax (0, getHeight() - 2)); }

void SearchFilterPopup::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffff0000));
    g.drawRect (getLocalBounds(), 1);
}
