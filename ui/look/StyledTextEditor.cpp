/*
 * Recolours the whole text whenever hover or focus changes. The four event handlers let the base
 * class act first and then call updateTextColour, which picks the colour from the state at that
 * moment.
 */
#include "ui/look/StyledTextEditor.h"

#include "ui/look/ColourIds.h"

StyledTextEditor::StyledTextEditor (bool shouldDrawBackground)
    : TextEditorWithShortcuts (juce::String())
    , drawBackground (shouldDrawBackground)
{
}

StyledTextEditor::~StyledTextEditor() = default;

void StyledTextEditor::mouseEnter (const juce::MouseEvent& e)
{
    TextEditorWithShortcuts::mouseEnter (e);
    mouseOver = true;
    updateTextColour();
}

void StyledTextEditor::mouseExit (const juce::MouseEvent& e)
{
    TextEditorWithShortcuts::mouseExit (e);
    mouseOver = false;
    updateTextColour();
}

void StyledTextEditor::paint (juce::Graphics& g)
{
    if (drawBackground)
        getLookAndFeel().fillTextEditorBackground (g, getWidth(), getHeight(), *this);
}

void StyledTextEditor::focusGained (FocusChangeType cause)
{
    TextEditorWithShortcuts::focusGained (cause);
    updateTextColour();
}

void StyledTextEditor::focusLost (FocusChangeType cause)
{
    TextEditorWithShortcuts::focusLost (cause);
    updateTextColour();
}

void StyledTextEditor::updateTextColour()
{
    // Focus wins over hover, and the argument true also counts focus held by a child component.
    const auto id = hasKeyboardFocus (true) ? ::ColourIds::selectedText : (mouseOver ? ::ColourIds::textA : ::ColourIds::textB);
    // Passing true makes text typed later use this colour too.
    applyColourToAllText (findColour (id), true);
    repaint();
}
