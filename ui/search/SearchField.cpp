/*
 * Ties the text editor, the history button and the suggestion list together through callbacks. A
 * change message from the database opens the list and refills it. Up and Down move its selection,
 * and the list hands the text back through setTextFromSuggestion, which records it so that the
 * resulting change notice can be told from typing. Return and Escape close the list, as does
 * losing the focus unless the arrow keys were in use.
 */
#include "ui/search/SearchField.h"

#include "database/store/VeskDatabase.h"
#include "ui/look/ColourIds.h"
#include "ui/look/Fonts.h"
#include "ui/look/OVKeyboardFocusTraverser.h"

SearchField::SearchField (VeskDatabase& databaseToUse, KeyboardFocusStops* focusStops)
    : database (&databaseToUse)
    , owner (focusStops)
    , suggestionList (databaseToUse, *this)
{
    editor.addListener (this);
    // A key listener is asked before the editor handles a key itself, so the arrow keys reach the
    // list while the focus stays in the text box.
    editor.addKeyListener (this);
    editor.setWantsKeyboardFocus (true);
    editor.setExplicitFocusOrder (2001);
    editor.setSelectAllWhenFocused (true);
    if (auto* fonts = Fonts::getInstance())
        editor.setFont (fonts->getRegularFont16());

    editor.onColourChange = [this]
    {
        updateSearchIconColour();
        repaint();
    };

    editor.setDescription ("Search Bar");
    editor.setHelpText ("Type into search bar to search for sounds");
    addAndMakeVisible (editor);

    historyButton.setIcon ("icons/Search_Icon.svg", true);
    historyButton.setContentColourId (getSearchIconColourId(), ColouredButton::All);
    historyButton.addListener (this);
    historyButton.setDescription ("Search History");
    historyButton.setTooltip ("Search History");
    addAndMakeVisible (historyButton);

    spinner.setAccessible (false);
    // Added hidden, unlike the other children; setSpinnerVisible brings it up.
    addChildComponent (spinner);

    database->getAutocompleteResultsChanged().addChangeListener (this);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

SearchField::~SearchField()
{
    database->getAutocompleteResultsChanged().removeChangeListener (this);
    // The list is a child of the parent, not of this field, so removeAllChildren below would not
    // reach it.
    if (auto* parent = suggestionList.getParentComponent())
        parent->removeChildComponent (&suggestionList);
    removeAllChildren();
    historyButton.removeListener (this);
    editor.removeKeyListener (this);
    editor.removeListener (this);
}

std::unique_ptr<juce::ComponentTraverser> SearchField::createKeyboardFocusTraverser() { return std::make_unique<OVKeyboardFocusTraverser> (owner); }

//==============================================================================
void SearchField::resized()
{
    auto area = getLocalBounds();
    const int h = getHeight();

    area.removeFromLeft (buttonLeft);
    const auto buttonColumn = area.removeFromLeft (buttonSize);
    historyButton.setBounds (buttonColumn.withSizeKeepingCentre (buttonColumn.getWidth(), juce::jmin (buttonSize, h)));
    area.removeFromLeft (buttonGap);

    // A square as wide as the field is high, or whatever width is left when the field is too
    // narrow for that.
    spinner.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), h)));

    // Moves the editor down so that a line of 1.5 font heights sits in the middle: in a field 30
    // high with a font 16 high, (30 - 24) / 2 gives 3. A font too tall for the field gives a
    // negative number, which becomes 0.
    const int top = juce::jlimit (0, h, (int) ((h - 1.5f * editor.getFont().getHeight()) / 2.0f));
    editor.setBounds (area.withTrimmedTop (top));
}

void SearchField::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto radius = (float) (getHeight() / 2);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.fillRoundedRectangle (bounds, radius);
    // The focus adds a second faint white layer over the first, so the box looks slightly
    // brighter. The editor's onColourChange asks for the repaint this needs.
    if (editor.hasKeyboardFocus (true))
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
        g.fillRoundedRectangle (bounds, radius);
    }
}

int SearchField::getSearchIconColourId() const
{
    return editor.isMouseOver (true) || editor.hasKeyboardFocus (true) ? (int) ::ColourIds::textA : (int) ::ColourIds::textB;
}

// Reads hover and focus at the moment of the call, so it has to run again after each change of
// either.
void SearchField::updateSearchIconColour() { historyButton.setContentColourId (getSearchIconColourId(), ColouredButton::All); }

void SearchField::setSpinnerVisible (bool shouldBeVisible) { spinner.setVisible (shouldBeVisible); }

