/*
 * Turns each change of the editor's text into an autocomplete request unless the field copied that
 * text in itself, while the timer keeps offering the database a chance to start a waiting lookup.
 * The destructor stops the timer and takes the listener off the field's editor again.
 */
#include "ui/search/SearchAutocomplete.h"

#include "database/store/VeskDatabase.h"
#include "ui/search/SearchField.h"

SearchAutocomplete::SearchAutocomplete (VeskDatabase& databaseToUse, SearchField& fieldToFollow)
    : database (databaseToUse)
    , field (fieldToFollow)
{
    field.getEditor().addListener (this);
    startTimer (pendingCheckIntervalMs);
}

SearchAutocomplete::~SearchAutocomplete()
{
    stopTimer();
    field.getEditor().removeListener (this);
}

void SearchAutocomplete::textEditorTextChanged (juce::TextEditor& editor) { textChanged (editor.getText()); }

void SearchAutocomplete::textChanged (const juce::String& text)
{
    if (! field.isCopiedSuggestion (text))
        database.requestAutocomplete (text);
}

void SearchAutocomplete::timerCallback() { database.runPendingAutocomplete(); }
