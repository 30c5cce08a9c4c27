/*
 * Lets the styled base class handle each hover, focus and colour event first and calls
 * onColourChange afterwards, so the callback sees the state the base class has left. While no
 * callback is set, notify does nothing.
 */
#include "ui/search/SearchTextEditor.h"

SearchTextEditor::SearchTextEditor()
    : StyledTextEditor (false)
{
}

SearchTextEditor::~SearchTextEditor() = default;

void SearchTextEditor::notify()
{
    if (onColourChange)
        onColourChange();
}

void SearchTextEditor::mouseEnter (const juce::MouseEvent& e)
{
    StyledTextEditor::mouseEnter (e);
    notify();
}

void SearchTextEditor::mouseExit (const juce::MouseEvent& e)
{
    StyledTextEditor::mouseExit (e);
    notify();
}

void SearchTextEditor::colourChanged()
{
    StyledTextEditor::colourChanged();
    notify();
}

void SearchTextEditor::focusGained (FocusChangeType cause)
{
    StyledTextEditor::focusGained (cause);
    notify();
}

void SearchTextEditor::focusLost (FocusChangeType cause)
{
    StyledTextEditor::focusLost (cause);
    notify();
}
