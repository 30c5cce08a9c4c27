#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SearchField;
class VeskDatabase;

// Feeds what the user types into the search field to the database's
// autocomplete lookups, and runs the lookup that waits while another one
// runs: every 60 ms, a waiting prefix is started once the running lookup has
// ended (the database keeps one running and the newest one waiting).
// Texts that the field puts in itself (a copied suggestion) ask for nothing,
// so walking the list does not replace it. An emptied box clears the
// suggestions at once.
//
// The main component makes one beside its search field (which must outlive
// it); no other timer is needed. Message thread only.
class SearchAutocomplete : private juce::TextEditor::Listener, private juce::Timer
{
public:
    SearchAutocomplete (VeskDatabase& database, SearchField& field);
    ~SearchAutocomplete() override;

    // Asks for the suggestions of the box's text (the field's change notices
    // call it); a suggestion the field copied in itself asks for nothing.
    void textChanged (const juce::String& text);

    static constexpr int pendingCheckIntervalMs = 60;

private:
    void textEditorTextChanged (juce::TextEditor& editor) override;
    void timerCallback() override;

    VeskDatabase& database;
    SearchField& field;

    JUCE_DECLARE_NON_COPYABLE (SearchAutocomplete)
};
