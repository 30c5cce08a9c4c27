#pragma once

#include "ui/look/TextEditorWithShortcuts.h"

// The program's input field: a shortcut editor whose text colour follows
// focus and hover (selectedText while focused, textA under the mouse,
// textB otherwise), optionally drawing the look-and-feel's background.
class StyledTextEditor : public TextEditorWithShortcuts
{
public:
    explicit StyledTextEditor (bool drawBackground);
    ~StyledTextEditor() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

protected:
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    void updateTextColour();

    bool drawBackground;
    bool mouseOver = false;

    JUCE_DECLARE_NON_COPYABLE (StyledTextEditor)
};
