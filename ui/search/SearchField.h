#pragma once

#include "ui/look/ColouredButton.h"
#include "ui/look/SettableHelpInfoClient.h"
#include "ui/look/Spinner.h"
#include "ui/search/SearchFilterPopup.h"
#include "ui/search/SearchTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KeyboardFocusStops;
class VeskDatabase;

// The search box above the results table: a magnifying-glass button that
// opens the search history, the text editor and a busy indicator. It owns
// the drop-down list of autocomplete suggestions, which it opens under
// itself (as a child of its own parent) whenever the database announces
// new suggestions; Up and Down walk that list and copy the chosen row into
// the box.
//
// The field never starts a search. Its owner adds its own listener to
// getEditor() (Return searches, text changes may ask for suggestions, see
// SearchAutocomplete) and writes the text of a changed query back with
// setText. Message thread only.
class SearchField :
    public juce::Component,
    public juce::TextEditor::Listener,
    public juce::ChangeListener,
    public juce::KeyListener,
    public juce::Button::Listener,
    public SettableHelpInfoClient
{
public:
    // focusStops: the main window's Tab order (not owned; may be null).
    SearchField (VeskDatabase& database, KeyboardFocusStops* focusStops);
    ~SearchField() override;

    // The text box; the owner listens to it and reads its text.
    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::String getText() const { return editor.getText(); }
    // Replaces the text without telling the editor's listeners.
    void setText (const juce::String& text) { editor.setText (text, juce::dontSendNotification); }

    // The history menu: the database's search history (newest first) and
    // "Clear History". Shown by the magnifying-glass button.
    void showHistoryMenu();
    juce::PopupMenu createHistoryMenu() const;
    // What choosing a menu item does: an entry's text into the box (with a
    // change notice, no search), clearHistoryItemId empties and saves the
    // history, anything else nothing.
    void historyItemChosen (int itemId);
    static constexpr int clearHistoryItemId = 1000;

    // The suggestion list.
    void showSuggestions();
    void hideSuggestions();
    void placeSuggestions();
    bool areSuggestionsShowing() const noexcept { return suggestionsShowing; }
    bool isKeyboardNavigating() const noexcept { return keyboardNavigating; }
    SearchFilterPopup& getSuggestionList() noexcept { return suggestionList; }

    // Puts a suggestion into the box (with a change notice), the caret
    // before its last character.
    void setTextFromSuggestion (const juce::String& text);
    // Whether a text is the suggestion last copied into the box, not typed
    // since: a text-change listener (the editor's notices arrive later, from
    // the message loop) can tell a copied suggestion from typed text.
    bool isCopiedSuggestion (const juce::String& text) const { return holdsCopiedSuggestion && text == copiedSuggestion; }

    // textA while the pointer is over the editor or it has the focus, else textB.
    int getSearchIconColourId() const;
    void setSpinnerVisible (bool shouldBeVisible);
    bool isSpinnerVisible() const { return spinner.isVisible(); }

    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    using juce::Component::keyPressed;
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    static constexpr int buttonSize = 14;
    static constexpr int buttonLeft = 18;
    static constexpr int buttonGap = 4;

private:
    void updateSearchIconColour();

    SearchTextEditor editor;
    ColouredButton historyButton;
    Spinner spinner;
    VeskDatabase* database;
    KeyboardFocusStops* owner;
    SearchFilterPopup suggestionList;
    bool suggestionsShowing = false;
    bool keyboardNavigating = false;
    juce::String copiedSuggestion;
    bool holdsCopiedSuggestion = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SearchField)
    JUCE_DECLARE_NON_COPYABLE (SearchField)
};
