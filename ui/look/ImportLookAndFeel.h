/*
 * Declares the drawing hooks that the import panel replaces; whatever is not overridden here falls
 * back to MainLookAndFeel. JUCE components do not own their look, so an instance must outlive the
 * components that use it.
 */
#pragma once

#include "ui/look/MainLookAndFeel.h"

// The look of the import panel: larger fonts, outlined radio toggles,
// underlined text editors, outlined combo boxes and flat tree rows.
class ImportLookAndFeel : public MainLookAndFeel
{
public:
    ImportLookAndFeel();
    ~ImportLookAndFeel() override;

    void refreshColours() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    // The button state and button rectangle are ignored: the whole box is drawn as one outlined
    // area without an arrow.
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    // cornerSize has no effect here, as rows are filled as plain rectangles.
    void drawTreeItemBackground (juce::Graphics&, CollectionTreeRowView& row, int cornerSize) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportLookAndFeel)
};
