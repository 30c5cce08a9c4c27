/*
 * Looks up each key press by its text description in a table of actions before the standard editor
 * sees it. The constructor fills the table once, and keyPressed runs the matching action or falls
 * back to juce::TextEditor. The actions capture this, so the table is only valid for the editor
 * that built it.
 */
#include "ui/look/TextEditorWithShortcuts.h"

TextEditorWithShortcuts::TextEditorWithShortcuts (const juce::String& editorName)
    : juce::TextEditor (editorName)
{
    shortcuts = {
        { "home", [this] { moveCaretToStartOfLine (false); } },
        { "end", [this] { moveCaretToEndOfLine (false); } },
        { "ctrl + shift + cursor left", [this] { moveCaretLeft (true, true); } },
        { "ctrl + shift + cursor right", [this] { moveCaretRight (true, true); } },
        { "ctrl + home", [this] { moveCaretToTop (false); } },
        // No new undo transaction for this one.
        { "ctrl + end", [this] { setCaretPosition (getTotalNumChars()); } },
        { "shift + cursor left", [this] { moveCaretLeft (false, true); } },
        { "shift + cursor right", [this] { moveCaretRight (false, true); } },
        { "shift + cursor up", [this] { moveCaretUp (true); } },
        { "shift + cursor down", [this] { moveCaretDown (true); } },
        { "shift + home", [this] { moveCaretToStartOfLine (true); } },
        { "shift + end", [this] { moveCaretToEndOfLine (true); } },
        { "ctrl + shift + home", [this] { moveCaretToTop (true); } },
        { "ctrl + shift + end", [this] { moveCaretToEnd (true); } },
        { "ctrl + A", [this] { selectAll(); } },
        { "ctrl + C", [this] { copyToClipboard(); } },
        { "ctrl + X", [this] { cutToClipboard(); } },
        { "ctrl + V", [this] { pasteFromClipboard(); } },
        // Deletes the word before the caret without touching the clipboard.
        { "ctrl + backspace", [this] { deleteBackwards (true); } },
        { "ctrl + delete", [this] { deleteForwards (false); } },
    };
}

TextEditorWithShortcuts::~TextEditorWithShortcuts() = default;

bool TextEditorWithShortcuts::keyPressed (const juce::KeyPress& key)
{
    // The match is on the exact text, including spaces, capital letters and the order of
    // modifiers: juce writes ctrl before shift, so an entry "shift + ctrl + home" would never be
    // found.
    const auto it = shortcuts.find (key.getTextDescription());
    if (it != shortcuts.end())
    {
        // The key counts as used even when the action had nothing to do, such as copying with no
        // selection.
        it->second();
        return true;
    }

    return juce::TextEditor::keyPressed (key);
}
