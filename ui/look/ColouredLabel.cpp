/*
 * Ties a label's text colour to a colour id. The id is resolved with findColour and stored as the
 * label's explicit text colour, so construction, an id change and a look-and-feel change each
 * repeat the lookup. The in-place editor takes over the label's font and colours.
 */
#include "ui/look/ColouredLabel.h"

#include "ui/look/TextEditorWithShortcuts.h"

ColouredLabel::ColouredLabel (const juce::String& text, int colourIdToUse)
    : juce::Label (juce::String(), juce::String())
    , colourId (colourIdToUse)
{
    setText (text, juce::dontSendNotification);
    setBorderSize (juce::BorderSize<int> (0));
    setColour (juce::Label::textColourId, findColour (colourId));
}

ColouredLabel::~ColouredLabel() = default;

void ColouredLabel::setColourId (int newColourId)
{
    colourId = newColourId;
    // Storing the id alone would leave the old resolved colour in place.
    lookAndFeelChanged();
}

void ColouredLabel::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    setColour (juce::Label::textColourId, findColour (colourId));
}

juce::TextEditor* ColouredLabel::createEditorComponent()
{
    // Set up as the library's own label editor is.
    auto* newEditor = new TextEditorWithShortcuts (getName());
    newEditor->applyFontToAllText (getLookAndFeel().getLabelFont (*this));
    copyAllExplicitColoursTo (*newEditor);

    // Sets a colour only if the label or its look-and-feel defines the source id; otherwise the
    // editor keeps what it has.
    const auto copyIfSpecified = [this, newEditor] (int sourceId, int targetId)
    {
        if (isColourSpecified (sourceId) || getLookAndFeel().isColourSpecified (sourceId))
            newEditor->setColour (targetId, findColour (sourceId));
    };
    copyIfSpecified (juce::Label::textWhenEditingColourId, juce::TextEditor::textColourId);
    copyIfSpecified (juce::Label::backgroundWhenEditingColourId, juce::TextEditor::backgroundColourId);
    copyIfSpecified (juce::Label::outlineWhenEditingColourId, juce::TextEditor::focusedOutlineColourId);

    // The label base class takes ownership of the returned editor.
    return newEditor;
}