//==============================================================================
juce::PopupMenu SearchField::createHistoryMenu() const
{
    juce::PopupMenu menu;
    const auto history = database->getSearchHistory();
    // Item ids start at 1 because a menu reports 0 when it is dismissed without a choice.
    for (int i = 0; i < history.size(); ++i)
        menu.addItem (i + 1, history[i], true, false);
    menu.addItem (clearHistoryItemId, "Clear History");
    return menu;
}

void SearchField::showHistoryMenu()
{
    // The menu answers later, and the field may be gone by then. The weak reference turns null in
    // that case and the choice is dropped.
    juce::WeakReference<SearchField> self (this);
    createHistoryMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&historyButton),
                                       [self] (int choice)
                                       {
        if (self != nullptr)
            self->historyItemChosen (choice);
    });
}

void SearchField::historyItemChosen (int itemId)
{
    if (itemId == clearHistoryItemId)
    {
        database->clearSearchHistory(); // empties and saves
    }
    else if (itemId > 0)
    {
        // The list may have changed while the menu was open.
        const auto history = database->getSearchHistory();
        // Id 3 stands for history[2]. The notification makes listeners treat the entry like any
        // other change of text, so it can bring up suggestions of its own.
        if (juce::isPositiveAndBelow (itemId - 1, history.size()))
            editor.setText (history[itemId - 1], juce::sendNotification);
    }
    repaint();
}

void SearchField::buttonClicked (juce::Button* button)
{
    if (button == &historyButton)
        showHistoryMenu();
}

//==============================================================================
void SearchField::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &database->getAutocompleteResultsChanged())
        return;

    if (! suggestionsShowing)
        showSuggestions();
    // Repeats what showSuggestions does when it opens the list, because that call is skipped when
    // the list is already open and new results still need fresh rows and a new height.
    suggestionList.updateContents();
    placeSuggestions();
}

void SearchField::showSuggestions()
{
    if (suggestionsShowing)
        return;

    suggestionsShowing = true;
    if (auto* parent = getParentComponent())
    {
        // The database's suggestions are kept: they are what the list opens to show.
        suggestionList.setVisible (true);
        parent->addAndMakeVisible (suggestionList);
        // The false keeps the keyboard focus where it is, so the user can go on typing in the
        // editor.
        suggestionList.toFront (false);
        suggestionList.updateContents();
        placeSuggestions();
    }
}

// The field's own position is relative to its parent, and so is the list's, so the numbers can be
// used without conversion. The height follows the number of rows, so call this after
// updateContents.
void SearchField::placeSuggestions() { suggestionList.setBounds (getX(), getBottom(), getWidth(), suggestionList.getIdealHeight()); }

void SearchField::hideSuggestions()
{
    if (! suggestionsShowing)
        return;

    // Cleared before the list is removed, so a call that comes back here meanwhile returns at the
    // check above.
    suggestionsShowing = false;
    if (auto* parent = getParentComponent())
    {
        parent->removeChildComponent (&suggestionList);
        parent->repaint();
    }
}

void SearchField::setTextFromSuggestion (const juce::String& text)
{
    // Both members are set before the text changes, so a listener that asks isCopiedSuggestion
    // about the change finds them in place.
    copiedSuggestion = text;
    holdsCopiedSuggestion = true;
    editor.setText (text, juce::sendNotification);
    // For "kick" the caret goes to position 3, before the last k; an empty text gives 0 rather
    // than -1.
    editor.setCaretPosition (juce::jmax (0, text.length() - 1));
}

//==============================================================================
bool SearchField::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    if (originatingComponent != &editor)
        return false;

    if (key.isKeyCode (juce::KeyPress::downKey))
    {
        // Set by either arrow key and cleared by Return. While it is set, textEditorFocusLost
        // leaves the list open.
        keyboardNavigating = true;
        suggestionList.selectNextRow();
    }
    else if (key.isKeyCode (juce::KeyPress::upKey))
    {
        keyboardNavigating = true;
        suggestionList.selectPreviousRow();
    }
    return false; // the editor still handles the key
}

void SearchField::textEditorTextChanged (juce::TextEditor&)
{
    // Once the text differs, the mark stays off even if the user types the same words again: after
    // "kick" is copied, deleting the last letter clears it, and typing "kick" anew counts as typed
    // text. Listeners called before this one still get the right answer, since isCopiedSuggestion
    // compares the text too.
    if (editor.getText() != copiedSuggestion)
        holdsCopiedSuggestion = false;
}

void SearchField::textEditorReturnKeyPressed (juce::TextEditor&)
{
    keyboardNavigating = false;
    hideSuggestions();
}

void SearchField::textEditorEscapeKeyPressed (juce::TextEditor&) { hideSuggestions(); }

void SearchField::textEditorFocusLost (juce::TextEditor&)
{
    if (! keyboardNavigating)
        hideSuggestions();
}
