#include "ui/search/SearchTextEditor.h"

SearchTextEditor::SearchTextEditor()
    : StyledTextEditor (false)
{
}

SearchTextEditor::~SearchTextEditor() = default;

void SearchTextEditor::colourChanged()
{
    StyledTextEditor::colourChanged();
    if (onColourChange)
        onColourChange();
}
